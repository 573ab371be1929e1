// qobcat on a disc whose titles are LZH, RAR, 7z, CAB, ARJ and ARC archives and a plain file (made at test time by
// tests/support/make_other_archives.py): install, ls, show and verify as a person runs them, from the disc's folder
// and from an image of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/disc_images.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

class QobcatOtherArchives : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    root_ = new testing::TempFolder();
    const std::string make =
        "python3 '" QOB_SOURCE_DIR "/tests/support/make_other_archives.py' " + Quoted(*root_ / "fixture") + " disc";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(testing::MakeImage(*root_ / "fixture" / "disc", *root_ / "disc.iso", "--names joliet"));
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  // The disc as a folder, or as an image of it.
  static fs::path Disc() { return GetParam() ? *root_ / "disc.iso" : *root_ / "fixture" / "disc"; }
  // qobcat with its home in home_ and words after --disc.
  std::string Qobcat(const std::string& words, const std::string& path = "/usr/bin:/bin") const {
    return "HOME=" + Quoted(home_.path()) + " PATH=" + path + " " + QOB_BINARY_DIR "/qobcat --disc " + Quoted(Disc()) +
           " " + words + " 2>&1";
  }

  testing::TempFolder home_;
  static inline testing::TempFolder* root_ = nullptr;
};

struct TitleCase {
  int record;
  const char* name;
  const char* method;  // what ls says of LEEME.TXT's method
  const char* year;    // where AÑO.TXT lands; empty: nowhere
};

const std::vector<TitleCase>& TitleCases() {
  static const std::vector<TitleCase> cases = {
      {0, "GOOD.LZH", "lzh", "DATOS/AÑO.TXT"},
      {1, "GOOD.RAR", "rar", "DATOS/AÑO.TXT"},
      {2, "GOOD.7Z", "7z", "DATOS/AÑO.TXT"},
      {3, "GOOD.CAB", "cab", "DATOS/AÑO.TXT"},
      {4, "GOOD.ARJ", "stored", "DATOS/AÑO.TXT"},
      {5, "GOOD.ARC", "stored", "AÑO.TXT"},
      {6, "LEEME.TXT", "file", ""},
  };
  return cases;
}

TEST_P(QobcatOtherArchives, EachKindInstallsListsShowsAndVerifies) {
  for (const TitleCase& c : TitleCases()) {
    SCOPED_TRACE(c.name);
    const std::string record = std::to_string(c.record);
    const fs::path destination = home_ / ("T" + record);
    const auto install = RunCommand(Qobcat("install " + record + " --dest " + Quoted(destination)));
    EXPECT_EQ(install.status, 0) << install.out;
    EXPECT_NE(install.out.find("Instalado en " + destination.string()), std::string::npos) << install.out;
    EXPECT_EQ(testing::ReadFile(destination / "LEEME.TXT"),
              "L\x82"
              "ame: t\xA1tulo de prueba\r\n");
    if (*c.year != '\0') {
      EXPECT_EQ(testing::ReadFile(destination / c.year).substr(0, 13), "A\xA4o de 1998\r\n");
    }

    const auto ls = RunCommand(Qobcat("ls " + record));
    EXPECT_EQ(ls.status, 0) << ls.out;
    // An archive's time is its entry's; a plain file's, the time it is read.
    const std::string date = *c.year != '\0' ? "1998-05-17 10:30\t" : "";
    EXPECT_NE(ls.out.find("25\t" + date), std::string::npos) << ls.out;
    EXPECT_NE(ls.out.find(std::string("\t") + c.method + "\tLEEME.TXT\n"), std::string::npos) << ls.out;
    if (*c.year != '\0') {
      EXPECT_NE(ls.out.find(std::string("\t") + c.year + "\n"), std::string::npos) << ls.out;
    }

    const auto show = RunCommand(Qobcat("show " + record));
    EXPECT_EQ(show.status, 0) << show.out;
    EXPECT_EQ(show.out, "Léame: título de prueba\n");
  }
  const auto verify = RunCommand(Qobcat("verify"));
  EXPECT_EQ(verify.status, 1) << verify.out;  // the hostile and false titles
  for (const TitleCase& c : TitleCases()) {
    EXPECT_NE(verify.out.find(std::string("..\\TITULOS\\") + c.name + "\tsound\t"), std::string::npos) << verify.out;
  }
  EXPECT_NE(verify.out.find("..\\TITULOS\\HOSTILE.LZH\tbad-entries"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("..\\TITULOS\\HOSTILE.ARJ\tbad-entries"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("..\\TITULOS\\FALSO.ARJ\tnot-zip"), std::string::npos) << verify.out;
}

TEST_P(QobcatOtherArchives, HostileTitlesInstallOnlyWhatStaysInside) {
  for (const char* record : {"7", "8"}) {
    SCOPED_TRACE(record);
    const fs::path destination = home_ / "JUEGOS" / record;
    const auto install = RunCommand(Qobcat(std::string("install ") + record + " --dest " + Quoted(destination)));
    EXPECT_EQ(install.status, 1) << install.out;
    EXPECT_NE(install.out.find("qobcat: ../FUERA.TXT: sale de la carpeta de destino"), std::string::npos)
        << install.out;
    EXPECT_NE(install.out.find("qobcat: /ABSOLUTO.TXT: ruta absoluta"), std::string::npos) << install.out;
    EXPECT_TRUE(fs::exists(destination / "DENTRO.TXT"));
    EXPECT_FALSE(fs::exists(home_ / "JUEGOS" / "FUERA.TXT"));
    EXPECT_FALSE(fs::exists("/ABSOLUTO.TXT"));
  }
}

TEST_P(QobcatOtherArchives, WithoutArjOrNomarchTheMessageNamesTheProgram) {
  struct Case {
    const char* record;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"4", "No se pudo instalar GOOD.ARJ: es un archivo ARJ y no se encontró el programa arj"},
      {"5", "No se pudo instalar GOOD.ARC: es un archivo ARC y no se encontró el programa nomarch"},
  };
  const testing::TempFolder empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const auto install = RunCommand(
        Qobcat(std::string("install ") + c.record + " --dest " + Quoted(home_ / "SIN"), empty.path().string()));
    EXPECT_EQ(install.status, 1);
    EXPECT_NE(install.out.find(c.message), std::string::npos) << install.out;
    EXPECT_FALSE(fs::exists(home_ / "SIN" / "LEEME.TXT"));
    // The listing is read here, without the program.
    const auto ls = RunCommand(Qobcat(std::string("ls ") + c.record, empty.path().string()));
    EXPECT_EQ(ls.status, 0) << ls.out;
    EXPECT_NE(ls.out.find("LEEME.TXT"), std::string::npos) << ls.out;
  }
}

INSTANTIATE_TEST_SUITE_P(FolderAndImage, QobcatOtherArchives, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "image" : "folder"; });

}  // namespace
}  // namespace qob
