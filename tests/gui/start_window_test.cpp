// The start window on the real display: the shelf searched as the person types, a title opened in the menu, the
// menu's end bringing the window back, a disc image opened through the file dialog, and qobmenu itself showing the
// window when it has no disc.
#include "start_window/start_window.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "main_window/menu_session.h"
#include "menu_fixture.h"
#include "selection/system_filter.h"
#include "shelf/shelf.h"
#include "tests/support/disc_images.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/selection/catalog_lines.h"
#include "text/windows1252.h"

// Failures show texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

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

std::vector<std::vector<QString>> Rows(const QTreeWidget& tree, std::initializer_list<int> columns) {
  std::vector<std::vector<QString>> rows;
  for (int row = 0; row < tree.topLevelItemCount(); ++row) {
    std::vector<QString> cells;
    for (int column : columns) cells.push_back(Cell(tree, row, column));
    rows.push_back(cells);
  }
  return rows;
}

// A catalog of the given titles, one record each, all of one system.
std::string CatalogOf(const std::vector<std::string>& titles) {
  std::string catalog;
  for (const std::string& title : titles) catalog += CatalogLine({.file_name = "J.ZIP", .title = title}) + "\r\n";
  return catalog;
}

QWidget* VisiblePopup() {
  return QApplication::activePopupWidget();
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

// The menu's two steps, here as there: a text that finds nothing only because its accents are missing offers the
// search without accents, and Enter takes it up; any other key withdraws the offer.
TEST_F(StartWindowTest, AWordWithoutItsAccentsIsOfferedTheSearchWithoutAccentsAndEnterTakesItUp) {
  const fs::path disc_c = MakeDiscFolder(temp_ / "discos" / "disco-c");
  AddToShelf({disc_a_, disc_b_, disc_c});
  ShowWindow();
  auto* results = Find<QTreeWidget>(*window_, "results");
  auto* status = Find<QLabel>(*window_, "status");
  ASSERT_TRUE(results != nullptr && status != nullptr);
  const QString offer = QStringLiteral("Ningún título contiene «manana».\nIntro otra vez: 3 títulos sin acentos.");
  Type(QStringLiteral("manana"));
  QOB_EXPECT_EVENTUALLY_EQ(status->text(), offer, 5000);
  EXPECT_EQ(results->topLevelItemCount(), 0);
  // Another key takes the offer back; Enter then searches as typed and offers again.
  Press(Qt::Key_Left);
  EXPECT_EQ(status->text(), QString());
  Press(Qt::Key_Return);
  EXPECT_EQ(results->topLevelItemCount(), 0);
  EXPECT_EQ(status->text(), offer);
  // Enter while the offer stands: the titles with their accents, the keyboard on the first.
  Press(Qt::Key_Return);
  EXPECT_EQ(Rows(*results, {0, 3}),
            (std::vector<std::vector<QString>>{{QStringLiteral("Agenda Mañana"), QStringLiteral("disco-a")},
                                               {QStringLiteral("Agenda Mañana Plus"), QStringLiteral("disco-b")},
                                               {QStringLiteral("Agenda Mañana"), QStringLiteral("disco-c")}}));
  EXPECT_EQ(QApplication::focusWidget(), results);
  EXPECT_EQ(status->text(), QStringLiteral("3 títulos encontrados.\nSe han ignorado los acentos al buscar «manana»."));
}

// The shelf managed from the disc list by keyboard: Delete removes a disc once confirmed, the context menu's "Volver
// a leer" reads a changed disc again in one step.
TEST_F(StartWindowTest, DeleteRemovesADiscOnceConfirmedAndTheContextMenuReadsOneAgain) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  auto* results = Find<QTreeWidget>(*window_, "results");
  auto* status = Find<QLabel>(*window_, "status");
  ASSERT_TRUE(discs != nullptr && results != nullptr && status != nullptr);
  const QString a = QString::fromStdString(ShelfPathOf(disc_a_));
  const QString b = QString::fromStdString(ShelfPathOf(disc_b_));
  const auto listed = [discs] {
    QStringList paths;
    for (int row = 0; row < discs->topLevelItemCount(); ++row) paths << Cell(*discs, row, 0);
    return paths;
  };
  const auto confirmation = [this] {
    auto* box = window_->findChild<QMessageBox*>(QStringLiteral("confirm_remove"));
    return box != nullptr && box->isVisible() ? box : nullptr;
  };
  // Alt+D: the disc list, on its first disc.
  Press(Qt::Key_D, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), discs);
  discs->setCurrentItem(discs->topLevelItem(0));
  // Delete asks first; Esc keeps the disc.
  Press(Qt::Key_Delete);
  QOB_EXPECT_EVENTUALLY(confirmation() != nullptr, 5000);
  ASSERT_NE(confirmation(), nullptr);
  EXPECT_TRUE(confirmation()->text().contains(a)) << confirmation()->text().toStdString();
  QTest::keyClick(confirmation(), Qt::Key_Escape);
  QOB_EXPECT_EVENTUALLY(confirmation() == nullptr, 5000);
  EXPECT_EQ(listed(), QStringList({a, b}));
  // Delete and Enter: gone from the list, the shelf file and the search.
  // Bare Xvfb gives the keyboard back to no window when a dialog closes; a window manager would.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  discs->setFocus();
  Press(Qt::Key_Delete);
  QOB_EXPECT_EVENTUALLY(confirmation() != nullptr, 5000);
  ASSERT_NE(confirmation(), nullptr);
  QTest::keyClick(confirmation(), Qt::Key_Return);
  QOB_EXPECT_EVENTUALLY_EQ(listed(), QStringList({b}), 5000);
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(settings_.shelf_file);
  ASSERT_TRUE(shelf.ok());
  ASSERT_EQ((*shelf)->Discs()->size(), 1u);
  EXPECT_EQ((*shelf)->Discs()->front().path, b.toStdString());

  // Disc B's diary renamed on the disc; its old name is still what the shelf finds.
  fs::path catalog = disc_b_ / "MENU" / "ficheros.txt";
  std::string bytes = ReadBytes(catalog);
  const std::string old_name =
      "Agenda Ma\xf1"
      "ana Plus";
  const std::size_t at = bytes.find(old_name);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, old_name.size(),
                "Agenda Ma\xf1"
                "ana Pro!");
  WriteFile(catalog, bytes);
  fs::last_write_time(catalog, fs::last_write_time(catalog) + std::chrono::seconds(5));
  Find<QLineEdit>(*window_, "search")->setFocus();
  Type(QStringLiteral("ana pro!"));
  Press(Qt::Key_Return);
  EXPECT_EQ(results->topLevelItemCount(), 0);
  // The context menu key on the disc, then V: "Volver a leer".
  discs->setFocus();
  discs->setCurrentItem(discs->topLevelItem(0));
  // QTest has no character for the context menu key, so it is sent with none.
  QTest::sendKeyEvent(QTest::Click, discs, Qt::Key_Menu, QString(), Qt::NoModifier);
  QOB_EXPECT_EVENTUALLY(VisiblePopup() != nullptr, 5000);
  ASSERT_NE(VisiblePopup(), nullptr);
  EXPECT_EQ(VisiblePopup()->objectName(), QStringLiteral("disc_menu"));
  QTest::keyClick(VisiblePopup(), Qt::Key_V);
  QOB_EXPECT_EVENTUALLY_EQ(results->topLevelItemCount(), 1, 5000);
  ASSERT_EQ(results->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(*results, 0, 0), QStringLiteral("Agenda Mañana Pro!"));
  EXPECT_EQ(status->text(), QStringLiteral("%1 se ha vuelto a leer.").arg(b));
}

