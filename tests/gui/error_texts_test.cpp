// The core's failures as the windows show them, in the person's language: the start window's status line after a
// disc that cannot be opened, and the menu's messages worded from a core error, each in Spanish and in English, and
// never an English phrase inside a Spanish message.
#include <QListWidget>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "disc/image/image_formats.h"
#include "main_window/menu_session.h"
#include "menu_fixture.h"
#include "start_window/start_window.h"
#include "tests/support/temp_folder.h"
#include "translations/error_text.h"
#include "translations/language_setup.h"

namespace qob::testing {
namespace {

namespace fs = std::filesystem;

// Words of the core's English reasons that no Spanish message holds.
constexpr const char* kEnglishWords[] = {"the ",   "such",  "holds",     "image (", "found", "cannot",
                                         "folder", "file ", "directory", "not a",   "does",  " is "};

// Matches each word without regard to case. The blanks in entries such as "the " and " is " stop
// them from matching letters inside Spanish words.
void ExpectNoEnglish(const QString& spanish) {
  for (const char* word : kEnglishWords) {
    EXPECT_FALSE(spanish.contains(QLatin1String(word), Qt::CaseInsensitive)) << word << " in " << spanish.toStdString();
  }
}

// One language to run the suite in. The name becomes the test name's suffix through
// INSTANTIATE_TEST_SUITE_P.
struct Wording {
  Language language;
  const char* name;
};

class ErrorTexts : public ::testing::TestWithParam<Wording> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // Every test of the suite runs entirely in the parameter's language.
    ASSERT_TRUE(UseLanguage(GetParam().language));
  }
  void TearDown() override {
    // The window goes before the session, because its opener calls session_->Open. The events
    // processed afterwards let deferred deletions run before the language is set back to Spanish
    // for later tests.
    window_.reset();
    session_.reset();
    QCoreApplication::processEvents();
    UseLanguage(Language::kSpanish);
  }
  bool Spanish() const { return GetParam().language == Language::kSpanish; }

  // The start window with the given discs as its recent ones, each opened as a person opens it: Enter on it.
  QString StatusAfterOpening(const std::vector<fs::path>& recent, int row) {
    WriteFile(temp_ / "config" / "recent", [&] {
      std::string lines;
      for (const fs::path& disc : recent) lines += disc.string() + "\n";
      return lines;
    }());
    StartWindowSettings settings;
    settings.shelf_file = temp_ / "datos" / "shelf.sqlite";
    settings.recent_file = temp_ / "config" / "recent";
    settings.media_folders = {temp_ / "media"};
    Services services;
    // 15 twips per pixel is a 96 dpi screen; the silent beep and the recording launcher keep the
    // test from sounding or starting anything.
    services.twips_per_pixel_x = [] { return 15.0; };
    services.twips_per_pixel_y = [] { return 15.0; };
    services.beep = [] {};
    services.program_folder = fs::path(QOB_BINARY_DIR);
    services.launcher = std::make_shared<RecordingLauncher>();
    session_ = std::make_unique<MenuSession>(services);
    window_ = std::make_unique<StartWindow>(
        settings, [this](const std::string& disc, std::optional<std::int64_t> record, std::function<void()> on_end) {
          return session_->Open(disc, record, std::move(on_end));
        });
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    auto* list = Find<QListWidget>(*window_, "recent");
    if (list == nullptr || list->count() <= row) return QStringLiteral("(no recent disc %1)").arg(row);
    list->setFocus();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Return);
    return Find<QLabel>(*window_, "status")->text();
  }

  // Creates missing parent folders first. Binary mode writes the bytes exactly, with no line-end
  // translation.
  static void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  TempFolder temp_;
  std::unique_ptr<MenuSession> session_;
  std::unique_ptr<StartWindow> window_;
};

// make builds the case's disc under the temp folder and returns the path the start window will be
// given.
struct OpeningCase {
  const char* name;
  std::function<fs::path(const fs::path& temp)> make;
  const char* spanish;  // the reason, at the end of the message; %1 is the table of image extensions
  const char* english;
};

