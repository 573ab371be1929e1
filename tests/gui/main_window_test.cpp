#include <QComboBox>
#include <QFontInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>

#include "main_window/layout.h"
#include "menu_fixture.h"
#include "selection/search.h"
#include "selection/title_list.h"
#include "status_screen/text.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

bool IsGreenBold(const QLabel* label) {
  return label->font().bold() && label->palette().color(QPalette::WindowText) == QColor(0, 255, 0);
}
bool IsRedRegular(const QLabel* label) {
  return !label->font().bold() && label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

using MainWindow = MenuTest;
// Suites whose names begin with "Sized" run once more under a window manager (tests/gui/CMakeLists.txt); those of
// SizedAtAnyDpi also on a screen of 120 dots per inch.
using SizedMainWindow = MenuTest;
using SizedAtAnyDpi = MenuTest;

// The value of an X property of a window as xprop prints it, the part after "= ".
QString WindowProperty(const QWidget& window, const char* property) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(window.winId()), property});
  EXPECT_TRUE(xprop.waitForFinished(5000));
  QString output = QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
  qsizetype equals = output.indexOf(" = ");
  return equals < 0 ? QString() : output.mid(equals + 3);
}

// The window's outer size, border and title bar included. Without a window manager the client area is the whole
// window; with one, the window manager frames the window a moment after it is shown and announces the frame.
QSize OuterSize(const QWidget& window) {
  if (!FramedByAWindowManager()) return window.frameGeometry().size();
  QStringList edges = WindowProperty(window, "_NET_FRAME_EXTENTS").split(", ");  // left, right, top, bottom
  if (edges.size() != 4) return {};
  return window.size() + QSize(edges[0].toInt() + edges[1].toInt(), edges[2].toInt() + edges[3].toInt());
}

void ExpectOuterSize(const QWidget& window, QSize outer) {
  QOB_EXPECT_EVENTUALLY_EQ(OuterSize(window), outer, 5000);
  if (FramedByAWindowManager()) {
    EXPECT_LT(window.height(), outer.height()) << "no title bar on " << window.objectName().toStdString();
  } else {
    EXPECT_EQ(window.size(), outer);
  }
}

TEST_F(SizedMainWindow, StartsWithTheDefaultSystemsListedAndTheFirstTitleShown) {
  StartMenu();
  ASSERT_FALSE(failure_.has_value());
  for (const SystemSwitch& s : SystemSwitches()) {
    SCOPED_TRACE(s.label_name);
    const auto* label = OnMain<QLabel>(s.label_name);
    EXPECT_EQ(label->text(), QString::fromUtf8(s.caption));
    EXPECT_TRUE(s.on_by_default ? IsGreenBold(label) : IsRedRegular(label));
  }
  QStringList titles = ListedTitles();
  ASSERT_EQ(titles.size(), 22);  // codes 4, 5, 45 and the empty code of the sample disc
  EXPECT_EQ(titles.first(), "Agenda Mañana 3.2");
  EXPECT_EQ(titles[1], "Álbum de fotos 1.0");
  EXPECT_TRUE(titles.contains("Catálogo del CD-ROM "));
  EXPECT_FALSE(titles.contains("Ajedrez Toledo 2.0"));

  EXPECT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
  EXPECT_EQ(OnMain<QLabel>("lblArchivo")->text(), "AGENDA.ZIP");
  EXPECT_EQ(OnMain<QLabel>("lblSystem")->text(), "Windows 95");
  EXPECT_EQ(OnMain<QLabel>("lblCarpeta")->text(), "\\UTIL\\WIN95");
  EXPECT_EQ(OnMain<QLineEdit>("txtDestino")->text(), "C:\\AGENDA");
  EXPECT_TRUE(OnMain<QPlainTextEdit>("descripcion_de_fichero")
                  ->toPlainText()
                  .startsWith("Agenda Mañana 3.2\nCitas, contactos y alarmas en una sola ventana\n\n"));

  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "");
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "");
  EXPECT_FALSE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_TRUE(OnMain<QLabel>("picIndicadorInstalar")->isHidden());
  EXPECT_TRUE(OnMain<QLabel>("picIndicadorSalir")->isHidden());
  EXPECT_TRUE(OnMain<QListWidget>("lTemas")->isHidden());
  EXPECT_TRUE(OnStatus<QLabel>("imgWelcome")->isHidden());
  EXPECT_FALSE(frm_init_->isEnabled());
  EXPECT_EQ(beeps_, 1);
  ExpectOuterSize(*main_, QSize(640, 480));
  EXPECT_EQ(main_->windowTitle(), "Menú CD QOB Shareware");
  EXPECT_EQ(QApplication::focusWidget(), OnMain<QPlainTextEdit>("descripcion_de_fichero"));
}

