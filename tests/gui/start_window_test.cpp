// The start window on the real display: the shelf searched as the person types, a title opened in the menu, the
// menu's end bringing the window back, a disc image opened through the file dialog, and qobmenu itself showing the
// window when it has no disc.
#include "start_window/start_window.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "main_window/menu_session.h"
#include "menu_fixture.h"
#include "selection/system_filter.h"
#include "shelf/shelf.h"
#include "tests/support/disc_images.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/selection/catalog_lines.h"
#include "text/windows1252.h"

namespace qob::testing {
namespace {

namespace fs = std::filesystem;

fs::path SampleMenuFolder() {
  return fs::path(QOB_SOURCE_DIR) / "sample-disc" / "MENU";
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A disc folder holding the sample disc's catalog, with one text of it replaced (Windows-1252 on both sides).
fs::path MakeDiscFolder(const fs::path& folder, const std::string& from = {}, const std::string& to = {}) {
  std::string catalog = ReadBytes(SampleMenuFolder() / "ficheros.txt");
  if (!from.empty()) {
    const std::size_t at = catalog.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) catalog.replace(at, from.size(), to);
  }
  WriteFile(folder / "MENU" / "ficheros.txt", catalog);
  return folder;
}

QString Cell(const QTreeWidget& tree, int row, int column) {
  return tree.topLevelItem(row)->text(column);
}

QWidget* VisibleFileDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QFileDialog*>(widget) != nullptr && widget->isVisible()) return widget;
  }
  return nullptr;
}

class StartWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // Disc B is disc A with its diary renamed and of another version: the two discs' hits can be told apart.
    disc_a_ = MakeDiscFolder(temp_ / "discos" / "disco-a");
    disc_b_ = MakeDiscFolder(temp_ / "discos" / "disco-b",
                             "\"Agenda Ma\xf1"
                             "ana\";\"3.2\"",
                             "\"Agenda Ma\xf1"
                             "ana Plus\";\"4.0\"");
    settings_.shelf_file = temp_ / "datos" / "shelf.sqlite";
    settings_.recent_file = temp_ / "config" / "recent";
    settings_.media_folders = {temp_ / "media"};
    Services services;
    services.twips_per_pixel_x = [] { return 15.0; };
    services.twips_per_pixel_y = [] { return 15.0; };
    services.beep = [] {};
    services.program_folder = fs::path(QOB_BINARY_DIR);
    services.launcher = std::make_shared<RecordingLauncher>();
    services.credits_pause_ms = 50;
    session_ = std::make_unique<MenuSession>(services);
  }

  void TearDown() override {
    window_.reset();
    session_.reset();
    QCoreApplication::processEvents();
  }

  void AddToShelf(const std::vector<fs::path>& discs) {
    Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(settings_.shelf_file);
    ASSERT_TRUE(shelf.ok()) << shelf.error().reason;
    for (const fs::path& disc : discs) ASSERT_TRUE((*shelf)->AddDisc(disc).ok()) << disc;
  }

  void ShowWindow() {
    window_ = std::make_unique<StartWindow>(
        settings_, [this](const std::string& disc, std::optional<std::int64_t> record, std::function<void()> on_end) {
          return session_->Open(disc, record, std::move(on_end));
        });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // Keys as a person types them, to whatever has the keyboard focus.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }
  static void Type(const QString& text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, text);
  }

  QString MenuSelectedTitle() const {
    QobMain* menu = session_->Menu();
    if (menu == nullptr || menu->SelectedPosition() < 0) return {};
    return menu->TitleList().data(menu->TitleList().index(menu->SelectedPosition())).toString();
  }

  TempFolder temp_;
  fs::path disc_a_, disc_b_;
  StartWindowSettings settings_;
  std::unique_ptr<MenuSession> session_;
  std::unique_ptr<StartWindow> window_;
};

