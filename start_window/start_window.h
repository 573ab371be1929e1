#pragma once

#include <QAction>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shelf/shelf.h"

namespace qob {

class ZoneLabel;

// Opens a disc in the menu, the title of record selected when given, and calls on_end once the menu has ended.
// Gives the reason when the disc cannot be opened.
using MenuOpener = std::function<std::optional<QString>(const std::string& disc, std::optional<std::int64_t> record,
                                                        std::function<void()> on_end)>;

struct StartWindowSettings {
  std::filesystem::path shelf_file;   // the shelf searched and added to
  std::filesystem::path recent_file;  // the last discs opened, one UTF-8 path a line, the newest first
  // Folders whose sub-folders are mounted media, and folders that may be a mount point themselves.
  std::vector<std::filesystem::path> media_folders;
  std::vector<std::filesystem::path> mount_points;
};

// This person's settings: the shelf of DataFolder(), the recent list of ConfigFolder(), and the removable media
// of /media/$USER and /run/media/$USER, and /mnt and its sub-folders.
StartWindowSettings DefaultStartWindowSettings();

// The dialog of "Abrir disco…": an image file, or a folder that is a disc (other folders are entered, as usual).
// For the shelf, any folder is taken too: the discs in it are looked for.
class DiscFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  enum class Takes { kDisc, kDiscsInFolder };
  explicit DiscFileDialog(QWidget* parent, Takes takes = Takes::kDisc, const QString& title = QString());
  // The image or disc folder chosen; empty before the dialog is accepted.
  QString Chosen() const { return chosen_; }
  void accept() override;

 private:
  Takes takes_;
  QString chosen_;
};

// The window qobmenu shows when it is started without a disc: every disc on the shelf searched at once, the discs
// listed, the media in the drives and the last discs opened; any of them opens in the menu, and when the menu ends
// this window comes back. A normal window in the desktop's style, not the disc's designed screen.
class StartWindow : public QWidget {
  Q_OBJECT

 public:
  StartWindow(StartWindowSettings settings, MenuOpener open_menu, QWidget* parent = nullptr);
  ~StartWindow() override;

  // Opens a disc in the menu (record selected when given), hiding this window until the menu ends. False when it
  // could not be opened; the status line says why.
  bool OpenDisc(const QString& disc, std::optional<std::int64_t> record = std::nullopt);
  // Adds the discs a path names (an image, a disc folder, or a folder searched for both) to the shelf.
  void AddToShelf(const QStringList& paths);
  // Fills the disc list again: the media in the drives first, then the shelf's discs.
  void RefreshDiscs();
  // Searches the shelf for the search box's text now.
  void SearchNow();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  bool OpenShelf();
  void ShowStatus(const QString& text);
  // A text search of the box's text; without accents when the offer of that search is taken up.
  void Search(bool without_accents);
  void Search_Return();
  void WithdrawAccentsOffer();
  // Marks a result whose disc cannot be opened now, and unmarks it once it can.
  void MarkResult(QTreeWidgetItem& item) const;
  void Header_Clicked(QTreeWidget* tree, int column);
  void Item_Activated(QTreeWidgetItem* item);
  // The shelf's disc the disc list's current row shows; empty for a disc in a drive or no row.
  QString CurrentShelfDisc() const;
  void Discs_ContextMenu(const QPoint& at);
  void UpdateDiscActions();
  void RemoveDisc();
  void RereadDisc();
  void RelocateDisc();
  // After the shelf changed: the disc list again, and the search again when the box holds one.
  void ShelfChanged();
  void OpenDiscDialog();
  void AddFolderDialog();
  void MenuEnded();
  void LoadRecent();
  void RememberRecent(const QString& disc);
  std::vector<std::filesystem::path> MountedDiscs() const;

  StartWindowSettings settings_;
  MenuOpener open_menu_;
  std::unique_ptr<Shelf> shelf_;
  QStringList recent_;
  // The search text (Windows-1252) whose search without accents is offered on the status line, while it stands.
  std::optional<std::string> accents_offer_;
  // Shelf discs that failed to open or to be read in this session, with the reason: shown as not available until
  // they open or are read again.
  QHash<QString, QString> failed_;
  // Every shelf disc that cannot be opened now (missing, or failed), with its state as the disc list shows it.
  QHash<QString, QString> unavailable_;
  bool quit_on_last_window_closed_ = true;
  bool menu_open_ = false;

  QLineEdit* search_ = nullptr;
  QTreeWidget* results_ = nullptr;
  QTreeWidget* discs_ = nullptr;
  QListWidget* recent_list_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* add_ = nullptr;
  ZoneLabel* status_ = nullptr;
  QTimer* search_timer_ = nullptr;
  QAction* remove_ = nullptr;
  QAction* reread_ = nullptr;
  QAction* relocate_ = nullptr;
};

}  // namespace qob