// The control of the main window that holds the focus widget (a list's viewport, a combo box's field).
QWidget* FocusedControl(QWidget& window) {
  QWidget* control = QApplication::focusWidget();
  while (control != nullptr && control->parentWidget() != &window) control = control->parentWidget();
  return control;
}

TEST_F(MainWindow, TheFocusIsSeenWhereverTabTakesIt) {
  StartMenu();
  auto* category_box = OnMain<QComboBox>("cmbTemas");
  const QRect category_place = category_box->geometry();
  ASSERT_FALSE(main_->rect().contains(category_place));  // below the designed screen while it has no focus

  // Once round the focus order, from the description box that has the focus at start-up back to it.
  QStringList visited;
  QWidget* control = FocusedControl(*main_);
  do {
    ASSERT_NE(control, nullptr);
    SCOPED_TRACE(control->objectName().toStdString());
    visited << control->objectName();
    EXPECT_TRUE(main_->rect().contains(control->geometry()));
    EXPECT_TRUE(FramedOnScreen(*main_, *control));
    Press(Qt::Key_Tab);
    // The frame goes with the focus.
    if (FocusedControl(*main_) != control) {
      EXPECT_FALSE(FramedOnScreen(*main_, *control));
    }
    control = FocusedControl(*main_);
  } while (control != OnMain("descripcion_de_fichero") && visited.size() < 40);
  EXPECT_EQ(visited.first(), "descripcion_de_fichero");
  for (const char* name : {"txtBuscar", "txtDestino", "cmbTemas", "lTitulos", "lblInstalar", "SysDOS"}) {
    EXPECT_TRUE(visited.contains(name)) << name;
  }
  // Once the focus has gone on, the category box is back in its place.
  EXPECT_EQ(category_box->geometry(), category_place);
}

TEST_F(MainWindow, ControlsLieWhereTheLayoutPlacesThem) {
  StartMenu();
  for (const ControlPlacement& p : kMainWindowLayout) {
    SCOPED_TRACE(std::string(p.name));
    auto* control = main_->findChild<QWidget*>(QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size())));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->pos(), QPoint(qRound(p.left / 15.0), qRound(p.top / 15.0)));
  }
  for (const ControlStyle& style : kMainWindowStyle) {
    EXPECT_NE(OnMain(std::string(style.name).c_str()), nullptr) << "styled but not on the window";
  }
  // Every control tabled with a regular font is drawn regular, whatever the window's own bold font.
  for (const ControlStyle& style : kMainWindowStyle) {
    // The system switches turn bold when on (their own test).
    if (style.font == StyleFont::Window || style.name.starts_with("Sys")) continue;
    SCOPED_TRACE(std::string(style.name));
    QFont font = OnMain(std::string(style.name).c_str())->font();
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(QFontInfo(font).bold());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), style.points);
  }
  EXPECT_EQ(OnMain<QLabel>("lblContador")->font().families().value(0), "Small Fonts");
  EXPECT_EQ(OnMain<QListView>("lTitulos")->size(), QSize(233, 258));
  EXPECT_EQ(OnMain<QLabel>("pbSQLExecute")->size(), QSize(30, 30));  // the 28-pixel picture in its border
  EXPECT_EQ(OnMain<QComboBox>("cmbTemas")->count(), 47);
  EXPECT_EQ(OnMain<QComboBox>("cmbTemas")->currentText(), "Categorías");
  EXPECT_EQ(OnMain<QListWidget>("lTemas")->count(), 25);
  EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->toolTip(), "Escriba la cadena de texto a buscar");
  EXPECT_EQ(OnMain<QLabel>("lblAyuda")->toolTip(), "Pulse para ver ayuda adicional");
}

