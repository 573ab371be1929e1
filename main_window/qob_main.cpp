#include "main_window/qob_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "assets/art.h"
#include "catalog/disc_catalog.h"
#include "host/host_paths.h"
#include "install/install_command.h"
#include "install/install_plan.h"
#include "main_window/layout.h"
#include "runner/program_memory.h"
#include "runner/run_command.h"
#include "runner/run_messages.h"
#include "selection/search.h"
#include "selection/title_list.h"
#include "status_screen/text.h"
#include "text/text_ops.h"
#include "text/windows1252.h"
#include "translations/error_text.h"

namespace qob {
namespace {

// The fixed texts of the main window: Spanish sources, shown through Tr in the language in use.
constexpr SourceText kCaption = QOB_TEXT("QobMain", "Menú CD QOB Shareware");
constexpr SourceText kDoubleClickToLeave = QOB_TEXT("QobMain", "Haga doble clic para salir.");
constexpr SourceText kDestinationHint =
    QOB_TEXT("QobMain", "Utilice una carpeta existente o acepte\rla carpeta propuesta.");
constexpr SourceText kSelectATitle = QOB_TEXT("QobMain", "Seleccione un título por favor.\rHaga clic sobre el mismo.");
constexpr SourceText kInstallStoppedOnLeaving = QOB_TEXT("QobMain", "Se interrumpió la instalación de %1.");
constexpr SourceText kProgramListHeading = QOB_TEXT("QobMain", "Programas de %1:");
constexpr SourceText kExtractorNotStarted = QOB_TEXT("QobMain", "No se pudo iniciar el programa unzip32.");
constexpr SourceText kArchiveNotOnDisc = QOB_TEXT("QobMain", "El archivo no está en el disco");
constexpr SourceText kCatalogNotRegular = QOB_TEXT("QobMain", "no es un fichero normal");
constexpr SourceText kCatalogTooLarge = QOB_TEXT("QobMain", "ocupa más de 4 GiB");
constexpr SourceText kCatalogOutOfMemory = QOB_TEXT("QobMain", "no hay memoria suficiente para leerlo");
constexpr SourceText kSearchTip = QOB_TEXT("QobMain", "Escriba la cadena de texto a buscar");
constexpr SourceText kDestinationTip =
    QOB_TEXT("QobMain", "Introduzca la carpeta de destino (después de seleccionar el fichero)");
constexpr SourceText kInstallTip =
    QOB_TEXT("QobMain", "Pulse una vez para empezar el proceso de instalación en la carpeta de destino");
constexpr SourceText kExitTip = QOB_TEXT("QobMain", "Pulse dos veces para abandonar el programa");
constexpr SourceText kHelpZoneTip = QOB_TEXT("QobMain", "Pulse para ver ayuda adicional");
// Added to the message line after an installation in this process that ended well.
constexpr SourceText kRunWithF4 = QOB_TEXT("QobMain", "Pulse F4 para ejecutarlo.");
constexpr SourceText kCannotRunThere = QOB_TEXT("QobMain", "No se puede ejecutar el título:");

constexpr int kKeyEscape = 27;
constexpr int kKeyEnter = 13;
constexpr int kKeyF1 = 112;
constexpr int kKeyF2 = 113;
constexpr int kKeyF3 = 114;
constexpr int kKeyF4 = 115;
// The Shift argument of a key event: which of Shift, Ctrl and Alt were held, Shift being 1.
constexpr int kShiftMask = 1;

// A system switch is green and bold when on, red when off.
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

QFont SmallFonts(double points) {
  QFont font;
  font.setFamilies({"Small Fonts", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  // Regular, whatever the weight of the window's own font.
  font.setWeight(QFont::Normal);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

void SetBaseColour(QWidget* widget, const QColor& background, const QColor& text) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, background);
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Text, text);
  widget->setPalette(palette);
}

QColor ColourOf(const StyleColour& colour, const QPalette& window) {
  switch (colour.from) {
    case StyleColour::From::Fixed:
      return QColor(colour.red, colour.green, colour.blue);
    case StyleColour::From::WindowText:
      return window.color(QPalette::Text);
    case StyleColour::From::WindowButtonText:
      return window.color(QPalette::ButtonText);
    case StyleColour::From::WindowBase:
      return window.color(QPalette::Base);
    case StyleColour::From::Keep:
      break;
  }
  return QColor();
}

// The menu's key code of a Qt key; only the keys the window acts on matter.
int MenuKeyCode(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyEnter;
    case Qt::Key_F1:
      return kKeyF1;
    case Qt::Key_F2:
      return kKeyF2;
    case Qt::Key_F3:
      return kKeyF3;
    case Qt::Key_F4:
      return kKeyF4;
    default:
      return 0;
  }
}

// Whether a pointer event comes from a button other than the left one, which alone selects in a list.
bool OtherButtonEvent(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return static_cast<const QMouseEvent&>(event).button() != Qt::LeftButton;
    case QEvent::MouseMove: {
      Qt::MouseButtons buttons = static_cast<const QMouseEvent&>(event).buttons();
      return buttons != Qt::NoButton && !buttons.testFlag(Qt::LeftButton);
    }
    default:
      return false;
  }
}

// A folder of the host as the message line names it: the home folder as "~", as a shell shows it.
QString FolderAsShown(const QString& folder) {
  QString home = QString::fromStdString(HomeFolder().string());
  while (home.size() > 1 && home.endsWith(QLatin1Char('/'))) home.chop(1);
  if (home.size() <= 1) return folder;
  if (folder == home || folder.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + folder.mid(home.size());
  return folder;
}

// Lays each entry of a list out within the list's width, so the list never scrolls sideways: a longer entry is
// drawn cut short with an ellipsis and keeps its whole text.
class FitToWidthDelegate : public QStyledItemDelegate {
 public:
  explicit FitToWidthDelegate(QAbstractItemView& view) : QStyledItemDelegate(&view), view_(view) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    hint.setWidth(std::min(hint.width(), view_.viewport()->width()));
    return hint;
  }

 private:
  QAbstractItemView& view_;
};

