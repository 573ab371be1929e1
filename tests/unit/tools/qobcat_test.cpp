#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/disc_images.h"
#include "tests/support/environment_guard.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/install/destination_cases.h"

namespace {

using qob::testing::Outcome;

Outcome Qobcat(const std::string& arguments) {
  return qob::testing::RunTool("qobcat", arguments);
}

// With HOME set, where "C:\X" destinations lead.
Outcome Qobcat(const std::string& arguments, const std::filesystem::path& home) {
  return qob::testing::RunCommand("HOME='" + home.string() + "' " + std::string(QOB_BINARY_DIR) + "/qobcat " +
                                  arguments);
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const std::string kCatalog = std::string(QOB_SOURCE_DIR) + "/sample-disc/MENU/ficheros.txt";

TEST(Qobcat, DumpAndCountReadTheCatalogAsTheMenuDoes) {
  EXPECT_EQ(Qobcat("count " + kCatalog).out, "60\n");
  Outcome dump = Qobcat("dump " + kCatalog);
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(Lines(dump.out), 60);
  EXPECT_NE(
      dump.out.find("{\"index\":21,\"FileName\":\"EDITOR.ZIP\",\"Title\":\"Editor de textos\",\"Version\":\"2.1\","
                    "\"Subtitle\":\"Incluye manual\",\"SystemCode\":\"3\",\"Description\":\"Editor de textos "
                    "con resaltado de sintaxis.\",\"Folder\":\"\\\\UTIL\\\\WIN\",\"UnzippedKb\":\" 1500\","
                    "\"ZippedKb\":\" 600\",\"Topic\":\"UTILIDADES\"}\n"),
      std::string::npos);
}

TEST(Qobcat, ListAndDetailsFollowTheMenusRules) {
  Outcome start = Qobcat("list --file " + kCatalog);
  EXPECT_EQ(Lines(start.out), 22);
  EXPECT_EQ(start.out.substr(0, start.out.find('\n')), "27\tAgenda Mañana 3.2");
  // No system selected: a search switches all of them on; a blank text becomes "*".
  EXPECT_EQ(Lines(Qobcat("list --file " + kCatalog + " --systems none --text '  '").out), 57);
  EXPECT_EQ(Lines(Qobcat("list --file " + kCatalog + " --systems none").out), 0);
  EXPECT_EQ(Qobcat("list --file " + kCatalog + " --category GRAFICOS").out,
            "54\tÁlbum de fotos 1.0\n37\tFondos de escritorio \n");
  EXPECT_EQ(Qobcat("list --file " + kCatalog + " --systems dos --text 'DÓNDE'").out, "9\t¿Dónde está la pareja? 1.1\n");
  EXPECT_EQ(Qobcat("details 21 --file " + kCatalog).out,
            "{\"lblArchivo\":\"EDITOR.ZIP\",\"lblZipped\":\" 600\",\"lblUnzipped\":\" 1500\",\"lblCarpeta\":"
            "\"\\\\UTIL\\\\WIN\",\"lblSystem\":\"Windows 3.x\",\"descripcion_de_fichero\":\"Editor de textos 2.1"
            "\\u000D\\u000AIncluye manual\\u000D\\u000A\\u000D\\u000AEditor de textos con resaltado de sintaxis.\","
            "\"txtDestino\":\"C:\\\\EDITOR\"}\n");
}

TEST(Qobcat, FoldAccentsForgivesAccentsInTheTextSearchOnly) {
  const std::string list = "list --file " + kCatalog + " --systems none ";
  EXPECT_EQ(Qobcat(list + "--text basico").out, "");
  const std::string both =
      "35\tCurso de inglés interactivo 1.0\n0\tManual básico del PC \n";  // no version: a blank ends the entry
  EXPECT_EQ(Qobcat(list + "--text basico --fold-accents").out, both);
  EXPECT_EQ(Qobcat(list + "--text BÁSICO").out, both);
  // A flag takes no value, wherever it stands.
  EXPECT_EQ(Qobcat("list --fold-accents --file " + kCatalog + " --text manana").out, "27\tAgenda Mañana 3.2\n");
  EXPECT_EQ(Qobcat("list --text '*' --fold-accents --file " + kCatalog).out,
            Qobcat("list --text '*' --file " + kCatalog).out);
  for (const char* usage : {"--fold-accents", "--category GRAFICOS --fold-accents"}) {
    SCOPED_TRACE(usage);
    EXPECT_EQ(Qobcat(list + usage + " 2>/dev/null").status, 2);
  }
}

TEST(Qobcat, ErrorsHaveTheirExitStatus) {
  EXPECT_EQ(Qobcat("count /nonexistent/ficheros.txt 2>/dev/null").status, 1);
  EXPECT_EQ(Qobcat("count /nonexistent/ficheros.txt 2>&1").out,
            "qobcat: cannot read /nonexistent/ficheros.txt: No such file or directory\n");
  for (const char* usage :
       {"", "frobnicate", "list --text a --category b", "details 999", "list --systems beos", "count a b"}) {
    SCOPED_TRACE(usage);
    EXPECT_EQ(Qobcat(std::string(usage) + " --file " + kCatalog + " 2>/dev/null").status, 2);
  }
  EXPECT_EQ(Qobcat("--help").status, 0);
}

// Every subcommand that takes an INDEX reads it with the same rule: decimal digits naming one of the 60 records.
TEST(Qobcat, EverySubcommandTakesTheSameIndexTexts) {
  struct Case {
    std::string index;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"0", true},    {"21", true},  {"59", true},   {"007", true},
      {"60", false},  {"-1", false}, {"-0", false},  {"+1", false},
      {" 1", false},  {"1 ", false}, {"0x1", false}, {"1.0", false},
      {"1e1", false}, {"x", false},  {"''", false},  {"99999999999999999999", false},
  };
  for (const char* subcommand : {"details", "command", "ls", "show"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(subcommand) + " [" + c.index + "]");
      const Outcome outcome = Qobcat(std::string(subcommand) + " '" + c.index + "' --file " + kCatalog + " 2>&1");
      EXPECT_EQ(outcome.status, c.accepted ? 0 : 2) << outcome.out;
      if (!c.accepted) {
        EXPECT_NE(outcome.out.find("qobcat: no record with index"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("\nusage: qobcat " + std::string(subcommand) + " INDEX"), std::string::npos)
            << outcome.out;
      }
    }
  }
}

// Looking inside a title: ls and show on the sample disc, whose read-mes are DOS texts in code page 850.
TEST(Qobcat, LsAndShowLookInsideATitlesArchive) {
  const std::string disc = "--disc '" + std::string(QOB_SOURCE_DIR) + "/sample-disc' ";
  const Outcome ls = Qobcat(disc + "ls 27");
  EXPECT_EQ(ls.status, 0);
  EXPECT_EQ(ls.out,
            "588\t1998-06-01 12:00\tdeflated\tLEEME.TXT\n"
            "253\t1998-06-01 12:00\tdeflated\tLICENCIA.TXT\n"
            "223\t1998-06-01 12:00\tdeflated\tAGENDA.DOC\n");
  const Outcome show = Qobcat(disc + "show 27");
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.out.substr(0, show.out.find("\n\n")), "Agenda Mañana 3.2\n=================");
  EXPECT_NE(show.out.find("¿Olvida las citas? Agenda Mañana le avisa a tiempo de reuniones, cumpleaños"),
            std::string::npos)
      << show.out;
  EXPECT_NE(show.out.find("\nAutor: Soft Meseta.\n"), std::string::npos);
  EXPECT_EQ(show.out.find('\r'), std::string::npos);
  // A named entry, letter case ignored; the other texts of the archive are Windows-1252 and decode as DOS text.
  EXPECT_EQ(Qobcat(disc + "show 27 agenda.doc").out.substr(0, 28), "AGENDA.DOC - manual de Agend");
  // The catalog file's folder is the disc, as for the other subcommands.
  EXPECT_EQ(Qobcat("show 27 --file " + kCatalog).out, show.out);
}