// A disc moved elsewhere is found again from its context menu: the shelf keeps it at its new place, with its
// titles, and forgets the old one.
TEST_F(StartWindowTest, ADiscMovedElsewhereIsRelocatedFromItsContextMenu) {
  AddToShelf({disc_a_, disc_b_});
  const fs::path moved = temp_ / "otro-sitio" / "disco-b";
  fs::create_directories(moved.parent_path());
  fs::rename(disc_b_, moved);
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  auto* status = Find<QLabel>(*window_, "status");
  ASSERT_TRUE(discs != nullptr && status != nullptr);
  ASSERT_EQ(Rows(*discs, {2}),
            (std::vector<std::vector<QString>>{{QStringLiteral("disponible")}, {QStringLiteral("no está")}}));
  Press(Qt::Key_D, Qt::AltModifier);
  discs->setCurrentItem(discs->topLevelItem(1));
  QTest::sendKeyEvent(QTest::Click, discs, Qt::Key_Menu, QString(), Qt::NoModifier);
  QOB_EXPECT_EVENTUALLY(VisiblePopup() != nullptr, 5000);
  ASSERT_NE(VisiblePopup(), nullptr);
  // C: "Cambiar de sitio…", then the disc's new folder in the dialog.
  QTest::keyClick(VisiblePopup(), Qt::Key_C);
  QOB_EXPECT_EVENTUALLY(VisibleFileDialog() != nullptr, 5000);
  QWidget* dialog = VisibleFileDialog();
  ASSERT_NE(dialog, nullptr);
  QOB_EXPECT_EVENTUALLY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == dialog,
                        5000);
  Type(QString::fromStdString(moved.string()));
  Press(Qt::Key_Return);
  const QString now = QString::fromStdString(ShelfPathOf(moved));
  QOB_EXPECT_EVENTUALLY(discs->topLevelItemCount() == 2 && Cell(*discs, 1, 0) == now, 5000);
  EXPECT_EQ(Rows(*discs, {0, 2}), (std::vector<std::vector<QString>>{
                                      {QString::fromStdString(ShelfPathOf(disc_a_)), QStringLiteral("disponible")},
                                      {now, QStringLiteral("disponible")}}));
  EXPECT_EQ(status->text(),
            QStringLiteral("El disco de %1 está ahora en %2.").arg(QString::fromStdString(ShelfPathOf(disc_b_)), now));
}