TEST_F(StartWindowTest, TypingListsTheTitlesOfEveryDiscOnTheShelf) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  auto* results = Find<QTreeWidget>(*window_, "results");
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(*window_, "search"));
  const QString system = QString::fromStdString(Windows1252ToUtf8(SystemNameForCode("4")));
  struct Case {
    const char* typed;
    std::vector<std::vector<QString>> rows;  // title, version, system, disc
  };
  const Case cases[] = {
      {"agenda ma",
       {{QStringLiteral("Agenda Mañana"), QStringLiteral("3.2"), system, QStringLiteral("disco-a")},
        {QStringLiteral("Agenda Mañana Plus"), QStringLiteral("4.0"), system, QStringLiteral("disco-b")}}},
      // Letter case is ignored, accents kept: one disc's title alone.
      {"MAÑANA PLUS",
       {{QStringLiteral("Agenda Mañana Plus"), QStringLiteral("4.0"), system, QStringLiteral("disco-b")}}},
      {"manana plus", {}},
      // Too short to search: nothing listed until more is typed.
      {"ag", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* search = Find<QLineEdit>(*window_, "search");
    search->setFocus();
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Backspace);
    Type(QString::fromUtf8(c.typed));
    // The search waits for a pause in the typing; the list fills without any other key.
    QTest::qWait(600);
    std::vector<std::vector<QString>> rows;
    for (int row = 0; row < results->topLevelItemCount(); ++row) {
      rows.push_back({Cell(*results, row, 0), Cell(*results, row, 1), Cell(*results, row, 2), Cell(*results, row, 3)});
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(StartWindowTest, AWordInMoreThanAThousandTitlesShowsTheFirstThousandAndSaysThereAreMore) {
  // Two discs whose titles all hold the word, 1,500 in all, beside the sample disc: the first 1,000 are shown.
  for (const char* name : {"juegos-1", "juegos-2"}) {
    std::string catalog;
    for (int i = 0; i < 750; ++i) {
      char title[32];
      std::snprintf(title, sizeof title, "Juego %03d", i);
      catalog += CatalogLine({.file_name = "J.ZIP", .title = title}) + "\r\n";
    }
    WriteFile(temp_ / "discos" / name / "MENU" / "ficheros.txt", catalog);
  }
  AddToShelf({temp_ / "discos" / "juegos-2", temp_ / "discos" / "juegos-1", disc_a_});
  ShowWindow();
  Type(QStringLiteral("juego"));
  QTest::qWait(600);
  auto* results = Find<QTreeWidget>(*window_, "results");
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->topLevelItemCount(), 1000);
  // The discs in path order: the sample disc's few titles with the word first, then each disc of games in its list
  // order, cut at the thousandth row.
  int row = 0;
  while (row < results->topLevelItemCount() && Cell(*results, row, 3) == QStringLiteral("disco-a")) ++row;
  EXPECT_GT(row, 0);
  EXPECT_LT(row, 20);
  for (const char* disc : {"juegos-1", "juegos-2"}) {
    for (int i = 0; i < 750 && row < 1000; ++i, ++row) {
      ASSERT_EQ(Cell(*results, row, 3), QString::fromLatin1(disc)) << row;
      ASSERT_EQ(Cell(*results, row, 0), QStringLiteral("Juego %1").arg(i, 3, 10, QLatin1Char('0'))) << row;
    }
  }
  EXPECT_EQ(row, 1000);
  EXPECT_EQ(Find<QLabel>(*window_, "status")->text(),
            QStringLiteral("Más de 1000 títulos encontrados; se muestran los 1000 primeros."));
}

TEST_F(StartWindowTest, TheDiscListShowsTheMediaInTheDrivesFirstThenTheShelfWithTitleCounts) {
  const fs::path mounted = MakeDiscFolder(temp_ / "media" / "CDROM");
  WriteFile(temp_ / "media" / "LAPIZ" / "notas.txt", "no es un disco");
  AddToShelf({disc_a_, disc_b_});
  fs::remove_all(disc_a_);
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  ASSERT_NE(discs, nullptr);
  Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(settings_.shelf_file);
  ASSERT_TRUE(shelf.ok());
  const std::vector<ShelfDisc> listed = *(*shelf)->Discs();
  ASSERT_EQ(listed.size(), 2u);
  const std::vector<std::vector<QString>> expected = {
      {QString::fromStdString(mounted.string()), QString(), QStringLiteral("en la unidad")},
      {QString::fromStdString(ShelfPathOf(disc_a_)), QString::number(listed[0].titles), QStringLiteral("no está")},
      {QString::fromStdString(ShelfPathOf(disc_b_)), QString::number(listed[1].titles), QStringLiteral("disponible")},
  };
  std::vector<std::vector<QString>> rows;
  for (int row = 0; row < discs->topLevelItemCount(); ++row) {
    rows.push_back({Cell(*discs, row, 0), Cell(*discs, row, 1), Cell(*discs, row, 2)});
  }
  EXPECT_EQ(rows, expected);
  EXPECT_GT(listed[1].titles, 0);
}

TEST_F(StartWindowTest, EnterOnAResultOpensItsDiscWithTheTitleSelectedAndEscComesBack) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  Type(QStringLiteral("agenda ma"));
  // Enter in the box takes the keyboard to the first title; the second is disc B's.
  Press(Qt::Key_Return);
  auto* results = Find<QTreeWidget>(*window_, "results");
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->topLevelItemCount(), 2);
  EXPECT_EQ(QApplication::focusWidget(), results);
  Press(Qt::Key_Down);
  Press(Qt::Key_Return);

  QobMain* menu = session_->Menu();
  ASSERT_NE(menu, nullptr);
  QOB_EXPECT_EVENTUALLY(menu->isVisible(), 5000);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(MenuSelectedTitle(), QStringLiteral("Agenda Mañana Plus 4.0"));
  auto* details = Find<QPlainTextEdit>(*menu, "descripcion_de_fichero");
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->toPlainText().contains(QStringLiteral("Agenda Mañana le avisa")))
      << details->toPlainText().toStdString();
  EXPECT_EQ(Find<QLabel>(*menu, "lblArchivo")->text(), QStringLiteral("AGENDA.ZIP"));

  // Esc leaves the menu: the credits, then the start window again, the menu's windows gone.
  menu->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(menu));
  Press(Qt::Key_Escape);
  QOB_EXPECT_EVENTUALLY(window_->isVisible(), 5000);
  EXPECT_EQ(session_->Menu(), nullptr);
  EXPECT_EQ(session_->StatusScreen(), nullptr);
  // The disc opened heads the recent discs, here and in the file kept for the next start.
  auto* recent = Find<QListWidget>(*window_, "recent");
  ASSERT_NE(recent, nullptr);
  ASSERT_GE(recent->count(), 1);
  EXPECT_EQ(recent->item(0)->toolTip(), QString::fromStdString(ShelfPathOf(disc_b_)));
  EXPECT_EQ(ReadBytes(settings_.recent_file), ShelfPathOf(disc_b_) + "\n");

  // The window works as before: the recent disc opens at its start by Enter.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  recent->setFocus();
  recent->setCurrentRow(0);
  Press(Qt::Key_Return);
  ASSERT_NE(session_->Menu(), nullptr);
  EXPECT_EQ(session_->Menu()->SelectedPosition(), 0);
}