TEST_F(MainWindow, SystemLabelClicksRepaintAndTheNextSearchUsesThem) {
  StartMenu();
  QStringList before = ListedTitles();
  ZoneLabel* dos = OnMain<ZoneLabel>("SysDOS");
  QTest::mouseClick(dos, Qt::LeftButton);
  EXPECT_TRUE(IsGreenBold(dos));
  EXPECT_EQ(main_->State().Flags.flags[0], -1);
  EXPECT_EQ(ListedTitles(), before);
  QTest::mouseClick(dos, Qt::LeftButton);
  EXPECT_TRUE(IsRedRegular(dos));
  EXPECT_EQ(main_->State().Flags, DefaultSystemFlags());

  QTest::mouseClick(dos, Qt::LeftButton);
  Press(Qt::Key_Return);  // the description box has the focus: Enter searches
  EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->text(), "*");
  QStringList after = ListedTitles();
  EXPECT_EQ(after.size(), 40);
  EXPECT_TRUE(after.contains("Ajedrez Toledo 2.0"));
  EXPECT_TRUE(after.contains("Manual básico del PC "));
  EXPECT_TRUE(after.contains("Demos de la escena 1998"));
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "se encontraron  40 registros");
  EXPECT_EQ(QApplication::focusWidget(), OnMain<QListView>("lTitulos"));
  EXPECT_EQ(SelectedTitle(), after.first());
}

TEST_F(MainWindow, AllSystemsOffMeansAllSystemsOnAtTheSearch) {
  StartMenu();
  QTest::mouseClick(OnMain<ZoneLabel>("SysWin95"), Qt::LeftButton);
  QTest::mouseClick(OnMain<ZoneLabel>("SysWin98"), Qt::LeftButton);
  QTest::mouseClick(OnMain<QLabel>("pbSQLExecute"), Qt::LeftButton);
  EXPECT_EQ(main_->State().Flags, AllSystemFlags());
  for (const SystemSwitch& s : SystemSwitches()) EXPECT_TRUE(IsGreenBold(OnMain<QLabel>(s.label_name))) << s.label_name;
  EXPECT_EQ(ListedTitles().size(), 57);  // all but the three "46" titles: 4 and 6 are not adjacent in 012345678
}

TEST_F(MainWindow, EnterSearchesEverywhereButInTheDestinationBox) {
  StartMenu();
  QTest::mouseClick(OnMain<QLineEdit>("txtDestino"), Qt::LeftButton);
  EXPECT_EQ(main_->State().DestinoHasFocus, -1);
  Press(Qt::Key_Return);
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "");
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Utilice una carpeta existente o acepte\nla carpeta propuesta.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());

  QTest::mouseClick(OnMain<QLineEdit>("txtBuscar"), Qt::LeftButton);
  EXPECT_EQ(main_->State().DestinoHasFocus, 0);
  Type("IMAGEN");
  Press(Qt::Key_Return, Qt::ShiftModifier);                     // modifiers are ignored
  EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->text(), "IMAGEN");  // the key still reached the box, which keeps its text
  // Found in a description; "Visor de imágenes Lince" is not, as the accent counts.
  EXPECT_EQ(ListedTitles(), QStringList{"Rompecabezas Mosaico 1.2"});
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "se encontraron  1 registros");
}

TEST_F(MainWindow, F2SearchesByTheChosenCategoryAndThenHidesTheList) {
  StartMenu();
  Press(Qt::Key_F2);
  ASSERT_FALSE(OnMain<QListWidget>("lTemas")->isHidden());
  EXPECT_EQ(QApplication::focusWidget(), OnMain<QListWidget>("lTemas"));
  EXPECT_EQ(OnMain<QListWidget>("lTemas")->currentRow(), 0);
  for (int i = 0; i < 12; ++i) Press(Qt::Key_Down);
  ASSERT_EQ(OnMain<QListWidget>("lTemas")->currentItem()->text(), "GRAFICOS");
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), (QStringList{"Álbum de fotos 1.0", "Fondos de escritorio "}));
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "se encontraron  2 registros");
  EXPECT_TRUE(OnMain<QListWidget>("lTemas")->isHidden());
  EXPECT_EQ(OnMain<QListWidget>("lTemas")->currentRow(), 0);
  EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->text(), "*");  // the blank rule still applies

  Press(Qt::Key_Return);  // without F2 the next search is a text search again
  EXPECT_EQ(ListedTitles().size(), 22);
}

