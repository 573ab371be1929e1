#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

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
};

// The status screen frmInit: a black 640 x 480 window showing the welcome picture, one centred message, or the
// credits; InitState decides what its next click or character key does.
class FrmInit : public QWidget {
  Q_OBJECT

 public:
  explicit FrmInit(Services services);

  void SetMainWindow(MainWindowLink* main_window) { main_window_ = main_window; }

  // Shows the status screen, running its load step the first time.
  void Show();
  bool IsLoaded() const { return loaded_; }

  // Sets the message and centres it using the window's outer size.
  void ShowInitMessage(const QString& message);

  // The click action: dispatch on InitState, then the common ending.
  void Form_Click();
  void Form_KeyPress();
  void Label1_Click() { Form_Click(); }
  void imgCredits_Click();
  void timPausa_Timer();

  // Leaving: credits in front, the pause timer running.
  void ShowCredits();

  // The pending action: 0 nothing, 1 installation waits, 2 extractor launched, 3 finished, 4 leaving.
  std::int16_t InitState = 0;
  // The installation taken at the install click (UTF-8, Windows paths as the catalog writes them).
  std::string Destino;
  std::string ZipPath;

  // The welcome picture, for the main window to hide when loading ends.
  ZoneLabel* imgWelcome = nullptr;
  QLabel* Label1 = nullptr;
  ZoneLabel* imgCredits = nullptr;
  QTimer* timPausa = nullptr;

  // The outer size in twips, read back from the window.
  double OuterWidthTwips() const;
  double OuterHeightTwips() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void InstallAction();
  void FinishedAction();
  void LeavingAction();
  void EndProgram();
  void CentreMessage();

  Services services_;
  MainWindowLink* main_window_ = nullptr;
  bool loaded_ = false;
  bool pressed_ = false;
  bool placed_ = false;
  bool ending_ = false;
};

}  // namespace qob
