#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive_listing.h"
#include "catalog/title_store.h"
#include "main_window/message_line.h"
#include "main_window/overlay_panels.h"
#include "main_window/title_list_model.h"
#include "platform/background_installer.h"
#include "platform/services.h"
#include "platform/termination_signals.h"
#include "selection/system_filter.h"
#include "status_screen/frm_init.h"
#include "widgets/controls.h"
#include "widgets/focus_frame.h"

namespace qob {

// Why the menu could not start: the catalog could not be read.
struct StartupFailure {
  QString message;
};

// The window's state as the menu keeps it: 16-bit booleans, -1 true and 0 false.
struct MainWindowState {
  SystemFlags Flags;
  std::int16_t DestinoHasFocus = 0;
  std::int16_t TwipsPerPixel = 0;
  std::int16_t HelpVisible = 0;
  std::int16_t ExitInProgress = 0;
};

// The main window qob_main: one designed 640 x 480 screen over its background art, with the title list, the
// detail view, the search, the system switches and the install and exit zones. Its controls carry the menu's
// names as object names.
class QobMain : public QWidget, public MainWindowLink {
  Q_OBJECT

 public:
  QobMain(Services services, FrmInit& frm_init);
  ~QobMain() override;

  // The load step: shows the status screen, reads the catalog, lists the default systems and sizes the window.
  // Gives the failure when the catalog cannot be read; the main window is then never shown.
  std::optional<StartupFailure> Form_Load();

  // Lists the titles of the default systems, as at start-up, and selects the first.
  void SelectAllRecords();
  // Selects the title of a record index, its details shown. A title the list does not hold brings every system's
  // titles into the list first. False when the catalog has no such record.
  bool SelectRecord(std::int64_t record);

  // What the status screen asks of the main window (MainWindowLink).
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void CloseMainWindow() override;
  void ClearDestinoFocus() override { state_.DestinoHasFocus = 0; }
  void ReportExtractorNotStarted(const LaunchOutcome& outcome) override;
  void ReportInstallRefused(const std::string& message) override;
  void InstallInProcess(const std::string& destino, const std::string& zip_path) override;