// A disc folder whose catalog names the archives made by tests/support/make_listing_archives.py, one record
// each, in this order: TEXTS.ZIP, OLD.ZIP, NOTZIP.ZIP, CUT.ZIP, GONE.ZIP (missing), NOREADME.ZIP, and a record
// that names no archive.
class QobcatInside : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disc_ = new qob::testing::TempFolder;
    const std::filesystem::path archives = disc_->path() / "TITULOS";
    ASSERT_EQ(std::system(("python3 '" + std::string(QOB_SOURCE_DIR) + "/tests/support/make_listing_archives.py' '" +
                           archives.string() + "'")
                              .c_str()),
              0);
    // An archive with no read-me: OLD.ZIP's neighbours alone would do, but a plain one says it better.
    ASSERT_EQ(std::system(("cd '" + archives.string() +
                           "' && printf 'x\\r\\n' > DATOS.TXT && zip -q -X NOREADME.ZIP "
                           "DATOS.TXT && rm DATOS.TXT")
                              .c_str()),
              0);
    std::string catalog;
    int number = 1;
    for (const char* name : {"TEXTS.ZIP", "OLD.ZIP", "NOTZIP.ZIP", "CUT.ZIP", "GONE.ZIP", "NOREADME.ZIP", "*"}) {
      catalog += std::to_string(number++) + ";\"" + name +
                 "\";\"T\";\"1\";\"*\";\"x\";\"3\";\"D\";\"x\";0;\"\\TITULOS\";\"x\";0;1024;1024;\"[1] T\"\r\n";
    }
    qob::testing::WriteFile(disc_->path() / "MENU/ficheros.txt", catalog);
  }
  static void TearDownTestSuite() {
    delete disc_;
    disc_ = nullptr;
  }
  static Outcome Run(const std::string& arguments) {
    return Qobcat("--disc '" + disc_->path().string() + "' " + arguments);
  }
  static qob::testing::TempFolder* disc_;
};
qob::testing::TempFolder* QobcatInside::disc_ = nullptr;