TEST_F(MainWindow, TheCategoryListFitsItsLongestEntryWithoutAScrollBar) {
  StartMenu();
  Press(Qt::Key_F2);
  auto* list = OnMain<QListWidget>("lTemas");
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
  int longest = 0;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->text().size() > list->item(longest)->text().size()) longest = row;
  }
  ASSERT_EQ(list->item(longest)->text(), "IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD");
  // The entry is drawn within the list, and the rows that fit the list's height are all in view.
  EXPECT_LE(list->visualItemRect(list->item(longest)).right(), list->viewport()->rect().right());
  int row_height = list->visualItemRect(list->item(0)).height();
  EXPECT_EQ(list->viewport()->height(), list->height());
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(list->height() / row_height - 1))));

  // Its full text is still the category searched for.
  for (int i = 0; i < longest; ++i) Press(Qt::Key_Down);
  Press(Qt::Key_Return);
  std::vector<std::int64_t> expected =
      SearchByCategory(main_->Store(), BuildFilterCodes(DefaultSystemFlags()),
                       ToCatalog(QStringLiteral("IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD")));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ListedTitles().size(), static_cast<qsizetype>(expected.size()));
}

TEST_F(MainWindow, ChoosingACategoryInTheComboBoxCopiesItWithoutSearching) {
  StartMenu();
  OnMain<QComboBox>("cmbTemas")->setFocus();
  Press(Qt::Key_Down);
  EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->text(), "* TODOS");
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "");
  EXPECT_TRUE(OnMain<QListWidget>("lTemas")->isHidden());
  QString details = OnMain<QPlainTextEdit>("descripcion_de_fichero")->toPlainText();

  Press(Qt::Key_Return);  // "* TODOS" is an ordinary search text
  EXPECT_TRUE(ListedTitles().isEmpty());
  EXPECT_EQ(main_->SelectedPosition(), -1);
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "se encontraron  0 registros");
  EXPECT_EQ(OnMain<QPlainTextEdit>("descripcion_de_fichero")->toPlainText(), details);
}

