// Windows titles run in the real Wine, in the menu's own prefix (made once per test run by the runner_wine_prefix
// fixture in $XDG_DATA_HOME/qobmenu/wine), without a display: console programs only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/host_paths.h"
#include "tests/support/environment_guard.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// A catalog of one Windows 95 title, as the disc writes it.
std::filesystem::path OneTitleCatalog(const std::filesystem::path& folder) {
  return WriteFile(folder / "MENU" / "ficheros.txt",
                   "1;\"PRUEBA.ZIP\";\"Prueba\";\"1.0\";\"*\";\"01/06/1998\";\"4\";\"Programa de prueba\";"
                   "\"Freeware\";1;\"\\UTIL\\WIN95\";\"Autor\";1;10;5;\"[UTILIDADES] UTILIDADES\"\r\n");
}

class WineRun : public ::testing::Test {
 protected:
  WineRun() {
    // Console programs need no display; Wine must not look for one.
    ::unsetenv("DISPLAY");
  }
  testing::Outcome Run(const std::string& arguments) {
    return testing::RunTool("qobcat", "run 0 --file '" + catalog_.string() + "' " + arguments + " 2>&1");
  }
  TempFolder temp_;
  // A disc of its own: a title is never run from a folder inside the disc.
  std::filesystem::path catalog_ = OneTitleCatalog(temp_ / "DISC");
};

TEST_F(WineRun, SetupBatchFileRunsThroughCmd) {
  const std::filesystem::path folder = temp_ / "Mis programas" / "PRUEBA";
  WriteFile(folder / "SETUP.BAT", "@echo off\r\necho instalado> HECHO.TXT\r\n");
  const testing::Outcome dry = Run("--dest '" + folder.string() + "' --dry-run");
  EXPECT_NE(
      dry.out.find("\"environment\":[\"WINEPREFIX=" + std::string(std::getenv("XDG_DATA_HOME")) + "/qobmenu/wine\"]"),
      std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("\",\"cmd\",\"/c\",\"SETUP.BAT\"]"), std::string::npos) << dry.out;
  const testing::Outcome ran = Run("--dest '" + folder.string() + "'");
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ReadFile(folder / "HECHO.TXT"), "instalado\r\n");
}

// A 64-bit Windows console program, built now with MinGW-w64. (32-bit Windows programs take the same path, but
// this machine's kernel cannot run 32-bit code.)
TEST_F(WineRun, WindowsConsoleProgramWritesItsFile) {
  const std::optional<std::filesystem::path> compiler =
      FindProgramOnPath("x86_64-w64-mingw32-g++", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  if (!compiler) GTEST_SKIP() << "x86_64-w64-mingw32-g++ (Debian g++-mingw-w64-x86-64) is not installed";
  const std::filesystem::path folder = temp_ / "PRUEBA";
  WriteFile(temp_ / "hola.cpp",
            "#include <cstdio>\n"
            "int main() {\n"
            "  std::FILE* f = std::fopen(\"HOLA.TXT\", \"w\");\n"
            "  if (f == nullptr) return 3;\n"
            "  std::fputs(\"hola desde Windows\\n\", f);\n"
            "  return std::fclose(f) == 0 ? 7 : 3;\n"
            "}\n");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(testing::RunCommand("'" + compiler->string() + "' -O2 -static -o '" + (folder / "HOLA.EXE").string() +
                                "' '" + (temp_ / "hola.cpp").string() + "' 2>&1")
                .status,
            0);
  WriteFile(folder / "LEEME.TXT", "");
  const testing::Outcome dry = Run("--dest '" + folder.string() + "' --dry-run");
  EXPECT_NE(dry.out.find("\"runtime\":\"windows\",\"program\":\"HOLA.EXE\""), std::string::npos) << dry.out;
  const testing::Outcome ran = Run("--dest '" + folder.string() + "'");
  EXPECT_EQ(ran.status, 7) << ran.out;                                 // the program's own exit status comes back
  EXPECT_EQ(ReadFile(folder / "HOLA.TXT"), "hola desde Windows\r\n");  // written in Windows text mode
}

}  // namespace
}  // namespace qob
