#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "disc/disc.h"
#include "menu_fixture.h"
#include "tests/unit/disc/disc_images.h"
#include "tests/unit/install/test_support.h"

namespace qob::testing {
namespace {

using DiscImage = MenuTest;

// What a person sees of the selected title.
QStringList Details(const QobMain& window) {
  QStringList seen;
  for (const char* name : {"lblArchivo", "lblZipped", "lblUnzipped", "lblCarpeta", "lblSystem"}) {
    seen << window.findChild<QLabel*>(name)->text();
  }
  seen << window.findChild<QLineEdit*>("txtDestino")->text();
  seen << window.findChild<QPlainTextEdit*>("descripcion_de_fichero")->toPlainText();
  return seen;
}

TEST_F(DiscImage, TheMenuShowsAnImageAsItShowsTheFolder) {
  ASSERT_TRUE(SampleImages::Get().ok());
  StartMenu();
  ASSERT_FALSE(failure_.has_value());
  const QStringList folder_titles = ListedTitles();
  Select(5);
  const QStringList folder_details = Details(*main_);
  TearDown();

  for (const char* kind : {"rockridge.iso", "mode2.cue"}) {
    SCOPED_TRACE(kind);
    DiscResult<std::unique_ptr<Disc>> disc = OpenDisc(SampleImages::Get().Folder() / kind);
    ASSERT_TRUE(disc.ok());
    services_.disc = std::move(*disc);
    // The current folder holds no catalog: everything comes from the image.
    StartMenuOn(std::filesystem::temp_directory_path());
    ASSERT_FALSE(failure_.has_value()) << failure_->message.toStdString();
    EXPECT_EQ(ListedTitles(), folder_titles);
    Select(5);
    EXPECT_EQ(Details(*main_), folder_details);
    TearDown();
    services_.disc.reset();
  }
}

TEST_F(DiscImage, AnImageWithoutACatalogStopsTheStartNamingTheImageAndItsFolder) {
  TempFolder scratch;
  WriteHostFile(scratch / "disc/UTIL/A.ZIP", "a");
  ASSERT_TRUE(MakeImage(scratch / "disc", scratch / "disc.iso", "--names joliet"));
  DiscResult<std::unique_ptr<Disc>> disc = OpenDisc(scratch / "disc.iso");
  ASSERT_TRUE(disc.ok());
  services_.disc = std::move(*disc);
  StartMenuOn(std::filesystem::temp_directory_path());
  ASSERT_TRUE(failure_.has_value());
  EXPECT_EQ(failure_->message.toStdString(), "No se puede leer el fichero ficheros.txt de la carpeta\n" +
                                                 (scratch / "disc.iso").string() +
                                                 ":\\\nno ficheros.txt in the root or a first-level folder");
  EXPECT_FALSE(main_->isVisible());
}

}  // namespace
}  // namespace qob::testing