TEST_F(MainWindow, SelectingATitleShowsItsDetailsAndAPressShowsTheBareDescription) {
  StartMenu();
  QTest::mouseClick(OnMain<QLineEdit>("txtDestino"), Qt::LeftButton);
  Type("MIO");
  int fotos = static_cast<int>(ListedTitles().indexOf("Álbum de fotos 1.0"));
  Select(fotos);
  EXPECT_EQ(OnMain<QLabel>("lblArchivo")->text(), "FOTOS.ZIP");
  EXPECT_EQ(OnMain<QLabel>("lblSystem")->text(), " 45!");
  EXPECT_EQ(OnMain<QLineEdit>("txtDestino")->text(), "C:\\FOTOS");  // the proposal replaces what was typed

  QRect row = OnMain<QListView>("lTitulos")->visualRect(main_->TitleList().index(fotos));
  QTest::mousePress(OnMain<QListView>("lTitulos")->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
  QTest::mouseRelease(OnMain<QListView>("lTitulos")->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
  QString bare = OnMain<QPlainTextEdit>("descripcion_de_fichero")->toPlainText();
  EXPECT_FALSE(bare.startsWith("Álbum de fotos"));
  EXPECT_FALSE(bare.isEmpty());
  EXPECT_EQ(OnMain<QLabel>("lblArchivo")->text(), "FOTOS.ZIP");

  // A press of another button on another entry changes neither the selection nor the details: it shows the bare
  // description of the selected title.
  OnMain<QLineEdit>("txtDestino")->setText("C:\\MIO");
  OnMain<QPlainTextEdit>("descripcion_de_fichero")->clear();
  QRect other = OnMain<QListView>("lTitulos")->visualRect(main_->TitleList().index(fotos + 1));
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    SCOPED_TRACE(button);
    QTest::mousePress(OnMain<QListView>("lTitulos")->viewport(), button, Qt::NoModifier, other.center());
    QTest::mouseRelease(OnMain<QListView>("lTitulos")->viewport(), button, Qt::NoModifier, other.center());
    QTest::mouseDClick(OnMain<QListView>("lTitulos")->viewport(), button, Qt::NoModifier, other.center());
    EXPECT_EQ(SelectedTitle(), "Álbum de fotos 1.0");
    EXPECT_EQ(OnMain<QLabel>("lblArchivo")->text(), "FOTOS.ZIP");
    EXPECT_EQ(OnMain<QLineEdit>("txtDestino")->text(), "C:\\MIO");
    EXPECT_EQ(OnMain<QPlainTextEdit>("descripcion_de_fichero")->toPlainText(), bare);
  }
}

TEST_F(MainWindow, TheListKeepsOneEntrySelected) {
  StartMenu();
  QTest::mouseClick(OnMain<QLineEdit>("txtBuscar"), Qt::LeftButton);
  Type("para");
  Press(Qt::Key_Return);
  ASSERT_GE(ListedTitles().size(), 3);
  Select(2);
  QString chosen = SelectedTitle();
  ASSERT_EQ(chosen, ListedTitles()[2]);
  auto* list = OnMain<QListView>("lTitulos");
  QRect last = list->visualRect(main_->TitleList().index(main_->TitleList().Count() - 1));
  QPoint blank(last.center().x(), list->viewport()->height() - 3);
  ASSERT_FALSE(list->indexAt(blank).isValid()) << "the listing fills the list";
  QRect selected = list->visualRect(main_->TitleList().index(2));

  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, blank);
  EXPECT_EQ(SelectedTitle(), chosen);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, selected.center());
  EXPECT_EQ(SelectedTitle(), chosen);
  list->setFocus();
  Press(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(SelectedTitle(), chosen);

  // So the install zone goes ahead with the title the details show.
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_TRUE(frm_init_->isVisible());
  EXPECT_FALSE(frm_init_->PendingZipPath().empty());
}

TEST_F(MainWindow, MessageLineEmptiesAfterItsTimer) {
  StartMenu();
  QTest::mouseClick(OnMain<QLabel>("lblSalir"), Qt::LeftButton);
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Haga doble clic para salir.");
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_EQ(OnMain<QTimer>("TimerMessages")->interval(), 3000);
  QOB_EXPECT_EVENTUALLY_EQ(OnMain<QLabel>("lblMessages")->text(), QString(), 5000);
  EXPECT_FALSE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_EQ(main_->State().ExitInProgress, 0);
}

TEST_F(MainWindow, PointerFeedbackReturnsToRestOnlyOverTheBareSurface) {
  StartMenu();
  QPoint bare(5, 300);  // on the swirl left of the title list
  ASSERT_EQ(main_->childAt(bare), nullptr);
  // The pointer moves through the display server, so each effect is waited for.
  QTest::mouseMove(OnMain<QLabel>("lblSalir"));
  QOB_EXPECT_EVENTUALLY(!OnMain<QLabel>("picIndicadorSalir")->isHidden(), 5000);
  QTest::mouseMove(OnMain<QLabel>("lblInstalar"));
  QOB_EXPECT_EVENTUALLY(!OnMain<QLabel>("picIndicadorInstalar")->isHidden(), 5000);
  EXPECT_FALSE(OnMain<QLabel>("picIndicadorSalir")->isHidden());
  QTest::mouseMove(OnMain<QLabel>("pbSQLExecute"));
  QOB_EXPECT_EVENTUALLY_EQ(OnMain<QLabel>("pbSQLExecute")->pixmap().cacheKey(),
                           OnMain<QLabel>("picEjecucionOver")->pixmap().cacheKey(), 5000);
  EXPECT_FALSE(OnMain<QLabel>("picIndicadorSalir")->isHidden());
  QTest::mouseMove(main_.get(), bare);
  QOB_EXPECT_EVENTUALLY(OnMain<QLabel>("picIndicadorSalir")->isHidden(), 5000);
  EXPECT_TRUE(OnMain<QLabel>("picIndicadorInstalar")->isHidden());
  EXPECT_EQ(OnMain<QLabel>("pbSQLExecute")->pixmap().cacheKey(), OnMain<QLabel>("picEjecucion")->pixmap().cacheKey());
}

