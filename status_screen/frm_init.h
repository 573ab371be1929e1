#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "disc/private_copy.h"
#include "platform/services.h"
#include "widgets/controls.h"

namespace qob {

// What the status screen asks of the main window; the main window implements it.
class MainWindowLink {
 public:
  virtual ~MainWindowLink() = default;
  virtual void ShowMainWindow() = 0;
  virtual void HideMainWindow() = 0;
  virtual void CloseMainWindow() = 0;
  virtual void ClearDestinoFocus() = 0;
  // The extractor could not be started, or the install was refused: tell the person on the main window.
  virtual void ReportExtractorNotStarted(const LaunchOutcome& outcome) = 0;
  // The installation was refused before anything started (the destination may not be written into): message says
  // why, as the menu shows a failed installation.
  virtual void ReportInstallRefused(const std::string& message) = 0;
  // No extractor to launch: install the archive zip_path into destino (as the menu writes them) in this process.
  virtual void InstallInProcess(const std::string& destino, const std::string& zip_path) = 0;
};

// What the status screen's next click or character key does.
enum class InitState : std::int16_t {
  None = 0,               // nothing: back to the main window
  InstallPending = 1,     // an installation waits for confirmation
  ExtractorLaunched = 2,  // the extractor was started
  Finished = 3,           // the end of the installation is shown
  Leaving = 4,            // the credits are shown and the program ends
};

// The status screen frmInit: a black 640 x 480 window showing the welcome picture, one centred message, or the
// credits; its state decides what its next click or character key does. Its controls carry the menu's names as
// object names.
class FrmInit : public QWidget {
  Q_OBJECT

 public:
  explicit FrmInit(Services services);

  void SetMainWindow(MainWindowLink* main_window) { main_window_ = main_window; }

  // Shows the status screen, running its load step the first time.
  void Show();
  // The catalog is loaded: the welcome picture and the status screen go.
  void EndWelcome();
  // The install zone was clicked: the next click or key on the status screen installs.
  void ArmInstall();
  // Asks on the status screen to confirm installing the archive ZipPath into the folder Destino (UTF-8, Windows
  // paths as the catalog writes them), taken now; the status screen comes to the front and takes input.
  void AskInstallConfirmation(std::string destino, std::string zip_path);
  // Leaving: credits in front, the pause timer running, after which the program ends. note, when there is one
  // (an installation leaving stopped), stands in the black strip below the credits picture.
  void ShowCredits(const QString& note = {});

  qob::InitState State() const { return InitState; }
  // The installation taken at the install click.
  const std::string& PendingDestino() const { return Destino; }
  const std::string& PendingZipPath() const { return ZipPath; }

  // The outer size in twips, read back from the window.
  double OuterWidthTwips() const;
  double OuterHeightTwips() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConnectHandlers();
  // Names and parts for screen readers: the message and the credits are announced as they come.
  void SetAccessibility();
  void Form_Load();
  // The click action: dispatch on the state, then the common ending.
  void Form_Click();
  void Form_KeyPress();
  void Label1_Click() { Form_Click(); }
  void imgCredits_Click();
  void timPausa_Timer();

  void InstallAction();
  // An archive of an image, copied to a file of its own named as the archive; nothing when it cannot be copied.
  std::optional<std::filesystem::path> CopyArchiveOutOfImage(const Disc& disc, const DiscFile& file);
  void FinishedAction();
  void LeavingAction();
  void EndProgram();
  // Sets the message and centres it using the window's outer size.
  void ShowInitMessage(const QString& message);
  void CentreMessage();
  // A line of the message as wide as the screen allows, shortened in its middle when longer.
  QString FittedLine(const QString& line) const;

  // The type's name is the state's name, so the type is spelled qob::InitState inside the class.
  qob::InitState InitState = qob::InitState::None;
  std::string Destino;
  std::string ZipPath;
  // Copies of archives taken out of an image for the extractor, removed when the window ends.
  PrivateFolder archive_copies_;
  int archive_copy_count_ = 0;

  ZoneLabel* imgWelcome = nullptr;
  ZoneLabel* Label1 = nullptr;
  ZoneLabel* imgCredits = nullptr;
  QLabel* lblNota = nullptr;
  QTimer* timPausa = nullptr;

  Services services_;
  MainWindowLink* main_window_ = nullptr;
  bool loaded_ = false;
  bool pressed_ = false;
  bool placed_ = false;
  bool ending_ = false;
};

}  // namespace qob
