/*
 * Tests the command, check and install subcommands of qobcat against a catalog built in memory and
 * a disc made in a temporary folder. Each helper passes its words through the same steps in the
 * same order: ParseCommandLine, then ResolveRecordIndex against the store's record count, and only
 * then the Run function, so usage errors end the call before any subcommand output. Catalog lines
 * are built by Line and loaded by StoreOf. The disc is opened through its menu folder, and archive
 * paths are taken relative to that folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_environment.h"
#include "tools/qobcat/install_commands.h"

namespace qob {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// A catalog line with the given file name and folder (Windows-1252 bytes) and filler elsewhere.
std::string Line(const std::string& file_name, const std::string& folder) {
  // Only the second field (file name) and the eleventh (folder) vary. The fields in between are
  // fixed filler.
  return "1;\"" + file_name + "\";\"T\";\"1\";\"*\";\"x\";\"3\";\"D\";\"x\";0;\"" + folder +
         "\";\"x\";0;1024;1024;\"[1] T\"";
}

TitleStore StoreOf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  // The buffer is one byte longer than the text, and make_unique leaves that byte zero. Ownership
  // of the buffer moves into the store.
  auto buffer = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  TitleStore store;
  store.LoadFromBytes(std::move(buffer), bytes.size());
  return store;
}

// The subcommand's words read as qobcat reads them, INDEX resolved against store, then run by run; a usage error
// goes to err and its status is returned, as qobcat does.
template <typename Run>
int WithWords(const std::string& subcommand, const std::vector<std::string>& args, const TitleStore& store,
              std::ostream& err, Run run) {
  std::vector<std::string> words = {subcommand};
  words.insert(words.end(), args.begin(), args.end());
  CommandLine line = ParseCommandLine(words);
  // The index is resolved before the Ok check, so an index beyond the catalog also ends as a usage
  // error. With five records, "9" gives status 2 and "no record with index".
  ResolveRecordIndex(line, store.RecordCount());
  if (!line.Ok()) {
    err << line.usage_error;
    return line.exit_status;
  }
  return run(line);
}

// The command subcommand only prints what would be run. It reads no disc, so it needs the store
// alone.
int Command(const TitleStore& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return WithWords("command", args, store, err,
                   [&](const CommandLine& line) { return RunCommandSubcommand(store, line, out); });
}

int Check(const TitleStore& store, const Disc& disc, const std::vector<std::string>& args, std::ostream& out,
          std::ostream& err) {
  // The parsed line is ignored: check takes no words. Words are still parsed, so "extra" is
  // rejected with status 2.
  return WithWords("check", args, store, err, [&](const CommandLine&) { return RunCheckSubcommand(store, disc, out); });
}

int Install(const TitleStore& store, const Disc& disc, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err, bool show_progress) {
  return WithWords("install", args, store, err, [&](const CommandLine& line) {
    return RunInstallSubcommand(store, disc, line, out, err, show_progress);
  });
}

TEST(QobcatCommand, PrintsTheCommandLineAndArgumentVector) {
  const TitleStore store =
      StoreOf({Line("EDITOR.ZIP", "\\UTIL\\WIN"), Line("LEEME", "\\DOCS"), Line("\xC1RBOL.ZIP", "\\JUEGOS\\\xD1")});
  struct Case {
    std::vector<std::string> args;
    std::string json;
  };
  const std::vector<Case> cases = {
      {{"0"},
       R"({"command":"unzip32 -o -d C:\\EDITOR ..\\UTIL\\WIN\\EDITOR.ZIP",)"
       R"("argv":["unzip32","-o","-d","C:\\EDITOR","..\\UTIL\\WIN\\EDITOR.ZIP"]})"},
      {{"0", "--dest", "C:\\MIS PROGRAMAS"},
       R"({"command":"unzip32 -o -d C:\\MIS PROGRAMAS ..\\UTIL\\WIN\\EDITOR.ZIP",)"
       R"("argv":["unzip32","-o","-d","C:\\MIS PROGRAMAS","..\\UTIL\\WIN\\EDITOR.ZIP"]})"},
      {{"--dest", "", "0"},
       R"({"command":"unzip32 -o -d  ..\\UTIL\\WIN\\EDITOR.ZIP",)"
       R"("argv":["unzip32","-o","-d","","..\\UTIL\\WIN\\EDITOR.ZIP"]})"},
      {{"0", "--dest", "a\"b\tc"},
       R"({"command":"unzip32 -o -d a\"b\u0009c ..\\UTIL\\WIN\\EDITOR.ZIP",)"
       R"("argv":["unzip32","-o","-d","a\"b\u0009c","..\\UTIL\\WIN\\EDITOR.ZIP"]})"},
      // A file name without "." is proposed whole.
      {{"1"},
       R"({"command":"unzip32 -o -d C:\\LEEME ..\\DOCS\\LEEME",)"
       R"("argv":["unzip32","-o","-d","C:\\LEEME","..\\DOCS\\LEEME"]})"},
      // Catalog fields are Windows-1252 and come out as UTF-8.
      {{"2"},
       R"({"command":"unzip32 -o -d C:\\ÁRBOL ..\\JUEGOS\\Ñ\\ÁRBOL.ZIP",)"
       R"("argv":["unzip32","-o","-d","C:\\ÁRBOL","..\\JUEGOS\\Ñ\\ÁRBOL.ZIP"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::ostringstream out, err;
    EXPECT_EQ(Command(store, c.args, out, err), 0);
    EXPECT_EQ(out.str(), c.json + "\n");
    EXPECT_EQ(err.str(), "");
  }
}

// Each case must fail with status 2, print nothing on out and explain on err. The cases are: "2"
// with two records, a negative or non-numeric index, trailing letters, an empty word, no index, a
// second index, --dest with no value and an unknown option.
TEST(QobcatCommand, RejectsABadIndexOrArguments) {
  const TitleStore store = StoreOf({Line("EDITOR.ZIP", "\\UTIL\\WIN"), Line("B.ZIP", "\\B")});
  const std::vector<std::vector<std::string>> cases = {
      {"2"}, {"-1"}, {"x"}, {"1x"}, {""}, {}, {"0", "1"}, {"0", "--dest"}, {"0", "--bogus", "v"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::ostringstream out, err;
    EXPECT_EQ(Command(store, args, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str(), "");
  }
}

// The disc holds real files named "*.ZIP" and "[a].zip", a directory named like an archive, and
// two links. One link leads out of the disc and one stays inside it.
TEST(QobcatCheck, ListsArchivesMissingFromTheDiscOrOutsideItOrNamedWithWildcards) {
  TempFolder root;
  const std::filesystem::path disc = root / "disc";
  std::filesystem::create_directories(disc / "menu");
  WriteFile(disc / "util/win/editor.zip", "z");
  WriteFile(disc / "juegos/ñandú.zip", "z");
  WriteFile(disc / "util/*.ZIP", "z");
  WriteFile(disc / "util/[a].zip", "z");
  WriteFile(root / "secret.zip", "z");
  // This link points to an absolute path outside the disc. It must be reported even though its
  // target exists.
  std::filesystem::create_symlink(root / "secret.zip", disc / "util/link.zip");
  // This relative link resolves to a file inside the disc, so INNER.ZIP is absent from the report.
  std::filesystem::create_symlink("win/editor.zip", disc / "util/inner.zip");
  std::filesystem::create_directories(disc / "util/dir.zip");

  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string report;
    int status;
  };
  // Status is 1 when any archive is reported and 0 otherwise. Empty or unparsable catalog lines
  // are not counted: the first case has three lines but two archives. A folder where the file
  // should be reads "not a file" yet counts as missing, giving 3 missing for three reported lines.
  // ?.ZIP does not exist, so it counts as missing, not as a wildcard.
  const std::vector<Case> cases = {
      {"all present, case ignored",
       {Line("EDITOR.ZIP", "\\UTIL\\WIN"), "",
        Line("\xD1"
             "AND\xDA.ZIP",
             "\\JUEGOS")},
       "2 archives, 0 missing, 0 outside the disc, 0 with a wildcard in the name\n",
       0},
      {"missing file, folder in its place, missing folder",
       {Line("EDITOR.ZIP", "\\UTIL\\WIN"), Line("FALTA.ZIP", "\\UTIL\\WIN"), Line("DIR.ZIP", "\\UTIL"),
        Line("X.ZIP", "\\NADA")},
       "1\t..\\UTIL\\WIN\\FALTA.ZIP\tmissing\n2\t..\\UTIL\\DIR.ZIP\tnot a file\n3\t..\\NADA\\X.ZIP\tmissing\n"
       "4 archives, 3 missing, 0 outside the disc, 0 with a wildcard in the name\n",
       1},
      {"outside the disc: up the tree, through a link; a link within the disc is fine",
       {Line("passwd", "\\..\\..\\etc"), Line("SECRET.ZIP", "\\.."), Line("LINK.ZIP", "\\UTIL"),
        Line("INNER.ZIP", "\\UTIL"), Line("NADA.ZIP", "\\..\\..")},
       "0\t..\\..\\..\\etc\\passwd\toutside the disc\n1\t..\\..\\SECRET.ZIP\toutside the disc\n"
       "2\t..\\UTIL\\LINK.ZIP\toutside the disc\n4\t..\\..\\..\\NADA.ZIP\toutside the disc\n"
       "5 archives, 0 missing, 4 outside the disc, 0 with a wildcard in the name\n",
       1},
      {"wildcards: listed, yet installable",
       {Line("*.ZIP", "\\UTIL"), Line("[A].ZIP", "\\UTIL"), Line("?.ZIP", "\\UTIL")},
       "0\t..\\UTIL\\*.ZIP\twildcard in the name\n1\t..\\UTIL\\[A].ZIP\twildcard in the name\n"
       "2\t..\\UTIL\\?.ZIP\tmissing\n3 archives, 1 missing, 0 outside the disc, 2 with a wildcard in the name\n",
       1},
      {"one archive",
       {Line("EDITOR.ZIP", "\\UTIL\\WIN")},
       "1 archive, 0 missing, 0 outside the disc, 0 with a wildcard in the name\n",
       0},
      {"no archives",
       {"", "nothing here"},
       "0 archives, 0 missing, 0 outside the disc, 0 with a wildcard in the name\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    // Each case opens the disc afresh through its menu folder. Reported paths are therefore
    // relative to MENU, hence the leading "..".
    EXPECT_EQ(Check(StoreOf(c.lines), *OpenMenuFolder(disc / "menu"), {}, out, err), c.status);
    EXPECT_EQ(out.str(), c.report);
    EXPECT_EQ(err.str(), "");
  }

  std::ostringstream out, err;
  EXPECT_EQ(Check(StoreOf({}), *OpenMenuFolder(disc / "menu"), {"extra"}, out, err), 2);
  EXPECT_NE(err.str(), "");
}

TEST(QobcatInstall, InstallsInProcessAndSaysHowItWent) {
  TempFolder root;
  const std::string archives = (root / "archives").string();
  // The archives come from a script, so their contents and entry names are not spelled out here.
  ASSERT_EQ(std::system(("python3 '" QOB_SOURCE_DIR "/tests/support/make_archives.py' '" + archives + "'").c_str()), 0);
  const std::filesystem::path disc = root / "DISC";
  std::filesystem::create_directories(disc / "MENU");
  std::filesystem::create_directories(disc / "JUEGOS/DOS");
  for (const char* name : {"DOSNAMES.ZIP", "ESCAPE.ZIP", "NOTZIP.ZIP"}) {
    std::filesystem::copy_file(root / "archives" / name, disc / "JUEGOS/DOS" / name);
  }
  // Record 1 has a lowercase folder yet installs, so folder names match regardless of case. Record
  // 4 names a real file that lies above the disc, so it is refused as not on the disc.
  const TitleStore store = StoreOf({Line("DOSNAMES.ZIP", "\\JUEGOS\\DOS"), Line("ESCAPE.ZIP", "\\juegos\\dos"),
                                    Line("NOTZIP.ZIP", "\\JUEGOS\\DOS"), Line("FALTA.ZIP", "\\JUEGOS"),
                                    Line("DOSNAMES.ZIP", "\\..\\archives")});
  // With this host environment, drive-letter destinations land under the home folder:
  // C:\JUEGOS\VIEJOS becomes home/JUEGOS/VIEJOS. A host path is used as given.
  testing::ScopedHostEnvironment host("/usr/bin:/bin", root / "home", root.path());
  const std::filesystem::path home = root / "home";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Entries that would leave the destination, use absolute or drive paths, are devices, or pass
  // through links are each reported on err. They are left out of the count. ESCAPE.ZIP installs 3
  // files with status 1.
  const std::vector<Case> cases = {
      {{"0"}, 0, "Instalado en " + (home / "DOSNAMES").string() + ": 4 ficheros\n", ""},
      {{"0", "--dest", "C:\\JUEGOS\\VIEJOS"},
       0,
       "Instalado en " + (home / "JUEGOS/VIEJOS").string() + ": 4 ficheros\n",
       ""},
      {{"0", "--dest", (root / "host path").string()},
       0,
       "Instalado en " + (root / "host path").string() + ": 4 ficheros\n",
       ""},
      {{"1", "--dest", "C:\\ESCAPE"},
       1,
       "Instalado en " + (home / "ESCAPE").string() + ": 3 ficheros (10 no instalados: ../fuera.txt y 9 más)\n",
       "qobcat: ../fuera.txt: sale de la carpeta de destino\n"
       "qobcat: /absoluto.txt: ruta absoluta\n"
       "qobcat: C:/unidad.txt: ruta con letra de unidad\n"
       "qobcat: c:relativo.txt: ruta con letra de unidad\n"
       "qobcat: a/../../subir.txt: sale de la carpeta de destino\n"
       "qobcat: ../DOS.TXT: sale de la carpeta de destino\n"
       "qobcat: dispositivo: tipo de entrada no admitido\n"
       "qobcat: enlace_fuera: enlace que apunta fuera de la carpeta de destino\n"
       "qobcat: enlace_absoluto: enlace que apunta fuera de la carpeta de destino\n"
       "qobcat: enlace_carpeta/por_enlace.txt: la ruta pasa por un enlace simbólico\n"},
      {{"2"}, 1, "", "qobcat: No se pudo instalar NOTZIP.ZIP: no es un archivo ZIP\n"},
      {{"3"}, 1, "", "qobcat: No se pudo instalar FALTA.ZIP: el archivo no existe\n"},
      {{}, 2, "", "qobcat: install needs a record INDEX\nusage: qobcat install INDEX [--dest TEXT] [--file F]\n"},
      {{"0", "--bogus", "x"}, 2, "", "qobcat: usage: qobcat install INDEX [--dest TEXT] [--file F]\n"},
      {{"4"}, 1, "", "qobcat: No se pudo instalar DOSNAMES.ZIP: el archivo no está en el disco\n"},
      {{"9"},
       2,
       "",
       "qobcat: no record with index \"9\" (the catalog has 5)\nusage: qobcat install INDEX [--dest TEXT] [--file "
       "F]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(Install(store, *OpenMenuFolder(disc / "MENU"), c.args, out, err, false), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
  // This file is extracted in the first case and left in place by the later cases. Its size must
  // match the archive entry, so non-ASCII nested names are written in full.
  EXPECT_EQ(testing::ReadFile(home / "DOSNAMES/CANCIÓN/ÚLTIMO.TXT").size(), 850u);

  std::ostringstream out;
  std::ostringstream err;
  // show_progress is on here, so progress goes to err while the summary still goes to out.
  EXPECT_EQ(Install(store, *OpenMenuFolder(disc / "MENU"), {"0", "--dest", "C:\\OTRA"}, out, err, true), 0);
  // rfind with position 0 only tests the start of err. The progress text must open with a carriage
  // return so each update overwrites the last.
  EXPECT_EQ(err.str().rfind("\rInstalando DOSNAMES.ZIP… 0 %", 0), 0u) << err.str();
  EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\033[K");  // the progress line is cleared at the end
}

}  // namespace
}  // namespace qob