QPixmap FramedPicture(Art art, qreal ratio, qreal scale) {
  // A picture box draws a one-pixel border around its picture.
  QPixmap picture = RenderArt(art, ratio, scale);
  QSize size = picture.deviceIndependentSize().toSize() + QSize(2, 2);
  QPixmap framed(size * ratio);
  framed.setDevicePixelRatio(ratio);
  framed.fill(Qt::black);
  QPainter painter(&framed);
  painter.drawPixmap(1, 1, picture);
  return framed;
}

}  // namespace

QobMain::QobMain(Services services, FrmInit& frm_init)
    : QWidget(nullptr), services_(std::move(services)), frm_init_(frm_init) {
  setObjectName("qob_main");
  setWindowTitle(Tr(kCaption));
  setWindowIcon(AppIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(MenuSansSerif(8.25, true));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  setMouseTracking(true);
  // The screen is drawn for 15 twips per pixel. On a denser screen the window grows by the twips arithmetic
  // (800 x 600 at 12), and so do the places of its controls and the points of its fonts; the art grows with them.
  art_scale_ = ClampedTwipsPerPixel(services_.twips_per_pixel_x()) / services_.twips_per_pixel_x();
  background_ = RenderArt(Art::Background, devicePixelRatioF(), art_scale_);

  CreateSearchArea();
  CreateTitleArea();
  CreateDetailsArea();
  CreateBottomArea();
  CreateSystemSwitches();
  CreateCategoryBox();
  panels_ = new OverlayPanels(*this, services_, state_.HelpVisible);
  focus_frame_ = new FocusFrame(*this);
  ApplyStyles();
  SetFocusOrder();
  SetAccessibility();
  PlaceControls();
  ConnectHandlers();
  frm_init_.SetMainWindow(this);
  qApp->installEventFilter(this);
  // Until the load step sizes it, the window has the size it will keep.
  setFixedSize(640, 480);
}

QobMain::~QobMain() {
  // The focus moves while the window's widgets go, after this body has run: no longer followed by then.
  disconnect(focus_changes_);
  qApp->removeEventFilter(this);
  frm_init_.SetMainWindow(nullptr);
}

ZoneLabel* QobMain::NewZone(const char* name, const QString& text) {
  auto* zone = new ZoneLabel(this);
  zone->setObjectName(name);
  zone->setText(text);
  zone->setFocusPolicy(Qt::NoFocus);
  return zone;
}

// The search field and its picture button, with the two pictures the button switches between.
void QobMain::CreateSearchArea() {
  txtBuscar = new QLineEdit(this);
  txtBuscar->setObjectName("txtBuscar");
  txtBuscar->setFrame(false);
  txtBuscar->setToolTip(Tr(kSearchTip));

  picEjecucion = new QLabel(this);
  picEjecucion->setObjectName("picEjecucion");
  picEjecucion->setPixmap(FramedPicture(Art::SearchButton, devicePixelRatioF(), art_scale_));
  picEjecucionOver = new QLabel(this);
  picEjecucionOver->setObjectName("picEjecucionOver");
  picEjecucionOver->setPixmap(FramedPicture(Art::SearchButtonOver, devicePixelRatioF(), art_scale_));

  pbSQLExecute = NewZone("pbSQLExecute");
  pbSQLExecute->setFocusPolicy(Qt::ClickFocus);
  pbSQLExecute->setPixmap(picEjecucion->pixmap());
  pbSQLExecute->setAutoFillBackground(true);
}

// The title list and, in its place while F2 is in use, the category list.
void QobMain::CreateTitleArea() {
  lTitulos = new QListView(this);
  lTitulos->setObjectName("lTitulos");
  title_list_ = new TitleListModel(store_, this);
  lTitulos->setModel(title_list_);
  lTitulos->setSelectionModel(new KeepOneSelected(title_list_, lTitulos));
  lTitulos->setSelectionMode(QAbstractItemView::SingleSelection);
  lTitulos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lTitulos->setUniformItemSizes(true);
  lTitulos->setFrameShape(QFrame::NoFrame);

  lTemas = new QListWidget(this);
  lTemas->setObjectName("lTemas");
  for (const char* entry : CategoryListEntries()) lTemas->addItem(QString::fromUtf8(entry));
  lTemas->setFrameShape(QFrame::NoFrame);
  lTemas->setItemDelegate(new FitToWidthDelegate(*lTemas));
  lTemas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lTemas->setResizeMode(QListView::Adjust);
  lTemas->hide();
}

// The details of the selected title over the description box, and the found count below it.
void QobMain::CreateDetailsArea() {
  lblSystem = NewZone("lblSystem", Tr(QOB_TEXT("QobMain", "Sistema")));
  Label1 = NewZone("Label1", Tr(QOB_TEXT("QobMain", "Kb abierto / en zip")));
  Label2 = NewZone("Label2", Tr(QOB_TEXT("QobMain", "carpeta de origen")));
  lblArchivo = NewZone("lblArchivo", Tr(QOB_TEXT("QobMain", "fichero")));
  lblZipped = NewZone("lblZipped", QStringLiteral("0"));
  lblUnzipped = NewZone("lblUnzipped", QStringLiteral("0"));
  lblCarpeta = NewZone("lblCarpeta");

  descripcion_de_fichero = new QPlainTextEdit(this);
  descripcion_de_fichero->setObjectName("descripcion_de_fichero");
  descripcion_de_fichero->setReadOnly(true);
  descripcion_de_fichero->setFrameShape(QFrame::NoFrame);
  descripcion_de_fichero->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  lblContador = NewZone("lblContador");
}

// The message line, the help zone, the destination field and the install and exit zones with their indicators.
void QobMain::CreateBottomArea() {
  message_line_ = new MessageLine(*this);
  installer_ = new BackgroundInstaller(this);
  installer_->setObjectName("installer");
  termination_signals_ = new TerminationSignals(this);
  lblAyuda = NewZone("lblAyuda");
  lblAyuda->setToolTip(Tr(kHelpZoneTip));

  txtDestino = new QLineEdit(QStringLiteral("C:\\"), this);
  txtDestino->setObjectName("txtDestino");
  txtDestino->setFrame(false);
  txtDestino->setTextMargins(0, 0, 0, 0);
  txtDestino->setToolTip(Tr(kDestinationTip));

  lblInstalar = NewZone("lblInstalar");
  lblInstalar->setToolTip(Tr(kInstallTip));
  picIndicadorInstalar = NewZone("picIndicadorInstalar");
  picIndicadorInstalar->setPixmap(FramedPicture(Art::Indicator, devicePixelRatioF(), art_scale_));
  lblSalir = NewZone("lblSalir");
  lblSalir->setToolTip(Tr(kExitTip));
  picIndicadorSalir = NewZone("picIndicadorSalir");
  picIndicadorSalir->setPixmap(FramedPicture(Art::Indicator, devicePixelRatioF(), art_scale_));
}

// The eight system switches under the systems caption.
void QobMain::CreateSystemSwitches() {
  for (const SystemSwitch& s : SystemSwitches()) {
    ZoneLabel* system_label = NewZone(s.label_name, QString::fromUtf8(s.caption));
    system_label->setToolTip(Tr(s.tool_tip));
    SystemLabels[static_cast<std::size_t>(s.system)] = system_label;
  }
}

// The category box below the designed screen.
void QobMain::CreateCategoryBox() {
  cmbTemas = new QComboBox(this);
  cmbTemas->setObjectName("cmbTemas");
  cmbTemas->setEditable(true);
  cmbTemas->setInsertPolicy(QComboBox::NoInsert);
  for (const char* entry : CategoryComboEntries()) cmbTemas->addItem(QString::fromUtf8(entry));
  cmbTemas->setCurrentIndex(-1);
  cmbTemas->setEditText(Tr(QOB_TEXT("QobMain", "Categorías")));
}

void QobMain::ApplyStyles() {
  for (const ControlStyle& style : kMainWindowStyle) {
    auto* control = findChild<QWidget*>(QString::fromUtf8(style.name.data(), static_cast<qsizetype>(style.name.size())),
                                        Qt::FindDirectChildrenOnly);
    if (control == nullptr) continue;
    if (style.font == StyleFont::Sans) control->setFont(MenuSansSerif(style.points, false));
    if (style.font == StyleFont::Small) control->setFont(SmallFonts(style.points));
    if (style.box.from != StyleColour::From::Keep) {
      SetBaseColour(control, ColourOf(style.box, palette()), ColourOf(style.text, palette()));
    } else if (style.text.from != StyleColour::From::Keep) {
      SetTextColour(control, ColourOf(style.text, palette()));
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
      if (style.align == StyleAlign::Right) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (style.align == StyleAlign::TopLeft) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
  }
}

void QobMain::SetFocusOrder() {
  // The description box is first in the focus order and has the focus when the window opens.
  setTabOrder(descripcion_de_fichero, txtBuscar);
  setTabOrder(txtBuscar, txtDestino);
  setTabOrder(txtDestino, cmbTemas);
  setTabOrder(cmbTemas, panels_->HelpPanel());
  setTabOrder(panels_->HelpPanel(), panels_->ContentsPanel());
  setTabOrder(panels_->ContentsPanel(), lTitulos);
  setTabOrder(lTitulos, lTemas);
  descripcion_de_fichero->setFocus();
}

void QobMain::Focus_Changed(QWidget* now) {
  // While its drop-down list is open the focus is in the list's own window, and the box stays where it was.
  const bool list_open = cmbTemas->view() != nullptr && cmbTemas->view()->isVisible();
  const bool category_box = now != nullptr && (now == cmbTemas || cmbTemas->isAncestorOf(now));
  if (!list_open) cmbTemas->setGeometry(category_box ? CategoryBoxInView() : PlacedGeometry(*cmbTemas));
  if (category_box) cmbTemas->raise();
  if (now == nullptr || now->window() == this) focus_frame_->Follow(now);
}

// Just below the search box it fills, over the top of the title list.
QRect QobMain::CategoryBoxInView() const {
  const QRect search_box = PlacedGeometry(*txtBuscar);
  const QRect placed = PlacedGeometry(*cmbTemas);
  return QRect(search_box.left(), PlacedGeometry(*lTitulos).top(), placed.width(), placed.height());
}

void QobMain::SetAccessibility() {
  // The search: the box's tool tip is its description.
  txtBuscar->setAccessibleName(Tr(QOB_TEXT("QobMain", "Texto a buscar")));
  pbSQLExecute->SetZoneRole(ZoneRole::Button);
  pbSQLExecute->setFocusPolicy(Qt::StrongFocus);
  pbSQLExecute->setAccessibleName(Tr(QOB_TEXT("QobMain", "Buscar")));
  pbSQLExecute->setAccessibleDescription(
      Tr(QOB_TEXT("QobMain", "Busca el texto en los títulos de los sistemas elegidos")));
  for (ZoneLabel* system_label : SystemLabels) system_label->SetZoneRole(ZoneRole::Switch);

  lTitulos->setAccessibleName(Tr(QOB_TEXT("QobMain", "Títulos")));
  lTitulos->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "El título elegido se describe a su derecha")));
  lTemas->setAccessibleName(Tr(QOB_TEXT("QobMain", "Temas")));
  lTemas->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Intro busca los títulos del tema elegido")));

  // The details: each label says what it is, its text says the selected title's value.
  descripcion_de_fichero->setAccessibleName(Tr(QOB_TEXT("QobMain", "Descripción del título")));
  descripcion_de_fichero->setTabChangesFocus(true);
  lblSystem->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Sistema del título")));
  lblArchivo->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Fichero del título")));
  lblZipped->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Kb en zip")));
  lblUnzipped->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Kb abierto")));
  lblCarpeta->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Carpeta de origen en el disco")));
  lblContador->SetZoneRole(ZoneRole::Announcer);
  lblContador->setAccessibleName(Tr(QOB_TEXT("QobMain", "Títulos encontrados")));

  txtDestino->setAccessibleName(Tr(QOB_TEXT("QobMain", "Carpeta de destino")));
  lblInstalar->SetZoneRole(ZoneRole::Button);
  lblInstalar->setAccessibleName(Tr(QOB_TEXT("QobMain", "Instalar")));
  lblSalir->SetZoneRole(ZoneRole::DoubleClickButton);
  lblSalir->setAccessibleName(Tr(QOB_TEXT("QobMain", "Salir")));
  cmbTemas->setAccessibleName(Tr(QOB_TEXT("QobMain", "Categorías")));
  cmbTemas->lineEdit()->setAccessibleName(Tr(QOB_TEXT("QobMain", "Categorías")));
  cmbTemas->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "La categoría elegida pasa al texto a buscar")));

  // The panels in the help panel's place.
  if (auto* help = findChild<QTextEdit*>("rtfAyuda1")) {
    help->setAccessibleName(Tr(QOB_TEXT("QobMain", "Ayuda")));
    help->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Esc o un doble clic la cierra")));
    help->setTabChangesFocus(true);
  }
  if (auto* contents = findChild<QPlainTextEdit*>("txtContenido")) {
    contents->setAccessibleName(Tr(QOB_TEXT("QobMain", "Contenido del archivo del título")));
    contents->setAccessibleDescription(Tr(QOB_TEXT("QobMain", "Esc o un doble clic lo cierra")));
    contents->setTabChangesFocus(true);
  }
  if (auto* programs = findChild<QListWidget*>("lProgramas")) {
    programs->setAccessibleName(Tr(QOB_TEXT("QobMain", "Programas del título")));
    programs->setAccessibleDescription(
        Tr(QOB_TEXT("QobMain", "Intro ejecuta el programa elegido; Esc cierra la lista")));
  }

  // Tab follows the screen: the search, its button and the systems above; the destination, the install and the
  // exit zone below; the controls of the focus order otherwise keep their order.
  std::vector<QWidget*> order{txtBuscar, pbSQLExecute};
  // The switches column by column, as they stand on the screen.
  for (OperatingSystem system :
       {OperatingSystem::DOS, OperatingSystem::OS2, OperatingSystem::Win, OperatingSystem::WinNT,
        OperatingSystem::Win95, OperatingSystem::Win98, OperatingSystem::WinCE, OperatingSystem::Linux}) {
    order.push_back(SystemLabels[static_cast<std::size_t>(system)]);
  }
  order.insert(order.end(), {txtDestino, lblInstalar, lblSalir, cmbTemas});
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