// A disc that vanished while the window was open: the try to open it marks it at once, in the disc list and on its
// titles found, while the other disc's titles stay as they were.
TEST_F(StartWindowTest, ADiscThatFailsToOpenIsShownUnavailableAtOnceAndItsTitlesAreMarked) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  auto* results = Find<QTreeWidget>(*window_, "results");
  ASSERT_TRUE(discs != nullptr && results != nullptr);
  EXPECT_EQ(Rows(*discs, {2}),
            (std::vector<std::vector<QString>>{{QStringLiteral("disponible")}, {QStringLiteral("disponible")}}));
  fs::remove_all(disc_a_);
  Type(QStringLiteral("agenda ma"));
  Press(Qt::Key_Return);
  ASSERT_EQ(results->topLevelItemCount(), 2);
  ASSERT_EQ(QApplication::focusWidget(), results);
  Press(Qt::Key_Return);
  EXPECT_EQ(session_->Menu(), nullptr);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(Rows(*discs, {2}),
            (std::vector<std::vector<QString>>{{QStringLiteral("no está")}, {QStringLiteral("disponible")}}));
  EXPECT_EQ(Rows(*results, {3}),
            (std::vector<std::vector<QString>>{{QStringLiteral("disco-a (no está)")}, {QStringLiteral("disco-b")}}));
  EXPECT_NE(results->topLevelItem(0)->foreground(0), results->topLevelItem(1)->foreground(0));
}

// Adding from the window takes a zipped image, and says apart what was added, what was there already and what could
// not be read, and why.
TEST_F(StartWindowTest, AddingSaysWhatWasAddedWhatWasAlreadyThereAndWhatCouldNotBeReadAndTakesZippedImages) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const fs::path zipped = SampleImages::Get().Of(ImageKinds()[7]);
  ASSERT_EQ(zipped.extension(), ".zip");
  AddToShelf({disc_a_});
  WriteFile(temp_ / "discos" / "roto.iso", std::string(4096, 'x'));
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  auto* status = Find<QLabel>(*window_, "status");
  ASSERT_TRUE(discs != nullptr && status != nullptr);
  // Alt+E, the zipped image's path, Enter.
  Press(Qt::Key_E, Qt::AltModifier);
  QOB_EXPECT_EVENTUALLY(VisibleFileDialog() != nullptr, 5000);
  QWidget* dialog = VisibleFileDialog();
  ASSERT_NE(dialog, nullptr);
  QOB_EXPECT_EVENTUALLY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == dialog,
                        5000);
  Type(QString::fromStdString(zipped.string()));
  Press(Qt::Key_Return);
  QOB_EXPECT_EVENTUALLY(discs->topLevelItemCount() == 2, 10000);
  EXPECT_EQ(status->text(), QStringLiteral("Discos añadidos: 1."));
  // The folder of discs: disc A again, disc B new, a broken image.
  window_->AddToShelf({QString::fromStdString((temp_ / "discos").string())});
  const QStringList said = status->text().split(QLatin1Char('\n'));
  ASSERT_EQ(said.size(), 3) << status->text().toStdString();
  EXPECT_EQ(said[0], QStringLiteral("Discos añadidos: 1."));
  EXPECT_EQ(said[1], QStringLiteral("Discos que ya estaban en la estantería, sin cambios: 1."));
  const QString broken =
      QStringLiteral("No se pudo leer: %1: ").arg(QString::fromStdString((temp_ / "discos" / "roto.iso").string()));
  EXPECT_TRUE(said[2].startsWith(broken) && said[2].size() > broken.size()) << said[2].toStdString();
  EXPECT_EQ(discs->topLevelItemCount(), 3);
}