TEST_P(ErrorTexts, TheStartWindowSaysWhyADiscDoesNotOpenInThePersonsLanguage) {
  const std::vector<OpeningCase> cases = {
      {"missing", [](const fs::path& temp) { return temp / "perdido.iso"; }, "no existe", "does not exist"},
      {"text file named as an image",
       [](const fs::path& temp) {
         // A text file with an image's extension: it opens as a file but holds no ISO 9660 file
         // system.
         WriteFile(temp / "texto.iso", std::string(40000, 'x'));
         return temp / "texto.iso";
       },
       "no es una imagen de disco (no tiene un sistema de ficheros ISO 9660)",
       "not a disc image (no ISO 9660 file system found)"},
      {"zip without an image",
       [](const fs::path& temp) {
         WriteFile(temp / "leeme.txt", "hola\n");
         const std::string command =
             "cd '" + temp.string() + "' && zip -q sin-imagen.zip leeme.txt && mv sin-imagen.zip sin-imagen.ZIP";
         EXPECT_EQ(std::system(command.c_str()), 0);
         return temp / "sin-imagen.ZIP";
       },
       "el fichero zip no contiene ninguna imagen de disco (%1)", "the zip file holds no disc image (%1)"},
      {"folder without a catalog",
       [](const fs::path& temp) {
         WriteFile(temp / "carpeta" / "LEEME.TXT", "hola\n");
         return temp / "carpeta";
       },
       "no hay ficheros.txt en la raíz ni en una carpeta de primer nivel, ni archivos ni ficheros descritos",
       "no ficheros.txt in the root or a first-level folder, and no archive or described file"},
  };
  // Every disc is made before any window opens, because each run lists all of them as recent and
  // opens row i.
  std::vector<fs::path> discs;
  for (const OpeningCase& opening : cases) discs.push_back(opening.make(temp_.path()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Only the zip case has %1, filled with the table of image extensions. arg leaves the other
    // reasons unchanged.
    const QString reason = QString::fromUtf8(Spanish() ? cases[i].spanish : cases[i].english)
                               .arg(QString::fromStdString(ImageExtensionsText()));
    const QString path = QString::fromStdString(discs[i].string());
    const QString start = Spanish() ? QStringLiteral("No se puede abrir el disco %1: ").arg(path)
                                    : QStringLiteral("Cannot open the disc %1: ").arg(path);
    const QString shown = StatusAfterOpening(discs, static_cast<int>(i));
    // A folder's catalog is read by the menu, whose message names the catalog's folder between the two.
    EXPECT_TRUE(shown.startsWith(start) && shown.endsWith(reason)) << shown.toStdString();
    // The path is removed first, so English words in the temp folder's name cannot fail the check.
    if (Spanish()) ExpectNoEnglish(QString(shown).remove(path));
    // Each case gets a new window and session, so no state from one opening reaches the next.
    window_.reset();
    session_.reset();
  }
}

// An Error of three parts that shows as "action subject: reason", with its expected wording in
// each language.
struct WordingCase {
  const char* name;
  Error error;
  const char* spanish;
  const char* english;
};

// What the menu shows of a core error (an install refused, a disc or an archive that cannot be read): the same one
// wording for every window.
TEST_P(ErrorTexts, TheMenuWordsEveryCoreErrorInThePersonsLanguage) {
  // The host's own English text for ENOENT, which reaches the core's reasons from system calls.
  // Each language must show it as "no existe" or "does not exist".
  const std::string no_such_file = std::generic_category().message(ENOENT);
  // The cases cover a system reason nested in parentheses, a system reason after a folder, a
  // literal "%1" in a file name that must not be substituted, a number kept inside a translated
  // phrase, and a path climbing above the root.
  const std::vector<WordingCase> cases = {
      {"a system error", Error{"cannot read", "/disco/MENU/ficheros.txt", no_such_file},
       "no se puede leer /disco/MENU/ficheros.txt: no existe", "cannot read /disco/MENU/ficheros.txt: does not exist"},
      {"a reason inside a reason", Error{"cannot open", "/d/a.cue", "not a cue sheet (" + no_such_file + ")"},
       "no se puede abrir /d/a.cue: no es una hoja CUE (no existe)",
       "cannot open /d/a.cue: not a cue sheet (does not exist)"},
      {"a system error in a folder", Error{"cannot start", "dosbox", "in /juegos: " + no_such_file},
       "no se puede iniciar dosbox: en /juegos: no existe", "cannot start dosbox: in /juegos: does not exist"},
      {"a name with a mark in it", Error{"cannot open", "/d/x.zip", "100%1.ISO is encrypted"},
       "no se puede abrir /d/x.zip: 100%1.ISO está cifrado", "cannot open /d/x.zip: 100%1.ISO is encrypted"},
      {"a number in the phrase", Error{"cannot read", "/d/a.iso", "the file ends early (it is 12 bytes long)"},
       "no se puede leer /d/a.iso: el fichero termina antes de tiempo (mide 12 bytes)",
       "cannot read /d/a.iso: the file ends early (it is 12 bytes long)"},
      {"an archive that is not the shelf",
       Error{"cannot open the shelf", "/h/shelf.sqlite", "the file is another program's database, not a shelf"},
       "no se puede abrir la estantería /h/shelf.sqlite: el fichero es una base de datos de otro programa, no una "
       "estantería",
       "cannot open the shelf /h/shelf.sqlite: the file is another program's database, not a shelf"},
      {"a path off the disc", Error{"not on the disc", "..\\..\\X.ZIP", "it climbs above the disc's root"},
       "no está en el disco ..\\..\\X.ZIP: sube por encima de la raíz del disco",
       "not on the disc ..\\..\\X.ZIP: it climbs above the disc's root"},
  };
  for (const WordingCase& wording : cases) {
    SCOPED_TRACE(wording.name);
    // The same ErrorText call words the error for every window.
    const QString shown = ErrorText(wording.error);
    EXPECT_EQ(shown.toStdString(), std::string(Spanish() ? wording.spanish : wording.english));
  }
  // A reason the core words in the language in use already (the installer's) is shown as it is.
  EXPECT_EQ(ReasonText(Error{{}, {}, "sale de la carpeta de destino"}),
            QStringLiteral("sale de la carpeta de destino"));
}

// Runs every test once in Spanish and once in English, each named by its Wording's name.
INSTANTIATE_TEST_SUITE_P(Languages, ErrorTexts,
                         ::testing::Values(Wording{Language::kSpanish, "Spanish"},
                                           Wording{Language::kEnglish, "English"}),
                         [](const ::testing::TestParamInfo<Wording>& wording) {
                           return std::string(wording.param.name);
                         });

}  // namespace
}  // namespace qob::testing