TEST_F(QobcatInside, ListsNamesAsTheInstallerWritesThem) {
  const Outcome ls = Run("ls 0");
  EXPECT_EQ(ls.status, 0);
  EXPECT_NE(ls.out.find("5\t1998-05-17 10:30\tdeflated\tCARPETA/AÑO.TXT\n"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("0\t1998-05-17 10:30\tdeflated\tCARPETA/\n"), std::string::npos);
  EXPECT_NE(ls.out.find("\t../FUERA.TXT\tnot installed: sale de la carpeta de destino\n"), std::string::npos);
  EXPECT_NE(Run("ls 1").out.find("\tshrunk\tLEAME.TXT\n"), std::string::npos);
}

TEST_F(QobcatInside, ShowsTheReadmeDecodedByDefault) {
  const Outcome diz = Run("show 0");  // FILE_ID.DIZ comes before LEEME.TXT, and is box-drawn in code page 437
  EXPECT_EQ(diz.status, 0);
  EXPECT_EQ(diz.out, "╒════════╕\n│ Oca  ñ │\n╘════════╛\n");
  EXPECT_EQ(Run("show 0 LEEME.TXT").out,
            "Juego de la Oca\nAutor: Íñigo Muñoz.\n¿Cómo se juega? Tire el dado y avance.\n");
  const Outcome old = Run("show 1");  // shrunk: through Info-ZIP unzip
  EXPECT_EQ(old.status, 0);
  EXPECT_EQ(old.out.rfind("Léame de un programa de 1991. ", 0), 0u) << old.out;
}

TEST_F(QobcatInside, BadInputIsOneClearLineAndStatusOne) {
  struct Case {
    std::string arguments;
    std::string message;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"show 0 NADA.TXT", "qobcat: TEXTS.ZIP has no entry NADA.TXT (qobcat ls 0 lists them)\n"},
      {"show 0 JUEGO.EXE",
       "qobcat: no se puede mostrar TEXTS.ZIP/JUEGO.EXE: no es un texto (parece un programa o datos)\n"},
      {"show 0 CARPETA", "qobcat: TEXTS.ZIP has no entry CARPETA (qobcat ls 0 lists them)\n"},
      {"ls 2", "qobcat: no se puede leer NOTZIP.ZIP: no es un archivo ZIP\n"},
      {"show 3", "qobcat: no se puede leer CUT.ZIP: el archivo está incompleto (cortado antes de su índice)\n"},
      {"ls 4", "qobcat: no se puede leer GONE.ZIP: el archivo no existe\n"},
      {"show 5", "qobcat: NOREADME.ZIP has no FILE_ID.DIZ, LEEME.TXT, LEAME.TXT or README.TXT\n"},
      {"ls 6", "qobcat: record 6 names no archive\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = Run(c.arguments + " 2>&1 >/dev/null");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.message);
  }
  for (const char* usage : {"show", "ls", "ls 0 LEEME.TXT", "show 0 A B", "show 0 --dest x"}) {
    SCOPED_TRACE(usage);
    EXPECT_EQ(Run(std::string(usage) + " 2>/dev/null").status, 2);
  }
}

TEST_F(QobcatInside, AHugeEntryIsCutAtSixtyFourKibibytesAndSaysSo) {
  const Outcome shown = Run("show 0 GRANDE.TXT 2>/dev/null");
  EXPECT_EQ(shown.status, 1);
  // 65,536 bytes of 30-byte lines: 2,184 whole lines (the CR LF become LF, the í two bytes) and 16 bytes more.
  EXPECT_EQ(Lines(shown.out), 2185);
  EXPECT_EQ(shown.out.rfind("Línea de un texto muy largo.\n", 0), 0u);
  EXPECT_EQ(Run("show 0 GRANDE.TXT 2>&1 >/dev/null").out,
            "qobcat: GRANDE.TXT: cut after its first 65536 of 6000000 bytes\n");
}

}  // namespace