// A double click opens a result as Enter does, whichever systems the menu lists at its start: a title of a system
// the menu leaves out by default brings every system's titles into its list.
TEST_F(StartWindowTest, ADoubleClickOpensTheTitleEvenOfASystemTheMenuHidesAtItsStart) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  struct Case {
    const char* typed;
    int row;
    const char* selected;
    bool every_system;  // the menu's list widened to every system
  };
  const Case cases[] = {
      {"ajedrez toledo", 1, "Ajedrez Toledo 2.0", true},  // MS-DOS, off at the menu's start
      {"agenda ma", 0, "Agenda Mañana 3.2", false},       // Windows 95, on at the menu's start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* search = Find<QLineEdit>(*window_, "search");
    auto* results = Find<QTreeWidget>(*window_, "results");
    ASSERT_TRUE(search != nullptr && results != nullptr);
    search->clear();
    search->setFocus();
    Type(QString::fromUtf8(c.typed));
    // The list of the text before stays until the pause in the typing has passed.
    QTest::qWait(600);
    ASSERT_GT(results->topLevelItemCount(), c.row);
    const QPoint at = results->visualItemRect(results->topLevelItem(c.row)).center();
    QTest::mouseClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(results->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QOB_EXPECT_EVENTUALLY(session_->Menu() != nullptr && session_->Menu()->isVisible(), 5000);
    ASSERT_NE(session_->Menu(), nullptr);
    EXPECT_EQ(MenuSelectedTitle(), QString::fromUtf8(c.selected));
    EXPECT_EQ(session_->Menu()->State().Flags.IsOn(OperatingSystem::DOS), c.every_system);
    session_->Menu()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(session_->Menu()));
    Press(Qt::Key_Escape);
    QOB_EXPECT_EVENTUALLY(window_->isVisible() && session_->Menu() == nullptr, 5000);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
}

