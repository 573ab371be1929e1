/*
 * Checks that a disc image opened as the menu's disc behaves like the sample folder. It lists the
 * same titles and details, and F3 shows the same archive listing. Archived images show a preparing
 * window only on their first opening per cache folder. An image without a catalog stops the start
 * with a message naming the image. Installing from an image either hands unzip32 a private copy or
 * unpacks in process. Each test moves an opened Disc into services_.disc before starting the menu,
 * then tears the menu down and releases the disc before the next kind.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include "disc/disc.h"
#include "main_window/opening_progress.h"
#include "menu_fixture.h"
#include "tests/support/disc_images.h"
#include "tests/support/environment_guard.h"
#include "tests/support/host_environment.h"

namespace qob::testing {
namespace {

// Adds Contents() to the menu fixture, for reading the F3 panel of the selected title.
class DiscImage : public MenuTest {
 protected:
  // What F3 shows of the selected title, once its archive has been read; the panel is hidden again after.
  QString Contents() {
    Press(Qt::Key_F3);
    auto* panel = OnMain<QPlainTextEdit>("txtContenido");
    // Listing lines carry " ─" after each name, as "LEEME.TXT ─". The wait's result is dropped, so
    // a timeout shows later as a mismatch in the caller's comparison, with the partial text.
    static_cast<void>(QTest::qWaitFor([&] { return panel->toPlainText().contains(QStringLiteral(" ─")); }, 10000));
    const QString shown = panel->toPlainText();
    // Esc hides the panel again, so the next Select or Contents starts with it closed.
    Press(Qt::Key_Escape);
    return shown;
  }
};

// What a person sees of the selected title.
QStringList Details(const QobMain& window) {
  // Five labels, the destination box and the description, in that fixed order. findChild is
  // dereferenced unchecked, so each of these names must exist on the window.
  QStringList seen;
  for (const char* name : {"lblArchivo", "lblZipped", "lblUnzipped", "lblCarpeta", "lblSystem"}) {
    seen << window.findChild<QLabel*>(name)->text();
  }
  seen << window.findChild<QLineEdit*>("txtDestino")->text();
  seen << window.findChild<QPlainTextEdit*>("descripcion_de_fichero")->toPlainText();
  return seen;
}

// The folder run comes first and records the reference: the listed titles, the details of row 5
// and its F3 listing. Each image kind must then reproduce all three exactly.
TEST_F(DiscImage, TheMenuShowsAnImageAsItShowsTheFolder) {
  ASSERT_TRUE(SampleImages::Get().ok());
  StartMenu();
  ASSERT_FALSE(failure_.has_value());
  const QStringList folder_titles = ListedTitles();
  Select(5);
  const QStringList folder_details = Details(*main_);
  const QString folder_contents = Contents();
  EXPECT_TRUE(folder_contents.contains(QStringLiteral("LEEME.TXT ─"))) << folder_contents.toStdString();
  // Ends the folder's menu so that each image starts a fresh one.
  TearDown();

  // One cache folder for every kind, as a person's cache would be.
  TempFolder cache;
  DiscOptions options;
  options.cache_folder = cache.path();
  for (const char* kind : {"rockridge.iso", "mode2.cue", "zipped.zip", "packed.7z", "cdlz.chd"}) {
    SCOPED_TRACE(kind);
    Result<std::unique_ptr<Disc>> disc = OpenDiscShowingProgress(SampleImages::Get().Folder() / kind, options);
    ASSERT_TRUE(disc.ok());
    services_.disc = std::move(*disc);
    // The current folder holds no catalog: everything comes from the image.
    StartMenuOn(std::filesystem::temp_directory_path());
    ASSERT_FALSE(failure_.has_value()) << failure_->message.toStdString();
    EXPECT_EQ(ListedTitles(), folder_titles);
    Select(5);
    EXPECT_EQ(Details(*main_), folder_details);
    // F3 reads the title's archive straight out of the image.
    EXPECT_EQ(Contents(), folder_contents);
    // The menu is torn down before its disc is released, so each kind starts with neither left
    // from the one before.
    TearDown();
    services_.disc.reset();
  }
}

// What the person sees while a disc opens: the texts of the preparing window each time the screen is drawn.
QStringList SeenWhileOpening(const std::filesystem::path& location, const DiscOptions& options, bool* opened) {
  // Returns each distinct "label text + bar value" the preparing window showed, plus "still shown"
  // if it remains visible after opening. It sets *opened when the disc opened and a catalog was
  // found.
  QStringList seen;
  QTimer watch;
  // A zero interval fires on every turn of the event loop that OpenDiscShowingProgress runs,
  // sampling the window as often as it can be drawn.
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() != "frmPreparando" || !widget->isVisible()) continue;
      const QString text = widget->findChild<QLabel*>("lblPreparando")->text() + " " +
                           QString::number(widget->findChild<QProgressBar*>("barPreparando")->value());
      // Only changes are kept: identical consecutive samples collapse into one entry.
      if (seen.isEmpty() || seen.back() != text) seen << text;
    }
  });
  watch.start();
  Result<std::unique_ptr<Disc>> disc = OpenDiscShowingProgress(location, options);
  watch.stop();
  *opened = disc.ok() && (*disc)->FindCatalog().ok();
  // Lets a pending hide take effect before checking whether the window is still visible.
  QCoreApplication::processEvents();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "frmPreparando" && widget->isVisible()) seen << "still shown";
  }
  return seen;
}

// A fresh cache per kind makes the first opening prepare the image. The second opening with the
// same options finds it prepared and shows no window at all.
TEST_F(DiscImage, AnArchivedImageShowsItsPreparationOnItsFirstOpeningOnly) {
  ASSERT_TRUE(SampleImages::Get().ok());
  for (const char* kind : {"zipped.zip", "packed.7z", "cdzl.chd"}) {
    SCOPED_TRACE(kind);
    TempFolder cache;
    DiscOptions options;
    options.cache_folder = cache.path();
    bool opened = false;
    const QStringList first = SeenWhileOpening(SampleImages::Get().Folder() / kind, options, &opened);
    EXPECT_TRUE(opened);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.front().startsWith(QStringLiteral("Preparando la imagen del disco")))
        << first.front().toStdString();
    // The last sample recorded has the bar at 1000, so the finished state was drawn before the
    // window went away.
    EXPECT_TRUE(first.back().endsWith(QStringLiteral(" 1000"))) << first.join('|').toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("still shown")));
    EXPECT_EQ(SeenWhileOpening(SampleImages::Get().Folder() / kind, options, &opened), QStringList());
    EXPECT_TRUE(opened);
  }
}

TEST_F(DiscImage, AnImageWithoutACatalogStopsTheStartNamingTheImageAndItsFolder) {
  TempFolder scratch;
  // Nothing a disc without a catalog makes a title of either: no archive, no description file.
  WriteHostFile(scratch / "disc/UTIL/A.TXT", "a");
  // The image holds only UTIL/A.TXT, so the menu finds neither a catalog, an archive nor a
  // described file to make a title of.
  ASSERT_TRUE(MakeImage(scratch / "disc", scratch / "disc.iso", "--names joliet"));
  Result<std::unique_ptr<Disc>> disc = OpenDisc(scratch / "disc.iso");
  ASSERT_TRUE(disc.ok());
  services_.disc = std::move(*disc);
  StartMenuOn(std::filesystem::temp_directory_path());
  ASSERT_TRUE(failure_.has_value());
  // The folder named is the image path followed by ":\", its root in DOS form.
  EXPECT_EQ(failure_->message.toStdString(),
            "No se puede leer el fichero ficheros.txt de la carpeta\n" + (scratch / "disc.iso").string() +
                ":\\\nno hay ficheros.txt en la raíz ni en una carpeta de primer nivel, ni archivos ni "
                "ficheros descritos");
  // The start failed before the main window was ever shown.
  EXPECT_FALSE(main_->isVisible());
}

}  // namespace
}  // namespace qob::testing

namespace qob::testing {
namespace {

// mode1.cue is opened without a cache folder. The recording launcher captures the extractor's five
// arguments, the last being the archive's path.
TEST_F(DiscImage, InstallingFromAnImageHandsTheExtractorAPrivateCopyRemovedAtTheEnd) {
  ASSERT_TRUE(SampleImages::Get().ok());
  Result<std::unique_ptr<Disc>> disc = OpenDisc(SampleImages::Get().Folder() / "mode1.cue");
  ASSERT_TRUE(disc.ok());
  services_.disc = std::move(*disc);
  StartMenuOn(std::filesystem::temp_directory_path());
  ASSERT_FALSE(failure_.has_value());
  ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_EQ(OnStatus<QLabel>("Label1")->text(),
            "Haga clic o pulse una tecla para instalar \n..\\UTIL\\WIN95\\AGENDA.ZIP\nen C:\\AGENDA");
  ClickStatusScreen();
  ASSERT_EQ(launcher_->launches.size(), 1u);
  const std::vector<std::string>& argv = launcher_->launches[0];
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 4),
            (std::vector<std::string>{"unzip32", "-o", "-d", "C:\\AGENDA"}));
  // The fifth argument is a file outside the image holding the same bytes as the sample disc's
  // AGENDA.ZIP.
  const std::filesystem::path copy = argv[4];
  EXPECT_EQ(copy.filename(), "AGENDA.ZIP");
  EXPECT_EQ(ReadHostFile(copy),
            ReadHostFile(std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc/UTIL/WIN95/AGENDA.ZIP"));
  EXPECT_TRUE(main_->isVisible());
  TearDown();
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Teardown removes the copy and the folder two levels above it, so nothing of the private copy
  // stays behind.
  EXPECT_FALSE(std::filesystem::exists(copy.parent_path().parent_path()));
}

// With no unzip32 the archive is read straight out of the image by the menu's own installer.
TEST_F(DiscImage, WithoutUnzip32TheMenuInstallsStraightFromTheImage) {
  // A PATH with neither unzip32 nor unzip leaves the menu no extractor. DiscExtractorOnPath then
  // reports none, and the menu unpacks the archive itself.
  ASSERT_TRUE(SampleImages::Get().ok());
  TempFolder scratch;
  std::filesystem::create_directories(scratch / "bin");  // a path without unzip32 (nor unzip)
  std::filesystem::create_directories(scratch / "home");
  // HOME points to scratch/home, so the proposed C:\AGENDA lands in scratch/home/AGENDA. The guard
  // restores both variables when the test ends.
  EnvironmentGuard environment({{"PATH", (scratch / "bin").string()}, {"HOME", (scratch / "home").string()}});
  services_.disc_extractor_on_path = DiscExtractorOnPath;
  TempFolder cache;
  DiscOptions options;
  options.cache_folder = cache.path();
  for (const char* kind : {"rockridge.iso", "mode2.cue", "zipped.zip", "packed.7z"}) {
    SCOPED_TRACE(kind);
    Result<std::unique_ptr<Disc>> disc = OpenDiscShowingProgress(SampleImages::Get().Folder() / kind, options);
    ASSERT_TRUE(disc.ok());
    services_.disc = std::move(*disc);
    StartMenuOn(std::filesystem::temp_directory_path());
    ASSERT_FALSE(failure_.has_value());
    ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
    ClickStatusScreen();
    const std::filesystem::path destination = scratch / "home/AGENDA";
    // Waits up to 30 seconds, since the install runs in the background while the menu goes on.
    QOB_EXPECT_EVENTUALLY_EQ(OnMain<QLabel>("lblMessages")->text(),
                             QString::fromStdString("Instalado en ~/AGENDA: 3 ficheros\nPulse F4 para ejecutarlo."),
                             30000);
    for (const char* name : {"AGENDA.DOC", "LEEME.TXT", "LICENCIA.TXT"}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(destination / name)) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(destination / "LEEME.TXT"), 588u);
    // Nothing reached the launcher: the install ran in this process.
    EXPECT_TRUE(launcher_->launches.empty());
    TearDown();
    services_.disc.reset();
    // Emptying the destination lets the next kind install into a missing folder and count its 3
    // files again.
    std::filesystem::remove_all(destination);
  }
}

}  // namespace
}  // namespace qob::testing