QRect QobMain::PlacedGeometry(const QWidget& control) const {
  const std::optional<ControlPlacement> placement = PlacementOf(control.objectName().toStdString());
  if (!placement) return control.geometry();
  const double fx = services_.twips_per_pixel_x();
  const double fy = services_.twips_per_pixel_y();
  return QRect(TwipsToPixels(placement->left, fx), TwipsToPixels(placement->top, fy),
               TwipsToPixels(placement->width, fx), TwipsToPixels(placement->height, fy));
}

void QobMain::PlaceControls() {
  for (const ControlPlacement& placement : kMainWindowLayout) {
    auto* control =
        findChild<QWidget*>(QString::fromUtf8(placement.name.data(), static_cast<qsizetype>(placement.name.size())),
                            Qt::FindDirectChildrenOnly);
    if (control == nullptr) continue;
    control->setGeometry(PlacedGeometry(*control));
  }
  // Pictures size themselves to their picture; these labels to their text.
  for (QLabel* sized : {static_cast<QLabel*>(pbSQLExecute), static_cast<QLabel*>(picIndicadorInstalar),
                        static_cast<QLabel*>(picIndicadorSalir), picEjecucion, picEjecucionOver,
                        static_cast<QLabel*>(Label1), static_cast<QLabel*>(Label2)}) {
    sized->adjustSize();
  }
  for (ZoneLabel* system_label : SystemLabels) system_label->adjustSize();
}