namespace qob {
namespace {

using testing::ImageKind;
using testing::SampleImages;

// Each with a cache of its own: an archived image is indexed or unpacked on its first opening there.
class QobcatOnAnImage : public ::testing::TestWithParam<ImageKind> {
 protected:
  testing::TempFolder cache_;
  testing::EnvironmentGuard environment_{{{"XDG_CACHE_HOME", cache_.path().string()}}};
};

// Everything qobcat says about the sample disc, read from one place.
std::string Everything(const std::string& disc) {
  std::string all;
  for (const std::string command :
       {"count", "dump", "list", "list --systems dos,os2,win3,winnt,wince,linux", "list --text editor",
        "list --category GRAFICOS", "details 0", "details 21", "details 59", "command 21", "check", "ls 27", "show 27",
        "show 54 licencia.txt", "ls 59"}) {
    Outcome outcome = Qobcat("--disc '" + disc + "' " + command);
    all += command + " -> " + std::to_string(outcome.status) + "\n" + outcome.out;
  }
  return all;
}

// Every name under folder (links not followed) with a file's size and, when small, its text: what an install must
// leave alone.
std::map<std::string, std::string> Everything(const std::filesystem::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string seen;
    if (entry.is_regular_file() && !entry.is_symlink()) {
      seen = std::to_string(entry.file_size()) + (entry.file_size() <= 64 ? " " + testing::ReadFile(entry) : "");
    }
    all[entry.path().lexically_relative(folder).string()] = seen;
  }
  return all;
}

// The plan's table of destinations through the real program: what it says, its status, and what it leaves.
TEST(QobcatInstall, RefusesDestinationsNoInstallationMayWriteInto) {
  const testing::TempFolder root;
  const testing::DestinationLayout layout(root.path());
  const std::string disc = "--disc '" + layout.disc.string() + "' ";
  for (const testing::DestinationCase& c : testing::DestinationCases(root.path(), layout)) {
    SCOPED_TRACE(c.name + ": \"" + c.destino + "\"");
    const std::map<std::string, std::string> before = Everything(root.path());
    const Outcome install = Qobcat(disc + "install 0 --dest '" + c.destino + "' 2>&1", layout.home);
    if (c.refusal.empty()) {
      EXPECT_EQ(install.out, "Instalado en " + c.lands_in.string() + ": 3 ficheros\n");
      EXPECT_EQ(install.status, 0);
      EXPECT_EQ(testing::ReadFile(c.lands_in / "LICENCIA.TXT").size(), 253u);
      // What this row made goes, so that the next rows start from the same place.
      for (const auto& [name, seen] : Everything(root.path())) {
        if (!before.contains(name)) std::filesystem::remove_all(root / name);
      }
    } else {
      EXPECT_EQ(install.out, "qobcat: No se pudo instalar JUEGO.ZIP: " + c.refusal + "\n");
      EXPECT_EQ(install.status, 1);
      // F4's way on the command line refuses the same folders.
      const Outcome run = Qobcat(disc + "run 0 --dry-run --dest '" + c.destino + "' 2>&1", layout.home);
      EXPECT_EQ(run.out, "qobcat: No se puede ejecutar el título: " + c.refusal + "\n");
      EXPECT_EQ(run.status, 1);
    }
    EXPECT_EQ(Everything(root.path()), before);
  }
  // A file name that begins with a dot proposes "C:\" alone: home, which keeps its own .bashrc.
  const Outcome proposed = Qobcat(disc + "install 1 2>&1", layout.home);
  EXPECT_EQ(proposed.out, "qobcat: No se pudo instalar .ZIP: la carpeta de destino no puede ser la carpeta personal\n");
  EXPECT_EQ(proposed.status, 1);
  EXPECT_EQ(testing::ReadFile(layout.home / ".bashrc"), "# mío\n");
  EXPECT_FALSE(std::filesystem::exists(layout.home / "LICENCIA.TXT"));
}

// On an English desktop qobcat's installer says in English what the menu says there; its own diagnostics are
// English in any language.
TEST(QobcatInstall, SpeaksTheDesktopsLanguage) {
  const testing::TempFolder root;
  const testing::DestinationLayout layout(root.path());
  struct Case {
    const char* locale;
    std::string installed;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"en_US.UTF-8", "Installed in " + (layout.home / "INGLES").string() + ": 3 files\n",
       "qobcat: Could not install .ZIP: the destination folder cannot be the home folder\n"},
      {"es_ES.UTF-8", "Instalado en " + (layout.home / "INGLES").string() + ": 3 ficheros\n",
       "qobcat: No se pudo instalar .ZIP: la carpeta de destino no puede ser la carpeta personal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::string qobcat =
        "env -u QOBMENU_LANG -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=" + std::string(c.locale) + " HOME='" +
        layout.home.string() + "' " + QOB_BINARY_DIR + "/qobcat --disc '" + layout.disc.string() + "' ";
    const Outcome installed = testing::RunCommand(qobcat + "install 0 --dest 'C:\\INGLES' 2>&1");
    EXPECT_EQ(installed.out, c.installed);
    EXPECT_EQ(installed.status, 0);
    const Outcome refused = testing::RunCommand(qobcat + "install 1 2>&1");
    EXPECT_EQ(refused.out, c.refused);
    EXPECT_EQ(refused.status, 1);
    std::filesystem::remove_all(layout.home / "INGLES");
  }
}

// What installing a few titles from a disc says and leaves behind: each title is installed into home, emptied
// first, so that messages naming the destination read the same for every disc.
std::string InstallSome(const std::string& disc, const std::filesystem::path& home) {
  std::string all;
  for (const std::string index : {"0", "21", "27", "59"}) {
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    Outcome outcome = Qobcat("--disc '" + disc + "' install " + index + " --dest 'C:\\QOB' 2>&1", home);
    all += "install " + index + " -> " + std::to_string(outcome.status) + "\n" + outcome.out;
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
      if (entry.is_regular_file()) files[entry.path().lexically_relative(home).string()] = testing::ReadFile(entry);
    }
    for (const auto& [name, content] : files) all += name + " " + std::to_string(content.size()) + " " + content + "\n";
  }
  return all;
}