TEST_F(StartWindowTest, OpenDiscTakesAnImageNamedInTheFileDialog) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const fs::path image = SampleImages::Get().Of(ImageKinds()[0]);
  ShowWindow();
  // Alt+A: "Abrir disco…".
  Press(Qt::Key_A, Qt::AltModifier);
  QOB_EXPECT_EVENTUALLY(VisibleFileDialog() != nullptr, 5000);
  QWidget* dialog = VisibleFileDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  // The keyboard is in the dialog's file name box.
  QOB_EXPECT_EVENTUALLY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == dialog,
                        5000);
  Type(QString::fromStdString(image.string()));
  Press(Qt::Key_Return);
  QOB_EXPECT_EVENTUALLY(session_->Menu() != nullptr && session_->Menu()->isVisible(), 5000);
  ASSERT_NE(session_->Menu(), nullptr) << Find<QLabel>(*window_, "status")->text().toStdString() << " dialog "
                                       << (VisibleFileDialog() != nullptr) << " focus "
                                       << (QApplication::focusWidget()
                                               ? QApplication::focusWidget()->metaObject()->className()
                                               : "none");
  EXPECT_FALSE(window_->isVisible());
  // The image's catalog, read from inside it: the sample disc's titles.
  TitleStore sample;
  ASSERT_FALSE(LoadCatalogFile(sample, SampleMenuFolder() / "ficheros.txt").has_value());
  EXPECT_GT(sample.RecordCount(), 0);
  EXPECT_EQ(session_->Menu()->Store().RecordCount(), sample.RecordCount());
  EXPECT_EQ(Find<QListWidget>(*window_, "recent")->item(0)->toolTip(), QString::fromStdString(image.string()));
}

TEST_F(StartWindowTest, AddToShelfReadsEveryDiscUnderTheFolderNamedInTheDialog) {
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  ASSERT_NE(discs, nullptr);
  EXPECT_EQ(discs->topLevelItemCount(), 0);
  // Alt+E: "Añadir a la estantería…"; the folder holds both discs.
  Press(Qt::Key_E, Qt::AltModifier);
  QOB_EXPECT_EVENTUALLY(VisibleFileDialog() != nullptr, 5000);
  QWidget* dialog = VisibleFileDialog();
  ASSERT_NE(dialog, nullptr);
  QOB_EXPECT_EVENTUALLY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == dialog,
                        5000);
  Type(QString::fromStdString((temp_ / "discos").string()));
  Press(Qt::Key_Return);
  QOB_EXPECT_EVENTUALLY(discs->topLevelItemCount() == 2, 10000);
  ASSERT_EQ(discs->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(*discs, 0, 0), QString::fromStdString(ShelfPathOf(disc_a_)));
  EXPECT_EQ(Cell(*discs, 1, 0), QString::fromStdString(ShelfPathOf(disc_b_)));
  // On the shelf file itself, for the next start and for qobcat.
  Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(settings_.shelf_file);
  ASSERT_TRUE(shelf.ok());
  EXPECT_EQ((*shelf)->Discs()->size(), 2u);
}

// A drop as the display server delivers it (a test has no file manager to drag from): an image and a folder of
// discs land on the shelf; a drop of no local file is refused.
TEST_F(StartWindowTest, ImagesAndFoldersDroppedOnTheWindowGoOnTheShelf) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const fs::path image = SampleImages::Get().Of(ImageKinds()[0]);
  ShowWindow();
  const QPoint centre = window_->rect().center();
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/disco.iso"))});
  QDragEnterEvent refused(centre, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(image.string())),
                 QUrl::fromLocalFile(QString::fromStdString((temp_ / "discos").string()))});
  QDragEnterEvent enter(centre, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  ASSERT_NE(discs, nullptr);
  QStringList listed;
  for (int row = 0; row < discs->topLevelItemCount(); ++row) listed << Cell(*discs, row, 0);
  QStringList expected = {QString::fromStdString(ShelfPathOf(disc_a_)), QString::fromStdString(ShelfPathOf(disc_b_)),
                          QString::fromStdString(ShelfPathOf(image))};
  expected.sort();
  EXPECT_EQ(listed, expected);
}