void QobMain::ConnectHandlers() {
  for (const SystemSwitch& s : SystemSwitches()) {
    connect(SystemLabels[static_cast<std::size_t>(s.system)], &ZoneLabel::clicked, this,
            [this, system = s.system] { SystemLabel_Click(system); });
  }
  connect(lTitulos->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QobMain::lTitulos_Click);
  connect(pbSQLExecute, &ZoneLabel::clicked, this, &QobMain::pbSQLExecute_Click);
  connect(pbSQLExecute, &ZoneLabel::mouseMoved, this, &QobMain::pbSQLExecute_MouseMove);
  connect(pbSQLExecute, &ZoneLabel::focusLost, this, &QobMain::pbSQLExecute_LostFocus);
  connect(cmbTemas, &QComboBox::activated, this, &QobMain::cmbTemas_Click);
  focus_changes_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Focus_Changed(now); });
  connect(lblSalir, &ZoneLabel::clicked, this, &QobMain::lblSalir_Click);
  connect(lblSalir, &ZoneLabel::doubleClicked, this, &QobMain::lblSalir_dblClick);
  connect(lblSalir, &ZoneLabel::mouseMoved, this, &QobMain::lblSalir_MouseMove);
  connect(lblInstalar, &ZoneLabel::clicked, this, &QobMain::lblInstalar_Click);
  connect(lblInstalar, &ZoneLabel::mouseMoved, this, &QobMain::lblInstalar_MouseMove);
  connect(txtDestino, &QLineEdit::textChanged, this, &QobMain::txtDestino_Change);
  connect(message_line_, &MessageLine::TimerTicked, this, &QobMain::TimerMessages_Timer);
  connect(installer_, &BackgroundInstaller::Progress, this, &QobMain::Installer_Progress);
  connect(installer_, &BackgroundInstaller::Finished, this, &QobMain::Installer_Finished);
  connect(termination_signals_, &TerminationSignals::Received, this, &QobMain::TerminationSignal_Received);
  connect(panels_, &OverlayPanels::HelpDoubleClicked, this, &QobMain::rtfAyuda1_DblClick);
  connect(panels_, &OverlayPanels::ContentsDoubleClicked, this, &QobMain::txtContenido_DblClick);
  connect(panels_, &OverlayPanels::ProgramDoubleClicked, this, &QobMain::lProgramas_Choose);
  connect(panels_, &OverlayPanels::Shown, message_line_, &MessageLine::SetOverPanels);
  txtDestino->installEventFilter(this);
  lTitulos->viewport()->installEventFilter(this);
}