TEST_P(QobcatOnAnImage, SaysWhatItSaysOfTheFolder) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::string image = SampleImages::Get().Of(GetParam()).string();
  const std::string folder = std::string(QOB_SOURCE_DIR) + "/sample-disc";
  const std::string from_folder = Everything(folder);
  EXPECT_NE(from_folder.find("check -> 0\n60 archives, 0 missing, 0 outside the disc, 0 with a wildcard in the name\n"),
            std::string::npos);
  // The archives too are read straight out of the image.
  EXPECT_NE(from_folder.find("show 27 -> 0\nAgenda Mañana 3.2\n"), std::string::npos);
  EXPECT_EQ(Everything(image), from_folder);

  testing::TempFolder temp;
  const std::string installed_from_folder = InstallSome(folder, temp / "home");
  EXPECT_NE(installed_from_folder.find("install 21 -> 0\nInstalado en " + (temp / "home/QOB").string()),
            std::string::npos)
      << installed_from_folder;
  EXPECT_EQ(InstallSome(image, temp / "home"), installed_from_folder);
  EXPECT_EQ(Qobcat("--disc '" + image + "' -v count 2>&1 >/dev/null").out,
            "qobcat: menu folder \\MENU (the only folder holding ficheros.txt)\n");
  // A deflated image left its index, its tree and its catalog in the cache, a 7z its unpacked copy, a CHD its unpacked
  // data track, one entry (the names that begin with one key) for all those openings, which after the first read that
  // entry; an image file and a stored member need none.
  const std::filesystem::path images = cache_ / "qobmenu/images";
  std::set<std::string> entries;
  std::vector<std::string> names;
  if (std::filesystem::is_directory(images)) {
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
      const std::string name = entry.path().filename().string();
      entries.insert(name.substr(0, name.find('.')));
      names.push_back(name.substr(name.find('.') == std::string::npos ? name.size() : name.rfind('.')));
    }
  }
  std::sort(names.begin(), names.end());
  const std::string kind = GetParam().name;
  const bool chd = kind.starts_with("chd_");
  EXPECT_EQ(entries.size(), kind == "zip_iso" || kind == "zip_bin_cue" || kind == "iso_in_7z" || chd ? 1u : 0u);
  if (kind == "zip_iso" || kind == "zip_bin_cue") {
    EXPECT_EQ(names, (std::vector<std::string>{".kept", ".tree", ".zidx"}));
  }
  if (chd) {
    EXPECT_EQ(names, std::vector<std::string>{".iso"});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, QobcatOnAnImage, ::testing::ValuesIn(testing::ImageKinds()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(QobcatDisc, FirstOpeningOfAnArchivedImageShowsProgressOnATerminalOnly) {
  ASSERT_TRUE(SampleImages::Get().ok());
  for (const auto& [file, step] :
       {std::pair{"zipped.zip", "indexing"}, std::pair{"packed.7z", "unpacking"}, std::pair{"cdzl.chd", "unpacking"}}) {
    SCOPED_TRACE(file);
    testing::TempFolder cache;
    const std::string image = (SampleImages::Get().Folder() / file).string();
    const std::string command = "XDG_CACHE_HOME='" + cache.path().string() + "' " + std::string(QOB_BINARY_DIR) +
                                "/qobcat --disc '" + image + "' count";
    // script gives qobcat a terminal for its standard error (and output); the terminal turns "\n" into "\r\n".
    const std::string on_terminal = "script -qec \"" + command + "\" /dev/null";
    const Outcome first = qob::testing::RunCommand(on_terminal);
    EXPECT_NE(first.out.find(std::string("\rqobcat: ") + step + " " + image + ": "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("100%\r\n60\r\n"), std::string::npos) << first.out;
    EXPECT_EQ(qob::testing::RunCommand(on_terminal).out, "60\r\n");
    // Not a terminal: nothing but the answer, on the first opening too.
    std::filesystem::remove_all(cache.path() / "qobmenu");
    EXPECT_EQ(qob::testing::RunCommand(command + " 2>&1").out, "60\n");
  }
}

TEST(QobcatDisc, BadDiscsEndWithAMessageAndStatusOne) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::string images = SampleImages::Get().Folder().string();
  testing::TempFolder temp;
  const std::string chd = testing::ReadHostFile(SampleImages::Get().Folder() / "cdlz.chd");
  testing::WriteHostFile(temp / "half.chd", chd.substr(0, chd.size() / 2));
  struct Case {
    std::string disc;
    std::string message;
  };
  // A folder without a catalog, without archives and without description files: no title at all.
  const testing::TempFolder empty;
  std::ofstream(empty / "LEEME.TXT") << "nada";
  const std::vector<Case> cases = {
      {"/dev/null", "qobcat: cannot open /dev/null: not a regular file\n"},
      {(temp / "half.chd").string(), "qobcat: cannot open the CHD image " + (temp / "half.chd").string() +
                                         ": its map lies outside the file (the file may be cut short)\n"},
      {std::string(QOB_SOURCE_DIR) + "/README.md", "not a disc image (no ISO 9660 file system found)"},
      {empty.path().string(), "cannot read " + empty.path().string() +
                                  ": no ficheros.txt in the root or a first-level folder, and no archive or "
                                  "described file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disc);
    Outcome outcome = Qobcat("--disc '" + c.disc + "' count 2>&1");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
  }
  EXPECT_EQ(Qobcat("--disc '" + images + "/plain.iso' count --file x 2>/dev/null").status, 2);
  EXPECT_EQ(Qobcat("--disc 2>/dev/null").status, 2);
}

}  // namespace
}  // namespace qob

namespace {

// True when text holds a byte or character a terminal would act on rather than show: C0 controls but the line
// feeds and tabs qobcat writes itself, DEL, C1 controls as UTF-8 (U+0080 to U+009F) and lone bytes 0x80 to 0x9F.
bool HoldsTerminalControls(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
    if (byte >= 0x80 && byte <= 0x9F && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0xC0)) {
      // A continuation byte is fine after a lead byte of a longer sequence; alone, it reaches the terminal as C1.
      std::size_t lead = i;
      while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
      if (static_cast<unsigned char>(text[lead]) < 0xC0 || i - lead > 3) return true;
    }
  }
  return false;
}