TEST_F(SizedMainWindow, WindowSizeFollowsTheClampedScreenFactor) {
  struct Case {
    double factor;
    int twips_per_pixel;
    QSize pixels;
  };
  const Case cases[] = {{12, 15, {800, 600}}, {15, 15, {640, 480}}, {16, 16, {640, 480}},
                        {20, 20, {640, 480}}, {21, 15, {457, 343}}, {14.6, 15, {658, 493}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    StartMenu(c.factor, c.factor);
    EXPECT_EQ(main_->State().TwipsPerPixel, c.twips_per_pixel);
    // The outer size, whether a window manager frames the window or not.
    ExpectOuterSize(*main_, c.pixels);
    // The status screen takes the screen's own factors, unclamped: always 640 x 480 screen pixels.
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_init_.get()));
    ExpectOuterSize(*frm_init_, QSize(640, 480));
    EXPECT_NEAR(frm_init_->OuterWidthTwips(), 640 * c.factor, c.factor);
    TearDown();
  }
}

TEST_F(SizedMainWindow, TheStatusScreenCanBeNeitherMovedNorResized) {
  StartMenu();
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_init_.get()));
  // What the window asks of the window manager: the Motif hints' functions (flags, functions, decorations, ...).
  QStringList hints = WindowProperty(*frm_init_, "_MOTIF_WM_HINTS").split(", ");
  ASSERT_EQ(hints.size(), 5) << hints.join(", ").toStdString();
  unsigned flags = hints[0].toUInt(nullptr, 16);
  unsigned functions = hints[1].toUInt(nullptr, 16);
  constexpr unsigned kHintsFunctions = 1, kFunctionAll = 1, kResize = 2, kMove = 4, kClose = 32;
  EXPECT_EQ(flags & kHintsFunctions, kHintsFunctions);
  EXPECT_EQ(functions & (kFunctionAll | kResize | kMove), 0u) << hints[1].toStdString();
  EXPECT_EQ(functions & kClose, kClose);
  if (FramedByAWindowManager()) {
    // What the window manager then offers the person.
    QOB_EXPECT_EVENTUALLY(WindowProperty(*frm_init_, "_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_CLOSE"), 5000);
    QString actions = WindowProperty(*frm_init_, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MOVE")) << actions.toStdString();
    EXPECT_FALSE(actions.contains("_NET_WM_ACTION_RESIZE")) << actions.toStdString();
  }
}

TEST_F(SizedMainWindow, TheConfirmationCannotBeIconifiedAwayNorTheMainWindowMaximised) {
  StartMenu();
  // Motif hints: functions (all, whose bit inverts the rest; maximise) and decorations (minimise and maximise
  // buttons) the window asks of the window manager.
  constexpr unsigned kFunctionAll = 1, kFunctionMaximize = 16, kMinimizeButton = 32, kMaximizeButton = 64;
  const auto hints = [](const QWidget& window) {
    QStringList fields = WindowProperty(window, "_MOTIF_WM_HINTS").split(", ");
    if (fields.size() != 5) return std::pair(0xFFFFFFFFu, 0xFFFFFFFFu);
    return std::pair(fields[1].toUInt(nullptr, 16), fields[2].toUInt(nullptr, 16));
  };
  const auto [main_functions, main_decorations] = hints(*main_);
  EXPECT_EQ(main_functions & (kFunctionAll | kFunctionMaximize), 0u) << main_functions;
  EXPECT_EQ(main_decorations & kMaximizeButton, 0u) << main_decorations;
  EXPECT_EQ(main_decorations & kMinimizeButton, kMinimizeButton) << main_decorations;

  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_init_.get()));
  EXPECT_EQ(hints(*frm_init_).second & (kMinimizeButton | kMaximizeButton), 0u);
  if (FramedByAWindowManager()) {
    for (const QWidget* window :
         {static_cast<const QWidget*>(main_.get()), static_cast<const QWidget*>(frm_init_.get())}) {
      QOB_EXPECT_EVENTUALLY(WindowProperty(*window, "_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_CLOSE"), 5000);
      QString actions = WindowProperty(*window, "_NET_WM_ALLOWED_ACTIONS");
      EXPECT_FALSE(actions.contains("_NET_WM_ACTION_MAXIMIZE")) << actions.toStdString();
    }
  }
  // Iconified all the same (openbox still offers it in its window menu, or a pager): with the main window hidden
  // behind it, nothing would be left on the screen, so it comes back.
  frm_init_->showMinimized();
  QOB_EXPECT_EVENTUALLY(!frm_init_->isMinimized() && frm_init_->isVisible(), 5000);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(frm_init_.get()));
}