std::optional<StartupFailure> QobMain::Form_Load() {
  state_.ExitInProgress = 0;
  frm_init_.Show();
  QCoreApplication::processEvents();

  if (!services_.disc) services_.disc = OpenMenuFolder(services_.current_folder);
  std::vector<std::string> notices;
  if (auto failure = LoadCatalogFromDisc(store_, *services_.disc, &notices)) {
    // The menu folder: a folder of the host, or the image's path and the folder inside it.
    QString folder = QString::fromStdString(services_.disc->Describe(services_.disc->MenuFolder()));
    QString reason = failure->kind == ErrorKind::kNotAFile      ? Tr(kCatalogNotRegular)
                     : failure->kind == ErrorKind::kTooLarge    ? Tr(kCatalogTooLarge)
                     : failure->kind == ErrorKind::kOutOfMemory ? Tr(kCatalogOutOfMemory)
                                                                : ReasonText(*failure);
    return StartupFailure{
        Tr(QOB_TEXT("QobMain", "No se puede leer el fichero ficheros.txt de la carpeta\n%1\n%2")).arg(folder, reason)};
  }
  // As the disc's own notices: a catalog read in part says what it leaves out.
  for (const std::string& notice : notices) std::cerr << "qobmenu: " << notice << std::endl;
  // A disc described by its own files has titles for systems the default switches leave out: all of those are on.
  start_flags_ = services_.disc->FindCatalog() ? DefaultSystemFlags() : SwitchesWithTitles(store_);
  SelectAllRecords();
  services_.beep();
  pbSQLExecute->setPixmap(picEjecucion->pixmap());
  picIndicadorInstalar->hide();
  picIndicadorSalir->hide();
  state_.Flags = start_flags_;
  SysLabels();
  message_line_->Clear();
  state_.TwipsPerPixel = ClampedTwipsPerPixel(services_.twips_per_pixel_x());
  // The horizontal factor serves both directions.
  SetOuterSizeTwips(*this, services_, state_.TwipsPerPixel * 640, state_.TwipsPerPixel * 480);
  LoadHelp();

  // The status screen's work is done for now; the main window comes to the front as the active window.
  loaded_ = true;
  frm_init_.EndWelcome();
  ShowMainWindow();
  return std::nullopt;
}

// --- Keys and pointer -------------------------------------------------------------------------------------------

