#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/disc/disc_images.h"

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
  for (const char* subcommand : {"details", "command"}) {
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

}  // namespace

namespace qob {
namespace {

using testing::ImageKind;
using testing::SampleImages;

class QobcatOnAnImage : public ::testing::TestWithParam<ImageKind> {};

// Everything qobcat says about the sample disc, read from one place.
std::string Everything(const std::string& disc) {
  std::string all;
  for (const std::string command :
       {"count", "dump", "list", "list --systems dos,os2,win3,winnt,wince,linux", "list --text editor",
        "list --category GRAFICOS", "details 0", "details 21", "details 59", "command 21", "check"}) {
    Outcome outcome = Qobcat("--disc '" + disc + "' " + command);
    all += command + " -> " + std::to_string(outcome.status) + "\n" + outcome.out;
  }
  return all;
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
  EXPECT_EQ(Everything(image), from_folder);

  testing::TempFolder temp;
  const std::string installed_from_folder = InstallSome(folder, temp / "home");
  EXPECT_NE(installed_from_folder.find("install 21 -> 0\nInstalado en " + (temp / "home/QOB").string()),
            std::string::npos)
      << installed_from_folder;
  EXPECT_EQ(InstallSome(image, temp / "home"), installed_from_folder);
  EXPECT_EQ(Qobcat("--disc '" + image + "' -v count 2>&1 >/dev/null").out,
            "qobcat: menu folder \\MENU (the only folder holding ficheros.txt)\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, QobcatOnAnImage, ::testing::ValuesIn(testing::ImageKinds()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(QobcatDisc, BadDiscsEndWithAMessageAndStatusOne) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::string images = SampleImages::Get().Folder().string();
  struct Case {
    std::string disc;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/dev/null", "qobcat: cannot open /dev/null: not a regular file\n"},
      {std::string(QOB_SOURCE_DIR) + "/README.md", "not a disc image (no ISO 9660 file system found)"},
      {std::string(QOB_SOURCE_DIR) + "/sample-disc/UTIL",
       "cannot read " + std::string(QOB_SOURCE_DIR) + "/sample-disc/UTIL/ficheros.txt: No such file"},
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