// The status line as a screen reader has it: its name is what it says and its own name its description (the bus test
// hears each new text announced); the search box's clear button has a name.
TEST_F(StartWindowTest, TheStatusLineSaysEachNewTextToAScreenReader) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  auto* status = Find<QLabel>(*window_, "status");
  ASSERT_NE(status, nullptr);
  struct Case {
    const char* typed;
    const char* said;
  };
  const Case cases[] = {
      {"ag", "Escriba al menos tres letras para buscar."},
      {"agenda ma", "2 títulos encontrados."},
      {"zzzz", "Ningún título de la estantería contiene «zzzz»."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* search = Find<QLineEdit>(*window_, "search");
    search->setFocus();
    search->clear();
    Type(QString::fromUtf8(c.typed));
    Press(Qt::Key_Return);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(status);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(QAccessible::Name), QString::fromUtf8(c.said));
    EXPECT_EQ(line->text(QAccessible::Description), QStringLiteral("Estado"));
    EXPECT_EQ(line->role(), QAccessible::StatusBar);
  }
  auto* search = Find<QLineEdit>(*window_, "search");
  QStringList clear_names;
  for (QToolButton* button : search->findChildren<QToolButton*>()) {
    if (QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(button)) {
      clear_names << clear->text(QAccessible::Name);
    }
  }
  EXPECT_EQ(clear_names, QStringList({QStringLiteral("Vaciar la búsqueda")}));
}

TEST_F(StartWindowTest, TheWindowWearsTheProgramsIcon) {
  ShowWindow();
  EXPECT_FALSE(window_->windowIcon().isNull());
  EXPECT_FALSE(window_->windowIcon().availableSizes().isEmpty() && window_->windowIcon().pixmap(32).isNull());
}