bool QobMain::eventFilter(QObject* watched, QEvent* event) {
  if (message_line_->Offer()) WithdrawOfferOnOtherAction(watched, event);
  // The program list keeps Enter and Esc to itself: they choose and close it, not search or leave the menu.
  if (panels_->IsProgramList(watched) && event->type() == QEvent::KeyPress) {
    const int key = MenuKeyCode(static_cast<QKeyEvent*>(event)->key());
    if (key == kKeyEnter) lProgramas_Choose();
    if (key == kKeyEscape) panels_->HidePrograms();
    if (key == kKeyEnter || key == kKeyEscape) return true;
  }
  if (event->type() == QEvent::KeyPress && isVisible()) {
    // Key preview: the window sees the key once, before the focused control, and the key then goes on to it.
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    bool first_delivery = widget != nullptr && (widget == focus || (focus == nullptr && widget == this));
    if (first_delivery && widget->window() == this) {
      const auto* key = static_cast<QKeyEvent*>(event);
      Form_KeyDown(MenuKeyCode(key->key()), key->modifiers().testFlag(Qt::ShiftModifier) ? kShiftMask : 0);
    }
  }
  if (watched == txtDestino) {
    if (event->type() == QEvent::FocusIn) txtDestino_GotFocus();
    if (event->type() == QEvent::FocusOut) txtDestino_LostFocus();
    if (event->type() == QEvent::KeyPress) txtDestino_KeyDown();
  } else if (watched == lTitulos->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) lTitulos_MouseDown();
    // Only the left button selects; other buttons leave the list as it is.
    if (OtherButtonEvent(*event)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void QobMain::Form_KeyDown(int KeyCode, int Shift) {
  if (KeyCode == kKeyEscape && state_.HelpVisible == 0) ExitApli();
  if (KeyCode == kKeyEscape && state_.HelpVisible != 0) rtfAyuda1_DblClick();
  // A focused button zone takes Enter as its own press, as the destination box takes it as typing.
  auto* zone = qobject_cast<ZoneLabel*>(QApplication::focusWidget());
  const bool zone_takes_enter = zone != nullptr && zone->window() == this && zone->TakesEnter();
  if (KeyCode == kKeyEnter && state_.DestinoHasFocus == 0 && !zone_takes_enter) pbSQLExecute_Click();
  if (KeyCode == kKeyF1 && state_.HelpVisible == 0) ShowHelp();
  if (KeyCode == kKeyF2) {
    lTemas->show();
    lTemas->raise();
    lTemas->setFocus();
    lTemas->setCurrentRow(0);
  }
  if (KeyCode == kKeyF3) ShowContents();
  if (KeyCode == kKeyF4) RunSelectedTitle((Shift & kShiftMask) != 0);
}

void QobMain::mouseMoveEvent(QMouseEvent* event) {
  // Moves over a control that lets them through do not count as moves over the bare surface.
  if (childAt(event->position().toPoint()) == nullptr) Form_MouseMove();
  QWidget::mouseMoveEvent(event);
}

void QobMain::Form_MouseMove() {
  pbSQLExecute->setPixmap(picEjecucion->pixmap());
  picIndicadorInstalar->hide();
  picIndicadorSalir->hide();
}

void QobMain::lblSalir_MouseMove() {
  picIndicadorSalir->show();
}
void QobMain::lblInstalar_MouseMove() {
  picIndicadorInstalar->show();
}
void QobMain::pbSQLExecute_MouseMove() {
  pbSQLExecute->setPixmap(picEjecucionOver->pixmap());
}
void QobMain::pbSQLExecute_LostFocus() {
  pbSQLExecute->setPixmap(picEjecucion->pixmap());
}

void QobMain::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
  // The art fills the client area that the outer size leaves inside the frame it was drawn for. A window manager's
  // thinner frame (openbox's) leaves a few rows more below it, 3 at 96 dpi and 9 at 120: the art's ground goes on
  // there, its last row drawn out, rather than a strip of the window's white. Unframed, the window keeps its white
  // below the art.
  const QSizeF art = background_.deviceIndependentSize();
  if (frameGeometry().size() != size() && height() > art.height()) {
    painter.drawPixmap(QRectF(0, art.height(), art.width(), height() - art.height()), background_,
                       QRectF(0, background_.height() - 1, background_.width(), 1));
  }
}

// --- Message line -----------------------------------------------------------------------------------------------

void QobMain::ShowMessage(const QString& text) {
  message_line_->Show(text);
}

void QobMain::ArmMessageTimer() {
  message_line_->ArmTimer();
}

void QobMain::TimerMessages_Timer() {
  message_line_->Tick();
}

void QobMain::lblSalir_Click() {
  ShowMessage(Tr(kDoubleClickToLeave));
}
void QobMain::lblSalir_dblClick() {
  ExitApli();
}

void QobMain::txtDestino_GotFocus() {
  state_.DestinoHasFocus = -1;
}
void QobMain::txtDestino_LostFocus() {
  state_.DestinoHasFocus = 0;
}
void QobMain::txtDestino_KeyDown() {
  ShowMessage(Tr(kDestinationHint));
}

void QobMain::txtDestino_Change() {
  if (state_.HelpVisible != 0) HideHelp();
  panels_->HidePrograms();  // its programs are another folder's
}

// --- Systems, list and details ----------------------------------------------------------------------------------

void QobMain::SysLabels() {
  for (const SystemSwitch& s : SystemSwitches()) {
    ZoneLabel* system_label = SystemLabels[static_cast<std::size_t>(s.system)];
    bool on = state_.Flags.IsOn(s.system);
    QFont font = system_label->font();
    font.setBold(on);
    system_label->setFont(font);
    SetTextColour(system_label, on ? kGreen : kRed);
    system_label->SetChecked(on);
    system_label->adjustSize();
  }
}

// SysDOS_Click ... SysLinux_Click: switch one flag; the list waits for the next search.
void QobMain::SystemLabel_Click(OperatingSystem system) {
  state_.Flags.Toggle(system);
  SysLabels();
}

void QobMain::SelectAllRecords() {
  state_.Flags = start_flags_;
  SysLabels();
  std::string filter = BuildFilterCodes(state_.Flags);
  title_list_->Clear();
  // The listing lets pending events run between records. A yield costs about two microseconds even when nothing
  // is pending, more than the record's own work, so it is taken when a few milliseconds have passed since the last
  // one: input and painting are still handled as they come, without doubling a large listing's time.
  constexpr qint64 kYieldIntervalNs = 4'000'000;
  QElapsedTimer since_yield;
  auto yield = [&since_yield](std::int64_t record) {
    if (record == 0 || since_yield.nsecsElapsed() >= kYieldIntervalNs) {
      QCoreApplication::processEvents();
      since_yield.start();
    }
  };
  std::vector<std::int64_t> listed = ListSelectedRecords(store_, filter, yield);
  // The entries are sorted in one go once the pass is over, which keeps a large listing fast.
  title_list_->SetEntries(std::move(listed));
  SelectFirstTitle();
}

void QobMain::SelectFirstTitle() {
  if (title_list_->Count() == 0) return;
  lTitulos->selectionModel()->setCurrentIndex(title_list_->index(0), QItemSelectionModel::ClearAndSelect);
}

bool QobMain::SelectRecord(std::int64_t record) {
  const auto position_of = [this, record] {
    for (int position = 0; position < title_list_->Count(); ++position) {
      if (title_list_->RecordAt(position) == record) return position;
    }
    return -1;
  };
  int position = position_of();
  if (position < 0) {
    state_.Flags = AllSystemFlags();
    SysLabels();
    title_list_->SetEntries(ListSelectedRecords(store_, BuildFilterCodes(state_.Flags)));
    position = position_of();
  }
  if (position < 0) return false;
  const QModelIndex index = title_list_->index(position);
  lTitulos->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  lTitulos->scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

int QobMain::SelectedPosition() const {
  QModelIndexList selected = lTitulos->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void QobMain::lTitulos_Click() {
  message_line_->ClearResult();  // F4 would now run another title
  int position = SelectedPosition();
  if (position < 0) return;
  TitleDetails details = DetailsOf(store_, title_list_->RecordAt(position));
  lblArchivo->setText(FromCatalog(details.archivo));
  lblZipped->setText(FromCatalog(details.zipped));
  lblUnzipped->setText(FromCatalog(details.unzipped));
  for (ZoneLabel* size : {lblZipped, lblUnzipped}) FitLabelToText(*size, PlacedGeometry(*size));
  lblCarpeta->setText(FromCatalog(details.carpeta));
  lblSystem->setText(FromCatalog(details.system));
  descripcion_de_fichero->setPlainText(LabelLines(FromCatalog(details.description)));
  // Two writes, as the destination is first the whole file name and then cut at its dot; each is a change.
  std::int64_t record = title_list_->RecordAt(position);
  txtDestino->setText(QStringLiteral("C:\\") + FromCatalog(store_.Text(record, TextField::FileName)));
  txtDestino->setText(FromCatalog(details.destination));
}

void QobMain::lTitulos_MouseDown() {
  int position = SelectedPosition();
  if (position < 0) return;
  descripcion_de_fichero->setPlainText(
      FromCatalog(store_.Text(title_list_->RecordAt(position), TextField::Description)));
}

// --- Search ------------------------------------------------------------------------------------------------------

void QobMain::pbSQLExecute_Click() {
  QCoreApplication::processEvents();
  if (TrimBlanks(ToCatalog(txtBuscar->text())).empty()) txtBuscar->setText(QStringLiteral("*"));
  if (!state_.Flags.AnyOn()) {
    state_.Flags = AllSystemFlags();
    SysLabels();
  }
  std::string filter = BuildFilterCodes(state_.Flags);
  title_list_->Clear();
  message_line_->ClearResult();  // its title may not be listed again
  if (lTemas->currentRow() < 0 || lTemas->selectedItems().isEmpty()) lTemas->setCurrentRow(0);
  bool category_mode = !lTemas->isHidden();
  const std::string search_box_text = ToCatalog(txtBuscar->text());
  // The same text searched again while the offer stands: the search without accents.
  const bool without_accents = !category_mode && message_line_->Offer() == search_box_text;
  message_line_->WithdrawOffer();
  std::vector<std::int64_t> found;
  if (category_mode) {
    found = SearchByCategory(store_, filter, ToCatalog(lTemas->currentItem()->text()));
  } else if (without_accents) {
    found = SearchByTextFoldingAccents(store_, filter, search_box_text);
  } else {
    found = SearchByText(store_, filter, search_box_text);
  }
  title_list_->SetEntries(std::move(found));
  lblContador->setText(QString::fromStdString(FoundCountText(title_list_->Count())));
  lblContador->Announce(lblContador->text());
  ArmMessageTimer();
  if (without_accents) {
    ShowMessage(Tr(kAccentsIgnored).arg(SearchTextForMessage(search_box_text, Tr(kAccentsIgnored))));
  } else if (!category_mode && title_list_->Count() == 0) {
    // Counted only after an empty result, so a search that finds titles costs nothing more.
    if (std::int64_t count = CountByTextFoldingAccents(store_, filter, search_box_text); count > 0) {
      OfferSearchWithoutAccents(search_box_text, count);
    }
  }
  lTemas->setCurrentRow(0);
  lTemas->hide();
  lTitulos->raise();
  lTitulos->setFocus();
  SelectFirstTitle();
}

// The offer stays on the message line until it is taken up or another action withdraws it: it asks for a key, and
// at about ninety characters it takes longer to read than the message timer's three seconds.
void QobMain::OfferSearchWithoutAccents(const std::string& search_box_text, std::int64_t count) {
  const QString titles = count == 1 ? Tr(kOfferedTitle) : Tr(kOfferedTitles).arg(count);
  message_line_->ShowOffer(Tr(kNoTitleOffer).arg(SearchTextForMessage(search_box_text, Tr(kNoTitleOffer)), titles),
                           search_box_text);
}

void QobMain::WithdrawOfferOnOtherAction(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return;
  if (event->type() == QEvent::KeyPress) {
    // Enter takes the offer up (or, in the destination box, posts its own message); modifier keys alone do nothing.
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                          key == Qt::Key_AltGr || key == Qt::Key_Meta || key == Qt::Key_CapsLock;
    if (MenuKeyCode(key) != kKeyEnter && !modifier) message_line_->WithdrawOffer();
  } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    if (widget != pbSQLExecute) message_line_->WithdrawOffer();
  }
}

// The trimmed search text as a message shows it, shortened in the middle so that the message's line that holds it
// fits the message line.
QString QobMain::SearchTextForMessage(const std::string& search_box_text, const QString& message) const {
  return message_line_->FitIntoLine(FromCatalog(TrimBlanks(search_box_text)), message);
}

void QobMain::cmbTemas_Click() {
  txtBuscar->setText(cmbTemas->currentText());
}

// --- Help panel --------------------------------------------------------------------------------------------------

void QobMain::LoadHelp() {
  panels_->LoadHelp(services_.program_folder);
}

void QobMain::ShowHelp() {
  panels_->ShowHelp();
}

void QobMain::HideHelp() {
  panels_->HideHelp();
}

void QobMain::rtfAyuda1_DblClick() {
  HideHelp();
}

// --- Contents panel ----------------------------------------------------------------------------------------------

void QobMain::ShowContents() {
  int position = SelectedPosition();
  if (position < 0) {
    services_.beep();
    ShowMessage(Tr(kSelectATitle));
    return;
  }
  std::int64_t record = title_list_->RecordAt(position);
  const std::string zip_path =
      Windows1252ToUtf8(MakeZipPath(store_.Text(record, TextField::Folder), store_.Text(record, TextField::FileName)));
  // Found by the disc's one rule and read straight off the disc, a folder or an image, as the installer reads it.
  panels_->ShowContents(OpenArchiveOnDisc(*services_.disc, zip_path));
}

void QobMain::txtContenido_DblClick() {
  HideHelp();
}

// --- Installing and leaving --------------------------------------------------------------------------------------

void QobMain::lblInstalar_Click() {
  int position = SelectedPosition();
  frm_init_.ArmInstall();
  if (position < 0) {
    services_.beep();
    ShowMessage(Tr(kSelectATitle));
    return;
  }
  std::int64_t record = title_list_->RecordAt(position);
  ArmMessageTimer();
  frm_init_.AskInstallConfirmation(
      txtDestino->text().toStdString(),
      Windows1252ToUtf8(MakeZipPath(store_.Text(record, TextField::Folder), store_.Text(record, TextField::FileName))));
  hide();
}

void QobMain::ReportExtractorNotStarted(const LaunchOutcome& outcome) {
  services_.beep();
  ShowMessage(outcome.ArchiveNotOnDisc() ? Tr(kArchiveNotOnDisc) : Tr(kExtractorNotStarted));
}

void QobMain::ReportInstallRefused(const std::string& message) {
  Installer_Finished(QString::fromStdString(message), false);
}

void QobMain::InstallInProcess(const std::string& destino, const std::string& zip_path) {
  // Found by the disc's one rule and read straight off the disc: from an image, no mounting and no copy.
  Result<InstallJob> job = PlanInstall(*services_.disc, zip_path, destino, HomeFolder(), services_.current_folder);
  if (!job && job.error().kind == ErrorKind::kOutsideDisc) {
    services_.beep();
    ShowMessage(Tr(kArchiveNotOnDisc));
    return;
  }
  if (!job) {
    Installer_Finished(ErrorText(job.error()), false);
    return;
  }
  installer_->Enqueue(std::move(*job));
}

void QobMain::Installer_Progress(const QString& message) {
  message_line_->ShowProgress(message);
}

void QobMain::Installer_Finished(const QString& message, bool complete, const QString& destination) {
  message_line_->ShowResult(complete ? message + QChar(13) + Tr(kRunWithF4) : message, destination,
                            FolderAsShown(destination));
  if (!complete) services_.beep();
}

// --- Running an installed title ----------------------------------------------------------------------------------

// F4: the selected title's program, from the folder the destination box names, in DOSBox or Wine. Shift+F4 lists
// the folder's programs, the likeliest first, to choose another than the one F4 starts.
void QobMain::RunSelectedTitle(bool choose_again) {
  panels_->HidePrograms();
  const int position = SelectedPosition();
  if (position < 0) {
    services_.beep();
    ShowMessage(Tr(kSelectATitle));
    return;
  }
  const std::int64_t record = title_list_->RecordAt(position);
  // The folders no title may be installed into are no place to run one from either: DOSBox would take the whole
  // home folder for its C: drive, and a program there may write anywhere in it.
  Result<std::filesystem::path> folder =
      PlanDestination(*services_.disc, txtDestino->text().toStdString(), HomeFolder(), services_.current_folder);
  if (!folder) {
    services_.beep();
    ShowMessage(Tr(kCannotRunThere) + QChar(13) + ReasonText(folder.error()));
    return;
  }
  run_folder_ = *folder;
  run_system_code_ = Windows1252ToUtf8(store_.Text(record, TextField::SystemCode));
  run_readme_ = ReadTitleReadme(*services_.disc, store_, record);
  if (choose_again) {
    const std::vector<std::string> programs = ProgramsInFolder(run_folder_);
    if (!programs.empty()) {
      panels_->ShowPrograms(ChooseProgram(programs, run_system_code_, run_readme_).ranked,
                            Tr(kProgramListHeading).arg(txtDestino->text()));
      return;
    }
  }
  RunProgram(std::nullopt);
}

void QobMain::RunProgram(const std::optional<std::string>& program) {
  const RunPlan plan =
      PlanRun(run_folder_, run_system_code_, program, HostRunHost(), DiscDriveOf(*services_.disc), run_readme_);
  if (plan.problem == RunProblem::kChooseProgram) {
    panels_->ShowPrograms(plan.programs, Tr(kProgramListHeading).arg(txtDestino->text()));
    ShowMessage(QString::fromStdString(RunProblemMessage(plan)));
    return;
  }
  if (!plan.command) {
    services_.beep();
    ShowMessage(QString::fromStdString(RunProblemMessage(plan)));
    return;
  }
  const RunCommand& command = *plan.command;
  LaunchOutcome outcome;
  if (std::optional<Error> failed = PrepareRun(command)) {
    outcome.error = failed;
  } else {
    outcome = services_.launcher->LaunchProgram(command.argv, command.working_folder, command.environment);
  }
  if (!outcome.started) {
    std::cerr << "qobmenu: " << outcome.Message() << "\n";
    services_.beep();
    ShowMessage(QString::fromStdString(RunNotStartedMessage(command.runtime)));
    return;
  }
  ShowMessage(QString::fromStdString(RunningMessage(command)));
}

void QobMain::lProgramas_Choose() {
  const std::optional<std::string> program = panels_->ChosenProgram();
  panels_->HidePrograms();
  if (!program) return;
  // The person's choice for the title, started by the next F4 without asking.
  if (std::optional<Error> failed = RememberProgram(ProgramMemoryFile(), run_folder_, *program)) {
    std::cerr << "qobmenu: " << failed->Message() << "\n";
  }
  RunProgram(*program);
}

void QobMain::ExitApli() {
  if (state_.ExitInProgress != 0) return;
  state_.ExitInProgress = -1;
  // Leaving stops an installation in this process at once, its unfinished file removed; the credits show as usual,
  // and say so below their picture, where the person is looking.
  QString note;
  for (const std::string& name : installer_->Stop()) {
    std::cerr << "qobmenu: " << Translate(QOB_TEXT("QobMain", "instalación de %1 interrumpida al salir"), {name})
              << "\n";
    note = Tr(kInstallStoppedOnLeaving).arg(QString::fromStdString(name));
  }
  hide();
  frm_init_.ShowCredits(note);
  close();
}

// Ctrl-C, a closed session or a kill: the menu leaves as on Esc, so an installation stops cleanly.
void QobMain::TerminationSignal_Received() {
  leaving_on_signal_ = true;
  ExitApli();
}

void QobMain::Form_Unload() {
  ExitApli();
}

void QobMain::closeEvent(QCloseEvent* event) {
  // The close box and Alt+F4 leave as Esc does. The request itself is refused and the leaving hides and closes the
  // window: a visible window whose close is accepted would be taken for the last one closing (the credits are a
  // dialog of this window), and the program would end before the credits show.
  if (state_.ExitInProgress == 0) {
    event->ignore();
    Form_Unload();
    return;
  }
  event->accept();
}

void QobMain::ShowMainWindow() {
  // Half-built, the window stays out of sight: it appears when its load step ends, and never when the catalog
  // cannot be read.
  if (!loaded_) return;
  if (!placed_on_screen_ && screen() != nullptr) {
    move(screen()->availableGeometry().center() - rect().center());
    placed_on_screen_ = true;
  }
  show();
  raise();
  activateWindow();
}

void QobMain::HideMainWindow() {
  hide();
}
void QobMain::CloseMainWindow() {
  close();
}

}  // namespace qob