  const MainWindowState& State() const { return state_; }
  const TitleStore& Store() const { return store_; }
  const TitleListModel& TitleList() const { return *title_list_; }
  // The selected position of the title list, -1 when none.
  int SelectedPosition() const;
  // Whether the menu is leaving because the program was asked to end (SIGINT, SIGTERM, SIGHUP), not by the person.
  bool LeavingOnSignal() const { return leaving_on_signal_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Building the screen, one area at a time, in the stacking order of the controls.
  ZoneLabel* NewZone(const char* name, const QString& text = QString());
  void CreateSearchArea();
  void CreateTitleArea();
  void CreateDetailsArea();
  void CreateBottomArea();
  void CreateSystemSwitches();
  void CreateCategoryBox();
  void ApplyStyles();
  void SetFocusOrder();
  // Shows where the focus is: the frame follows it, and the category box, whose place lies below the designed
  // screen, comes into view while it or its list has the focus.
  void Focus_Changed(QWidget* now);
  QRect CategoryBoxInView() const;
  // Names, parts and focus for the keyboard and screen readers; the look stays as it is.
  void SetAccessibility();
  void PlaceControls();
  // Where the layout places a control, in pixels of this screen; its own geometry when the layout has no place for it.
  QRect PlacedGeometry(const QWidget& control) const;
  void ConnectHandlers();

  // The key tests, with the menu's key codes (Esc 27, Enter 13, F1 112, F2 113, F3 114, F4 115).
  void Form_KeyDown(int KeyCode, int Shift = 0);
  void Form_MouseMove();
  void Form_Unload();
  void TerminationSignal_Received();

  // The message line's operations, as the rest of the window names them.
  void ShowMessage(const QString& text);
  void ArmMessageTimer();
  void TimerMessages_Timer();
  void Installer_Progress(const QString& message);
  void Installer_Finished(const QString& message, bool complete, const QString& destination = QString());

  void SysLabels();
  void SystemLabel_Click(OperatingSystem system);
  void SelectFirstTitle();
  void lTitulos_Click();
  void lTitulos_MouseDown();
  void pbSQLExecute_Click();
  void cmbTemas_Click();

  void lblSalir_Click();
  void lblSalir_dblClick();
  void lblSalir_MouseMove();
  void lblInstalar_MouseMove();
  void lblInstalar_Click();
  void pbSQLExecute_MouseMove();
  void pbSQLExecute_LostFocus();
  void txtDestino_GotFocus();
  void txtDestino_LostFocus();
  void txtDestino_KeyDown();
  void txtDestino_Change();

  void LoadHelp();
  void ShowHelp();
  void HideHelp();
  void rtfAyuda1_DblClick();

  // F3: the selected title's archive, its entries and its read-me, in the help panel's place. It counts as the help
  // panel shown (HelpVisible), so whatever hides the help hides it too.
  void ShowContents();
  void txtContenido_DblClick();

  // Running the selected title's installed program (F4), or the one chosen in the program list.
  void RunSelectedTitle(bool choose_again = false);
  void RunProgram(const std::optional<std::string>& program);
  void lProgramas_Choose();

  void ExitApli();

  MainWindowState state_;
  SystemFlags start_flags_ = DefaultSystemFlags();  // the switches the title list starts with

  // The controls, named as the menu names them.
  QLineEdit* txtBuscar = nullptr;
  ZoneLabel* pbSQLExecute = nullptr;
  QListView* lTitulos = nullptr;
  QListWidget* lTemas = nullptr;
  ZoneLabel* lblSystem = nullptr;
  ZoneLabel* Label1 = nullptr;
  ZoneLabel* Label2 = nullptr;
  ZoneLabel* lblArchivo = nullptr;
  ZoneLabel* lblZipped = nullptr;
  ZoneLabel* lblUnzipped = nullptr;
  ZoneLabel* lblCarpeta = nullptr;
  QPlainTextEdit* descripcion_de_fichero = nullptr;
  ZoneLabel* lblContador = nullptr;
  // lblMessages and TimerMessages.
  MessageLine* message_line_ = nullptr;
  ZoneLabel* lblAyuda = nullptr;
  QLineEdit* txtDestino = nullptr;
  ZoneLabel* lblInstalar = nullptr;
  ZoneLabel* picIndicadorInstalar = nullptr;
  ZoneLabel* lblSalir = nullptr;
  ZoneLabel* picIndicadorSalir = nullptr;
  std::array<ZoneLabel*, kSystemCount> SystemLabels{};
  QComboBox* cmbTemas = nullptr;
  // rtfAyuda1, txtContenido and lProgramas, in the help panel's place.
  OverlayPanels* panels_ = nullptr;
  QLabel* picEjecucion = nullptr;
  QLabel* picEjecucionOver = nullptr;
  // Installs in this process when there is no extractor to launch; its progress owns the message line meanwhile.
  BackgroundInstaller* installer_ = nullptr;
  TerminationSignals* termination_signals_ = nullptr;
  FocusFrame* focus_frame_ = nullptr;
  QMetaObject::Connection focus_changes_;

  // The search without accents, offered on the message line after a text search that found no title.
  void OfferSearchWithoutAccents(const std::string& search_box_text, std::int64_t count);
  void WithdrawOfferOnOtherAction(QObject* watched, QEvent* event);
  QString SearchTextForMessage(const std::string& search_box_text, const QString& message) const;

  Services services_;
  FrmInit& frm_init_;
  TitleStore store_;
  TitleListModel* title_list_ = nullptr;
  QPixmap background_;
  double art_scale_ = 1.0;  // the art's size on this screen against its designed 640 x 456
  bool placed_on_screen_ = false;
  bool loaded_ = false;
  bool leaving_on_signal_ = false;
  // The installed folder, system code and read-me of the title F4 runs, kept while the person chooses its program.
  std::filesystem::path run_folder_;
  std::string run_system_code_;
  std::string run_readme_;
};

}  // namespace qob
