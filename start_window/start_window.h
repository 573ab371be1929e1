#pragma once

#include <QFileDialog>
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
class DiscFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit DiscFileDialog(QWidget* parent);
  // The image or disc folder chosen; empty before the dialog is accepted.
  QString Chosen() const { return chosen_; }
  void accept() override;

 private:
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

 private:
  void BuildControls();
  bool OpenShelf();
  void ShowStatus(const QString& text);
  void Item_Activated(QTreeWidgetItem* item);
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
  bool quit_on_last_window_closed_ = true;
  bool menu_open_ = false;

  QLineEdit* search_ = nullptr;
  QTreeWidget* results_ = nullptr;
  QTreeWidget* discs_ = nullptr;
  QListWidget* recent_list_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* add_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* search_timer_ = nullptr;
};

}  // namespace qob
