/*
 * Keeps the title list's rows as store record indexes and turns each into its entry text only when
 * a view asks for it. Rows change only through Clear, SetEntries and AddTitleEntry, and each wraps
 * its change in the model's begin and end calls so that attached views and selections follow it.
 * KeepOneSelected works out what a selection call would leave and drops any call that would leave
 * no row selected.
 */
#include "main_window/title_list_model.h"

#include <QSet>

#include "selection/title_list.h"
#include "status_screen/text.h"

namespace qob {

TitleListModel::TitleListModel(const TitleStore& store, QObject* parent) : QAbstractListModel(parent), store_(store) {}

int TitleListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant TitleListModel::data(const QModelIndex& index, int role) const {
  // Rows past the end give no data, so a view asking just after a change never reads outside
  // entries_.
  if (!index.isValid() || index.row() >= Count()) return {};
  if (role == Qt::DisplayRole) return FromCatalog(TitleEntryText(store_, RecordAt(index.row())));
  if (role == Qt::UserRole) return QVariant::fromValue<qint64>(RecordAt(index.row()));
  return {};
}

void TitleListModel::Clear() {
  beginResetModel();
  entries_.clear();
  endResetModel();
}

int TitleListModel::AddTitleEntry(std::int64_t record_index) {
  int position = static_cast<int>(SortedInsertPosition(store_, entries_, record_index));
  beginInsertRows(QModelIndex(), position, position);
  entries_.insert(entries_.begin() + position, record_index);
  endInsertRows();
  return position;
}

void TitleListModel::SetEntries(std::vector<std::int64_t> records_in_store_order) {
  SortByEntryText(store_, records_in_store_order);
  beginResetModel();
  entries_ = std::move(records_in_store_order);
  endResetModel();
}

void KeepOneSelected::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
  // Example: row 3 is selected and then Ctrl-clicked, which sends Toggle for row 3; rows ends
  // empty and the call is dropped. A click on the blank area sends Clear with no indexes, and that
  // also ends empty. While nothing is selected, every call passes through.
  if (hasSelection()) {
    // The rows that would be selected afterwards.
    QSet<int> rows;
    if (!command.testFlag(Clear)) {
      for (const QModelIndex& index : selectedIndexes()) rows.insert(index.row());
    }
    for (const QModelIndex& index : selection.indexes()) {
      if (command.testFlag(Select)) {
        rows.insert(index.row());
      } else if (command.testFlag(Deselect)) {
        rows.remove(index.row());
      } else if (command.testFlag(Toggle) && !rows.remove(index.row())) {
        rows.insert(index.row());
      }
    }
    if (rows.isEmpty()) return;
  }
  QItemSelectionModel::select(selection, command);
}

}  // namespace qob
