/*
 * Tests the qobcat tool's two install subcommands against a title store built in memory from
 * catalog lines. RunCommandSubcommand must print one JSON line holding the command line and its
 * argument vector and return 0 with nothing on err. For bad input it must return 2, with a message
 * on err and nothing on out. RunCheckSubcommand is run against a real temporary disc tree holding
 * files, links and a folder in a file's place, and its report and status are compared whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/install/test_support.h"
#include "tools/qobcat/install_commands.h"

namespace qob {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// A catalog line with the given file name and folder (Windows-1252 bytes) and filler elsewhere.
std::string Line(const std::string& file_name, const std::string& folder) {
  // Fields are split by ';'. The file name is the second field and the folder the eleventh; the
  // rest is fixed filler, so each test varies only those two.
  return "1;\"" + file_name + "\";\"T\";\"1\";\"*\";\"x\";\"3\";\"D\";\"x\";0;\"" + folder +
         "\";\"x\";0;1024;1024;\"[1] T\"";
}

// Builds a store from lines, each ended by CRLF, so the store's indexes follow the order of lines.
TitleStore StoreOf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  // The buffer has one byte more than the data; make_unique<char[]> value-initialises, so that
  // byte is zero.
  auto buffer = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  TitleStore store;
  // The size passed leaves out the trailing zero byte; the store takes the buffer by move.
  store.LoadFromBytes(std::move(buffer), bytes.size());
  return store;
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
    EXPECT_EQ(RunCommandSubcommand(store, c.args, out, err), 0);
    EXPECT_EQ(out.str(), c.json + "\n");
    EXPECT_EQ(err.str(), "");
  }
}

TEST(QobcatCommand, RejectsABadIndexOrArguments) {
  const TitleStore store = StoreOf({Line("EDITOR.ZIP", "\\UTIL\\WIN"), Line("B.ZIP", "\\B")});
  // Every case must give status 2: an index past the two lines, a negative index, a non-number,
  // trailing text, an empty index, no index, a second index, --dest without a value and an unknown
  // option.
  const std::vector<std::vector<std::string>> cases = {
      {"2"}, {"-1"}, {"x"}, {"1x"}, {""}, {}, {"0", "1"}, {"0", "--dest"}, {"0", "--bogus", "v"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandSubcommand(store, args, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str(), "");
  }
}

TEST(QobcatCheck, ListsArchivesMissingFromTheDiscOrOutsideItOrNamedWithWildcards) {
  TempFolder root;
  const std::filesystem::path disc = root / "disc";
  std::filesystem::create_directories(disc / "menu");
  WriteFile(disc / "util/win/editor.zip", "z");
  WriteFile(disc / "juegos/ñandú.zip", "z");
  WriteFile(disc / "util/*.ZIP", "z");
  WriteFile(disc / "util/[a].zip", "z");
  WriteFile(root / "secret.zip", "z");
  // A link whose target lies outside the disc, which check must report as outside.
  std::filesystem::create_symlink(root / "secret.zip", disc / "util/link.zip");
  // A relative link that stays inside the disc, which check accepts.
  std::filesystem::create_symlink("win/editor.zip", disc / "util/inner.zip");
  // A folder named like an archive, which must be reported as not a file.
  std::filesystem::create_directories(disc / "util/dir.zip");

  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::string report;
    int status;
  };
  // Each listed archive gets its index, its zip path and a reason, separated by tabs, and a
  // summary line follows. The status is 1 when anything is listed, else 0. Blank or unparsable
  // lines are not counted as archives. Lookup ignores case and matches the Windows-1252 name
  // against the UTF-8 file. ?.ZIP has no file on the disc and counts as missing, not as a
  // wildcard.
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
    EXPECT_EQ(RunCheckSubcommand(StoreOf(c.lines), disc / "menu", {}, out, err), c.status);
    EXPECT_EQ(out.str(), c.report);
    EXPECT_EQ(err.str(), "");
  }

  std::ostringstream out, err;
  // Any argument after the menu folder makes check return 2 with a message on err.
  EXPECT_EQ(RunCheckSubcommand(StoreOf({}), disc / "menu", {"extra"}, out, err), 2);
  EXPECT_NE(err.str(), "");
}

}  // namespace
}  // namespace qob
