#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "catalog/title_store.h"
#include "main_window/title_list_model.h"
#include "platform/services.h"
#include "selection/system_filter.h"
#include "status_screen/frm_init.h"
#include "widgets/controls.h"

namespace qob {

// Why the menu could not start: the catalog could not be read.
struct StartupFailure {
  QString message;
};

// The main window qob_main: one designed 640 x 480 screen over its background art, with the title list, the
// detail view, the search, the system switches and the install and exit zones.
class QobMain : public QWidget, public MainWindowLink {
  Q_OBJECT

 public:
  QobMain(Services services, FrmInit& frm_init);
  ~QobMain() override;

  // The load step: shows the status screen, reads the catalog, lists the default systems and sizes the window.
  // Gives the failure when the catalog cannot be read; the main window is then never shown.
  std::optional<StartupFailure> Form_Load();

  // The key tests, with the menu's key codes (Esc 27, Enter 13, F1 112, F2 113).
  void Form_KeyDown(int KeyCode);
  void Form_MouseMove();
  void Form_Unload();

  void ShowMessage(const QString& text);
  void ArmMessageTimer();
  void TimerMessages_Timer();

  void SysLabels();
  void SelectAllRecords();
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

  void ExitApli();

  // MainWindowLink
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void CloseMainWindow() override;
  void ClearDestinoFocus() override { DestinoHasFocus = 0; }
  void ReportExtractorNotStarted() override;

  const TitleStore& Store() const { return store_; }
  const TitleListModel& TitleList() const { return *title_list_; }
  // The selected position of the title list, -1 when none.
  int SelectedPosition() const;
  double OuterWidthTwips() const;
  double OuterHeightTwips() const;

  // Window-level state, 16-bit booleans as the menu keeps them (-1 true, 0 false).
  SystemFlags Flags;
  std::int16_t DestinoHasFocus = 0;
  std::int16_t TwipsPerPixel = 0;
  std::int16_t HelpVisible = 0;
  std::int16_t ExitInProgress = 0;

  // The controls, named as the menu names them.
  QLineEdit* txtBuscar;
  ZoneLabel* pbSQLExecute;
  QListView* lTitulos;
  QListWidget* lTemas;
  ZoneLabel* lblSystem;
  ZoneLabel* Label1;
  ZoneLabel* Label2;
  ZoneLabel* lblArchivo;
  ZoneLabel* lblZipped;
  ZoneLabel* lblUnzipped;
  ZoneLabel* lblCarpeta;
  QPlainTextEdit* descripcion_de_fichero;
  ZoneLabel* lblContador;
  ZoneLabel* lblMessages;
  ZoneLabel* lblAyuda;
  QLineEdit* txtDestino;
  ZoneLabel* lblInstalar;
  ZoneLabel* picIndicadorInstalar;
  ZoneLabel* lblSalir;
  ZoneLabel* picIndicadorSalir;
  std::array<ZoneLabel*, kSystemCount> SystemLabels;
  QComboBox* cmbTemas;
  QTextEdit* rtfAyuda1;
  QLabel* picEjecucion;
  QLabel* picEjecucionOver;
  QTimer* TimerMessages;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ConnectHandlers();
  void PlaceControls();
  void SelectFirstTitle();

  Services services_;
  FrmInit& frm_init_;
  TitleStore store_;
  TitleListModel* title_list_;
  QPixmap background_;
  bool placed_on_screen_ = false;
  bool loaded_ = false;
};

}  // namespace qob
