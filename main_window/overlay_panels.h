#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "install/install_plan.h"
#include "platform/services.h"

class QListWidget;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace qob {

// The panels that stand in the help panel's place, over almost the whole main window: the help document
// rtfAyuda1 (F1), the contents of a title's archive txtContenido (F3) and the programs of an installed title
// lProgramas (F4). The help and the contents panel take turns and count as the help shown: they keep the window's
// HelpVisible, and whatever hides the help hides either. The program list comes and goes on its own.
class OverlayPanels : public QObject {
  Q_OBJECT

 public:
  // Creates the three panels, hidden, as children of window, in this stacking order. help_visible is the window's
  // HelpVisible, which only these panels write.
  OverlayPanels(QWidget& window, const Services& services, std::int16_t& help_visible);

  // Fills the help panel with the document qobmenu.rtf of program_folder, or with the read-error text.
  void LoadHelp(const std::filesystem::path& program_folder);
  // Places the help panel, brings it to the front, shows it and gives it the focus.
  void ShowHelp();
  // Hides the help and the contents panel; HelpVisible false.
  void HideHelp();

  // Shows what archive holds in the help panel's place, read off the window's thread ("reading" meanwhile), or why
  // it cannot be read.
  void ShowContents(Result<OpenedArchive> archive);

  // Lists programs to choose from in the help panel's place under heading, the first chosen, with the focus.
  void ShowPrograms(const std::vector<std::string>& programs, const QString& heading);
  void HidePrograms();
  // The program chosen in the list, if any.
  std::optional<std::string> ChosenProgram() const;
  bool IsProgramList(const QObject* object) const;

  // For the window's focus order.
  QWidget* HelpPanel() const;
  QWidget* ContentsPanel() const;

 signals:
  void HelpDoubleClicked();
  void ContentsDoubleClicked();
  void ProgramDoubleClicked();
  // Sent whenever a panel shows or hides: whether any of the three is shown now.
  void Shown(bool any);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sizes and places a panel where the help panel stands while shown.
  void PlaceInHelpPanelsPlace(QWidget& panel);
  void Contents_Read();
  void TellShown();

  QWidget& window_;
  const Services& services_;
  std::int16_t& help_visible_;
  QTextEdit* rtfAyuda1 = nullptr;
  QPlainTextEdit* txtContenido = nullptr;
  QListWidget* lProgramas = nullptr;
  // Reads the archive for the contents panel off the window's thread (a disc can be slow, an old archive needs
  // unzip); only the latest request's result is shown.
  QFutureWatcher<ArchiveContents>* contents_reader_ = nullptr;
  QString contents_archive_;  // the archive the contents panel is about
};

}  // namespace qob