// A disc whose catalog and archive names hold what a terminal acts on: ESC [2J (clear the screen), an OSC title,
// BEL, LF, NUL-free C1 (U+009B, CSI) and a lone byte 0x9B. Record 0's archive is there, with such entry names;
// record 1's archive is missing.
class QobcatHostileNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disc_ = new qob::testing::TempFolder;
    const std::string script =
        "import sys, zipfile, os\n"
        "root = sys.argv[1]\n"
        "os.makedirs(os.path.join(root, 'MENU'))\n"
        "os.makedirs(os.path.join(root, 'TITULOS'))\n"
        "archive = os.path.join(root.encode(), b'TITULOS', b'E\\x1b[2J\\x07.ZIP')\n"
        "with open(archive, 'wb') as f, zipfile.ZipFile(f, 'w') as z:\n"
        "    for name in ['clear\\x1b[2J.txt', 'bel\\x07.txt', 'lf\\nname.txt', 'csi\\u009b[31m.txt',\n"
        "                 'osc\\x1b]0;owned\\x07.txt', '../fuera\\x1b[5m.txt']:\n"
        "        z.writestr(name, 'x')\n"
        "    info = zipfile.ZipInfo('raw.txt')\n"
        "    z.writestr(info, 'x')\n"
        "data = open(archive, 'rb').read().replace(b'raw.txt', b'ra\\x9b.txt')\n"
        "open(archive, 'wb').write(data)\n"
        "line = "
        "b'1;\"E\\x1b[2J\\x07.ZIP\";\"T\\x1b]0;owned\\x07\\x81\";\"1\";\"*\";\"x\";\"3\";\"D\";\"x\";0;\"\\\\TITULOS\";"
        "'\n"
        "line += b'\"x\";0;1;1;\"[1] T\"\\r\\n'\n"
        "line += b'2;\"F\\x1b[2J\\x9b.ZIP\";\"U\\x07\";\"1\";\"*\";\"x\";\"3\";\"D\";\"x\";0;\"\\\\TITULOS\";'\n"
        "line += b'\"x\";0;1;1;\"[1] T\"\\r\\n'\n"
        "open(os.path.join(root, 'MENU', 'ficheros.txt'), 'wb').write(line)\n";
    const std::filesystem::path script_file = disc_->path() / "make.py";
    qob::testing::WriteFile(script_file, script);
    ASSERT_EQ(
        std::system(("python3 '" + script_file.string() + "' '" + (disc_->path() / "disc").string() + "'").c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete disc_;
    disc_ = nullptr;
  }
  static qob::testing::TempFolder* disc_;
};
qob::testing::TempFolder* QobcatHostileNames::disc_ = nullptr;

TEST_F(QobcatHostileNames, NoControlByteReachesTheTerminal) {
  struct Case {
    std::string words;
    int lines;  // of standard output and error together: a LF in a name starts none
  };
  const std::vector<Case> cases = {
      {"list --systems none --text '*'", 2},
      {"ls 0", 7},
      {"check", 3},
      {"verify", 4},
      {"install 0 --dest 'C:\\QOB'", 2},
      {"show 0 NADA.TXT", 1},
  };
  const std::filesystem::path home = disc_->path() / "home";
  std::filesystem::create_directories(home);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const Outcome outcome = Qobcat("--disc '" + (disc_->path() / "disc").string() + "' -v " + c.words + " 2>&1", home);
    EXPECT_FALSE(HoldsTerminalControls(outcome.out)) << outcome.out;
    EXPECT_EQ(Lines(outcome.out), c.lines + 1) << outcome.out;  // -v: the menu folder's line
  }
}

}  // namespace