// A click on a heading sorts the rows by it, the numbers in a text by their value and letter case ignored; a second
// click sorts the other way. Rows alike in that column keep the shelf's order either way.
TEST_F(StartWindowTest, AClickOnAHeadingSortsItsRowsNumbersByTheirValue) {
  WriteFile(temp_ / "discos" / "juegos-1" / "MENU" / "ficheros.txt",
            CatalogOf({"Juego 10", "Juego 9", "juego 2", "Otro 1", "Otro 2", "Otro 3", "Otro 4", "Otro 5", "Otro 6",
                       "Otro 7"}));
  WriteFile(temp_ / "discos" / "juegos-2" / "MENU" / "ficheros.txt",
            CatalogOf({"Juego 9", "Otro 1", "Otro 2", "Otro 3", "Otro 4", "Otro 5", "Otro 6", "Otro 7", "Otro 8"}));
  AddToShelf({temp_ / "discos" / "juegos-1", temp_ / "discos" / "juegos-2"});
  ShowWindow();
  auto* results = Find<QTreeWidget>(*window_, "results");
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  ASSERT_TRUE(results != nullptr && discs != nullptr);
  Type(QStringLiteral("juego"));
  Press(Qt::Key_Return);
  using Table = std::vector<std::vector<QString>>;
  const auto row = [](const char* title, const char* disc) {
    return std::vector<QString>{QString::fromUtf8(title), QString::fromUtf8(disc)};
  };
  // The shelf's order: the discs in path order, each in its list's order, which compares letters one by one.
  EXPECT_EQ(Rows(*results, {0, 3}), (Table{row("Juego 10", "juegos-1"), row("juego 2", "juegos-1"),
                                           row("Juego 9", "juegos-1"), row("Juego 9", "juegos-2")}));
  const auto click_heading = [](QTreeWidget& tree, int column) {
    QHeaderView* header = tree.header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  click_heading(*results, 0);
  EXPECT_EQ(Rows(*results, {0, 3}), (Table{row("juego 2", "juegos-1"), row("Juego 9", "juegos-1"),
                                           row("Juego 9", "juegos-2"), row("Juego 10", "juegos-1")}));
  click_heading(*results, 0);
  EXPECT_EQ(Rows(*results, {0, 3}), (Table{row("Juego 10", "juegos-1"), row("Juego 9", "juegos-1"),
                                           row("Juego 9", "juegos-2"), row("juego 2", "juegos-1")}));
  // A new search keeps the order chosen.
  Find<QLineEdit>(*window_, "search")->setFocus();
  Press(Qt::Key_A, Qt::ControlModifier);
  Type(QStringLiteral("juego 9"));
  Press(Qt::Key_Return);
  EXPECT_EQ(Rows(*results, {0, 3}), (Table{row("Juego 9", "juegos-1"), row("Juego 9", "juegos-2")}));
  // The disc list by its number of titles: 9 before 10.
  click_heading(*discs, 1);
  EXPECT_EQ(Rows(*discs, {1}), (Table{{QStringLiteral("9")}, {QStringLiteral("10")}}));
}

TEST_F(StartWindowTest, DownInTheSearchBoxGoesOnToTheTitlesFound) {
  AddToShelf({disc_a_, disc_b_});
  ShowWindow();
  auto* results = Find<QTreeWidget>(*window_, "results");
  ASSERT_NE(results, nullptr);
  Type(QStringLiteral("agenda ma"));
  QOB_EXPECT_EVENTUALLY(results->topLevelItemCount() == 2, 5000);
  ASSERT_EQ(QApplication::focusWidget(), Find<QWidget>(*window_, "search"));
  Press(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), results);
  EXPECT_EQ(results->currentItem(), results->topLevelItem(0));
  Press(Qt::Key_Down);
  EXPECT_EQ(results->currentItem(), results->topLevelItem(1));
}

// A disc that would not open leaves its reason on the status line only until another opens.
TEST_F(StartWindowTest, AnErrorOnTheStatusLineGoesWhenADiscOpensAfterIt) {
  WriteFile(settings_.recent_file, (temp_ / "ya-no-esta").string() + "\n" + ShelfPathOf(disc_a_) + "\n");
  ShowWindow();
  auto* recent = Find<QListWidget>(*window_, "recent");
  auto* status = Find<QLabel>(*window_, "status");
  ASSERT_TRUE(recent != nullptr && status != nullptr);
  ASSERT_EQ(recent->count(), 2);
  // Alt+R: the recent discs; the first is gone.
  Press(Qt::Key_R, Qt::AltModifier);
  recent->setCurrentRow(0);
  Press(Qt::Key_Return);
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("No se puede abrir el disco"))) << status->text().toStdString();
  // The second disc by a double click: the window shown again after the try may be waiting for the keyboard.
  const QPoint second = recent->visualItemRect(recent->item(1)).center();
  QTest::mouseClick(recent->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  QTest::mouseDClick(recent->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  QOB_EXPECT_EVENTUALLY(session_->Menu() != nullptr, 5000);
  ASSERT_NE(session_->Menu(), nullptr);
  QOB_EXPECT_EVENTUALLY(session_->Menu()->isVisible(), 5000);
  session_->Menu()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session_->Menu()));
  Press(Qt::Key_Escape);
  QOB_EXPECT_EVENTUALLY(window_->isVisible() && session_->Menu() == nullptr, 5000);
  EXPECT_FALSE(status->text().contains(QStringLiteral("No se puede abrir"))) << status->text().toStdString();
}

