#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>

#include "main_window/layout.h"
#include "menu_fixture.h"
#include "selection/search.h"
#include "selection/title_list.h"

namespace qob::testing {
namespace {

bool IsGreenBold(const QLabel* label) {
  return label->font().bold() && label->palette().color(QPalette::WindowText) == QColor(0, 255, 0);
}
bool IsRedRegular(const QLabel* label) {
  return !label->font().bold() && label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

using MainWindow = MenuTest;

TEST_F(MainWindow, StartsWithTheDefaultSystemsListedAndTheFirstTitleShown) {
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
  EXPECT_EQ(main_->size(), QSize(640, 480));
  EXPECT_EQ(main_->windowTitle(), "Menú CD QOB Shareware");
  EXPECT_EQ(QApplication::focusWidget(), OnMain<QPlainTextEdit>("descripcion_de_fichero"));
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
}

TEST_F(MainWindow, MessageLineEmptiesAfterItsTimer) {
  StartMenu();
  QTest::mouseClick(OnMain<QLabel>("lblSalir"), Qt::LeftButton);
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Haga doble clic para salir.");
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_EQ(OnMain<QTimer>("TimerMessages")->interval(), 3000);
  QTRY_COMPARE_WITH_TIMEOUT(OnMain<QLabel>("lblMessages")->text(), QString(), 5000);
  EXPECT_FALSE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_EQ(main_->State().ExitInProgress, 0);
}

TEST_F(MainWindow, PointerFeedbackReturnsToRestOnlyOverTheBareSurface) {
  StartMenu();
  QPoint bare(5, 300);  // on the swirl left of the title list
  ASSERT_EQ(main_->childAt(bare), nullptr);
  // The pointer moves through the display server, so each effect is waited for.
  QTest::mouseMove(OnMain<QLabel>("lblSalir"));
  QTRY_VERIFY(!OnMain<QLabel>("picIndicadorSalir")->isHidden());
  QTest::mouseMove(OnMain<QLabel>("lblInstalar"));
  QTRY_VERIFY(!OnMain<QLabel>("picIndicadorInstalar")->isHidden());
  EXPECT_FALSE(OnMain<QLabel>("picIndicadorSalir")->isHidden());
  QTest::mouseMove(OnMain<QLabel>("pbSQLExecute"));
  QTRY_COMPARE(OnMain<QLabel>("pbSQLExecute")->pixmap().cacheKey(),
               OnMain<QLabel>("picEjecucionOver")->pixmap().cacheKey());
  EXPECT_FALSE(OnMain<QLabel>("picIndicadorSalir")->isHidden());
  QTest::mouseMove(main_.get(), bare);
  QTRY_VERIFY(OnMain<QLabel>("picIndicadorSalir")->isHidden());
  EXPECT_TRUE(OnMain<QLabel>("picIndicadorInstalar")->isHidden());
  EXPECT_EQ(OnMain<QLabel>("pbSQLExecute")->pixmap().cacheKey(), OnMain<QLabel>("picEjecucion")->pixmap().cacheKey());
}

TEST_F(MainWindow, WindowSizeFollowsTheClampedScreenFactor) {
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
    EXPECT_EQ(main_->frameGeometry().size(), c.pixels);
    // The status screen takes the screen's own factors, unclamped: always 640 x 480 screen pixels.
    EXPECT_NEAR(frm_init_->OuterWidthTwips(), 640 * c.factor, c.factor);
    EXPECT_EQ(frm_init_->size(), QSize(640, 480));
    TearDown();
  }
}

TEST_F(MainWindow, StatusMessageIsCentredOnTheOuterSize) {
  StartMenu();
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);  // a message of two lines
  auto* label = OnStatus<QLabel>("Label1");
  EXPECT_TRUE(label->text().contains('\n'));
  EXPECT_EQ(label->pos(), QPoint(qRound((640 - label->width()) / 2.0), qRound((480 - label->height()) / 2.0)));
}

TEST_F(MainWindow, MissingCatalogStopsTheStartWithItsReason) {
  std::filesystem::path empty = std::filesystem::temp_directory_path() / "qob-no-catalog";
  std::filesystem::create_directories(empty);
  StartMenuOn(empty);
  ASSERT_TRUE(failure_.has_value());
  EXPECT_EQ(failure_->message, QString::fromStdString("No se puede leer el fichero ficheros.txt de la carpeta\n" +
                                                      empty.string() + "\n" + std::generic_category().message(ENOENT)));
  EXPECT_FALSE(main_->isVisible());
  std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace qob::testing