TEST_F(SizedAtAnyDpi, BothWindowsFollowTheHostScreenScale) {
  // The GUI tests run this once more with QT_FONT_DPI=120, a screen of 12 twips per pixel.
  double dots_per_inch = qEnvironmentVariableIsSet("QT_FONT_DPI") ? qEnvironmentVariableIntValue("QT_FONT_DPI") : 96;
  Services host = HostServices();
  double factor = host.twips_per_pixel_x();
  ASSERT_DOUBLE_EQ(factor, 1440 / dots_per_inch);
  ASSERT_DOUBLE_EQ(host.twips_per_pixel_y(), factor);
  StartMenu(factor, factor);
  // Sizes as the screen counts them, whatever Qt's own scaling of device-independent pixels.
  qreal ratio = main_->devicePixelRatioF();
  auto screen_pixels = [ratio](QSize size) {
    return QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
  };
  // The main window by the clamped factor (15 at a screen factor of 12: 9600 x 7200 twips).
  double clamped = ClampedTwipsPerPixel(factor);
  QSize main_pixels(qRound(640 * clamped / factor), qRound(480 * clamped / factor));
  QOB_EXPECT_EVENTUALLY_EQ(screen_pixels(OuterSize(*main_)), main_pixels, 5000);
  // The help panel 25 screen pixels narrower and 100 lower than the outer window (at 12: 9300 x 6000 twips).
  Press(Qt::Key_F1);
  EXPECT_EQ(screen_pixels(OnMain("rtfAyuda1")->size()), main_pixels - QSize(25, 100));
  Press(Qt::Key_Escape);
  // The status screen is 640 x 480 screen pixels, its pictures drawn at their own size.
  OnStatus("imgWelcome")->show();
  frm_init_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_init_.get()));
  QOB_EXPECT_EVENTUALLY_EQ(screen_pixels(OuterSize(*frm_init_)), QSize(640, 480), 5000);
  for (const char* picture : {"imgWelcome", "imgCredits"}) {
    SCOPED_TRACE(picture);
    QPixmap shown = OnStatus<QLabel>(picture)->pixmap();
    EXPECT_EQ(shown.size(), picture == std::string("imgWelcome") ? QSize(640, 480) : QSize(640, 456));
    EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), ratio);
  }
}

TEST_F(SizedMainWindow, StatusMessageIsCentredOnTheOuterSize) {
  StartMenu();
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);  // a message of two lines
  auto* label = OnStatus<QLabel>("Label1");
  EXPECT_TRUE(label->text().contains('\n'));
  EXPECT_EQ(label->pos(), QPoint(qRound((640 - label->width()) / 2.0), qRound((480 - label->height()) / 2.0)));
}

TEST_F(MainWindow, MissingCatalogStopsTheStartWithItsReason) {
  TempFolder scratch;
  const std::filesystem::path empty = scratch.path();
  StartMenuOn(empty);
  ASSERT_TRUE(failure_.has_value());
  // The reason in the menu's language, not the system's English words.
  EXPECT_EQ(failure_->message, QString::fromStdString("No se puede leer el fichero ficheros.txt de la carpeta\n" +
                                                      empty.string() + "\nno existe"));
  EXPECT_FALSE(main_->isVisible());
}

}  // namespace
}  // namespace qob::testing