// The recent discs' file is one path a line: a path that would break a line is not kept, a line longer than any path
// is no entry, and nothing at that path stops the window from showing at once (a pipe no program writes to).
TEST_F(StartWindowTest, TheRecentDiscsFileKeepsOnePathALineAndNeverHoldsTheWindowUp) {
  // A disc whose folder name holds a line feed, opened from the shelf.
  const fs::path two_lines = MakeDiscFolder(temp_ / "discos" / "dos\nlineas");
  AddToShelf({two_lines});
  ShowWindow();
  auto* discs = Find<QTreeWidget>(*window_, "discs");
  ASSERT_NE(discs, nullptr);
  Press(Qt::Key_D, Qt::AltModifier);
  discs->setCurrentItem(discs->topLevelItem(0));
  Press(Qt::Key_Return);
  ASSERT_NE(session_->Menu(), nullptr);
  QOB_EXPECT_EVENTUALLY(session_->Menu()->isVisible(), 5000);
  session_->Menu()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(session_->Menu()));
  Press(Qt::Key_Escape);
  QOB_EXPECT_EVENTUALLY(window_->isVisible() && session_->Menu() == nullptr, 5000);
  EXPECT_EQ(Find<QListWidget>(*window_, "recent")->count(), 0);
  EXPECT_EQ(ReadBytes(settings_.recent_file).find("lineas"), std::string::npos);
  window_.reset();

  // A line of a megabyte before a disc's path: no entry of it.
  WriteFile(settings_.recent_file, std::string(1 << 20, 'x') + "\n" + ShelfPathOf(disc_a_) + "\n");
  ShowWindow();
  auto* recent = Find<QListWidget>(*window_, "recent");
  ASSERT_NE(recent, nullptr);
  for (int row = 0; row < recent->count(); ++row) EXPECT_LE(recent->item(row)->toolTip().size(), 4096) << row;
  window_.reset();

  // A pipe: were the window to wait on it, a writer opening it after a while would let it go on, and say so.
  fs::remove(settings_.recent_file);
  ASSERT_EQ(::mkfifo(settings_.recent_file.c_str(), 0600), 0);
  std::mutex mutex;
  std::condition_variable shown;
  bool done = false;
  std::atomic<bool> had_to_unblock = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (shown.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
    had_to_unblock = true;
    const int writer = ::open(settings_.recent_file.c_str(), O_WRONLY);
    if (writer >= 0) ::close(writer);
  });
  window_ = std::make_unique<StartWindow>(settings_,
                                          [](const std::string&, std::optional<std::int64_t>, std::function<void()>) {
                                            return std::optional<QString>(QStringLiteral("no"));
                                          });
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  shown.notify_one();
  watchdog.join();
  EXPECT_FALSE(had_to_unblock);
  EXPECT_EQ(Find<QListWidget>(*window_, "recent")->count(), 0);
}

// The window is laid out for 96 dots per inch and grows with the screen's, as its text does.
class StartWindowAtAnyDpi : public StartWindowTest {};

TEST_F(StartWindowAtAnyDpi, TheWindowGrowsWithTheScreensDotsPerInch) {
  ShowWindow();
  const double scale = window_->logicalDpiX() / 96.0;
  EXPECT_EQ(window_->width(), qRound(820 * scale));
  EXPECT_EQ(window_->height(), qRound(580 * scale));
}

// Starts qobmenu given no disc, in temp's folder "vacia", with its data and settings folders in temp.
void StartWithoutADisc(QProcess& qobmenu, const TempFolder& temp) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((temp / "datos").string()));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((temp / "config").string()));
  qobmenu.setProcessEnvironment(environment);
  qobmenu.setWorkingDirectory(QString::fromStdString((temp / "vacia").string()));
  qobmenu.start(QString::fromStdString((fs::path(QOB_BINARY_DIR) / "qobmenu").string()), {});
}

// qobmenu itself, started in a folder with no catalog and given no disc: the start window on this person's shelf,
// where before it stopped with a message.
TEST(QobmenuWithoutADisc, ShowsTheStartWindow) {
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  fs::create_directories(temp / "vacia");
  QProcess qobmenu;
  StartWithoutADisc(qobmenu, temp);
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
  StartWithoutADisc(qobmenu, temp);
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
  QOB_EXPECT_EVENTUALLY(!visible(QStringLiteral("CD QOB Shareware$")).isEmpty() && start_window().isEmpty(), 15000);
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