// qobmenu itself, started in a folder with no catalog and given no disc: the start window on this person's shelf,
// where before it stopped with a message.
TEST(QobmenuWithoutADisc, ShowsTheStartWindow) {
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  fs::create_directories(temp / "vacia");
  QProcess qobmenu;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((temp / "datos").string()));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((temp / "config").string()));
  qobmenu.setProcessEnvironment(environment);
  qobmenu.setWorkingDirectory(QString::fromStdString((temp / "vacia").string()));
  qobmenu.start(QString::fromStdString((fs::path(QOB_BINARY_DIR) / "qobmenu").string()), {});
  ASSERT_TRUE(qobmenu.waitForStarted(10000));
  // The window opens the shelf of XDG_DATA_HOME, making it, and shows itself under its title.
  const fs::path shelf = temp / "datos" / "qobmenu" / "shelf.sqlite";
  QOB_EXPECT_EVENTUALLY(fs::exists(shelf), 10000);
  const auto window_listed = [] {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(5000);
    return QString::fromUtf8(xwininfo.readAllStandardOutput()).contains(QStringLiteral("\"qobmenu: sus discos\""));
  };
  QOB_EXPECT_EVENTUALLY(window_listed(), 10000);
  EXPECT_EQ(qobmenu.state(), QProcess::Running) << qobmenu.readAllStandardError().toStdString();
  qobmenu.terminate();
  EXPECT_TRUE(qobmenu.waitForFinished(10000));
  if (qobmenu.state() != QProcess::NotRunning) qobmenu.kill();
}

// What xdotool answers, or nothing when it fails.
QString Xdotool(const QStringList& arguments) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), arguments);
  if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0) return {};
  return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

// qobmenu asked to end (SIGTERM, as a session's end or a polite kill asks) while a disc is open from the start
// window ends, as it does without the window: the menu leaves as on Esc, and the program with it.
TEST(QobmenuWithoutADisc, EndsOnTerminationWithTheMenuOpen) {
  if (Xdotool({QStringLiteral("version")}).isEmpty()) GTEST_SKIP() << "xdotool is needed to type into qobmenu";
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  fs::create_directories(temp / "vacia");
  const fs::path disc = MakeDiscFolder(temp / "discos" / "disco-a");
  {
    Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(temp / "datos" / "qobmenu" / "shelf.sqlite");
    ASSERT_TRUE(shelf.ok()) << shelf.error().Message();
    ASSERT_TRUE((*shelf)->AddDisc(disc).ok());
  }
  QProcess qobmenu;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((temp / "datos").string()));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((temp / "config").string()));
  qobmenu.setProcessEnvironment(environment);
  qobmenu.setWorkingDirectory(QString::fromStdString((temp / "vacia").string()));
  qobmenu.start(QString::fromStdString((fs::path(QOB_BINARY_DIR) / "qobmenu").string()), {});
  ASSERT_TRUE(qobmenu.waitForStarted(10000));
  const QString pid = QString::number(qobmenu.processId());
  const auto visible = [&pid](const QString& title) {
    return Xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), pid, QStringLiteral("--name"), title});
  };
  const auto start_window = [&visible] { return visible(QStringLiteral("^qobmenu: sus discos$")); };
  QOB_EXPECT_EVENTUALLY(!start_window().isEmpty(), 15000);
  const QString window = start_window().section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(window.isEmpty());
  // The search box has the keyboard: a title typed, Enter takes the keyboard to it and Enter opens its disc.
  Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("agenda")});
  QTest::qWait(500);
  Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  QTest::qWait(200);
  Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  // The menu stands in the start window's place.
  QOB_EXPECT_EVENTUALLY(!visible(QStringLiteral("CD QOB Shareware$")).isEmpty() && start_window().isEmpty(),
                        15000);
  ASSERT_EQ(qobmenu.state(), QProcess::Running) << qobmenu.readAllStandardError().toStdString();

  qobmenu.terminate();
  EXPECT_TRUE(qobmenu.waitForFinished(30000)) << "still running: the start window came back";
  EXPECT_EQ(qobmenu.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(qobmenu.exitCode(), 0);
  if (qobmenu.state() != QProcess::NotRunning) qobmenu.kill();
  qobmenu.waitForFinished(10000);
}

}  // namespace
}  // namespace qob::testing
