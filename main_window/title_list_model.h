#pragma once

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <cstdint>
#include <vector>

#include "catalog/title_store.h"

namespace qob {

// The entries of the title list: record indexes kept in list order, each shown as its entry text.
class TitleListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TitleListModel(const TitleStore& store, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Empties the list.
  void Clear();
  // Adds one record at its sorted place and gives back the position it landed at.
  int AddTitleEntry(std::int64_t record_index);
  // Fills the list with records given in store order; they are sorted into list order.
  void SetEntries(std::vector<std::int64_t> records_in_store_order);

  // The record index attached to a position.
  std::int64_t RecordAt(int position) const { return entries_[static_cast<std::size_t>(position)]; }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  const TitleStore& store_;
  std::vector<std::int64_t> entries_;
};

// The title list's selection: once an entry is selected, one entry stays selected whatever the person clicks
// (the blank area below the entries, Ctrl with the selected entry). Only emptying the list leaves none.
class KeepOneSelected : public QItemSelectionModel {
  Q_OBJECT

 public:
  using QItemSelectionModel::QItemSelectionModel;
  using QItemSelectionModel::select;
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
};

}  // namespace qob
