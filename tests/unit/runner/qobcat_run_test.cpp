// qobcat run on the sample disc: Marcianos al ataque installed, then run in the real DOSBox.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/environment_guard.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/selection/catalog_lines.h"

namespace qob {
namespace {

using testing::ReadFile;
using testing::TempFolder;

const std::string kDisc = std::string(QOB_SOURCE_DIR) + "/sample-disc";

testing::Outcome Qobcat(const std::string& arguments) {
  return testing::RunTool("qobcat", "--disc '" + kDisc + "' " + arguments + " 2>&1");
}

// The index of Marcianos al ataque, from the DOS listing.
std::string MarcianoIndex() {
  const std::string list = Qobcat("list --systems dos").out;
  const std::size_t at = list.find("\tMarcianos al ataque");
  if (at == std::string::npos) return "none";
  const std::size_t start = list.rfind('\n', at);
  return list.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
}

TEST(QobcatRun, InstalledDosTitleRunsInDosbox) {
  TempFolder temp;
  testing::EnvironmentGuard env({{"HOME", temp.path().string()},
                                 {"XDG_DATA_HOME", (temp / "data").string()},
                                 {"SDL_VIDEODRIVER", "dummy"},
                                 {"SDL_AUDIODRIVER", "dummy"}});
  const std::string index = MarcianoIndex();
  // Not installed yet: the proposed destination (the home folder's MARCIANO) is not there.
  const testing::Outcome early = Qobcat("run " + index);
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.out.find("instale el título antes de ejecutarlo"), std::string::npos) << early.out;

  ASSERT_EQ(Qobcat("install " + index).status, 0);
  const std::string folder = (temp / "MARCIANO").string();
  const testing::Outcome dry = Qobcat("run " + index + " --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.out;
  EXPECT_NE(dry.out.find("\"runtime\":\"dos\",\"program\":\"MARCIANO.COM\",\"folder\":\"" + folder + "\""),
            std::string::npos)
      << dry.out;
  // The disc it came from, a folder, is D:.
  const std::string disc = std::filesystem::absolute(kDisc).string();
  EXPECT_NE(dry.out.find("\"-c\",\"MOUNT C \\\"" + folder + "\\\"\",\"-c\",\"MOUNT D \\\"" + disc +
                         "\\\" -t cdrom\",\"-c\",\"C:\",\"-c\",\"MARCIANO.COM\",\"-c\",\"EXIT\"]"),
            std::string::npos)
      << dry.out;
  EXPECT_FALSE(std::filesystem::exists(temp / "MARCIANO" / "PUNTOS.TXT"));  // a dry run runs nothing

  const testing::Outcome ran = Qobcat("run " + index);
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(ReadFile(temp / "MARCIANO" / "PUNTOS.TXT"), "Marcianos al ataque: 0 puntos\r\n");

  // Another destination, named by the person, with a blank; and a program asked for by name.
  ASSERT_EQ(Qobcat("install " + index + " --dest 'C:\\Mis Juegos\\MARCIANO'").status, 0);
  EXPECT_EQ(Qobcat("run " + index + " --dest 'C:\\Mis Juegos\\MARCIANO' --program marciano.com").status, 0);
  EXPECT_TRUE(std::filesystem::exists(temp / "Mis Juegos" / "MARCIANO" / "PUNTOS.TXT"));
  const testing::Outcome other = Qobcat("run " + index + " --program MARCIANO.DOC");
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("Ese programa no está en la carpeta del título."), std::string::npos) << other.out;
  EXPECT_EQ(Qobcat("run " + index + " --dest ''").status, 1);  // not the current folder
  EXPECT_EQ(Qobcat("run").status, 2);
  EXPECT_EQ(Qobcat("run " + index + " --dest").status, 2);
}

// A DOS game whose archive holds its sound set-up, an editor and the game, and a read-me that names the game.
TEST(QobcatRun, TheProgramTheReadMeNamesIsStarted) {
  TempFolder temp;
  testing::EnvironmentGuard env({{"HOME", temp.path().string()}, {"XDG_DATA_HOME", (temp / "data").string()}});
  const std::filesystem::path disc = temp / "disc";
  testing::WriteFile(
      disc / "MENU" / "ficheros.txt",
      testing::CatalogLine({.file_name = "ESPACIO.ZIP", .title = "Espacio", .system = "1", .folder = "\\JUEGOS"}));
  std::filesystem::create_directories(disc / "JUEGOS");
  ASSERT_EQ(testing::RunCommand("cd '" + (disc / "JUEGOS").string() +
                                "' && python3 -c \"import zipfile; z = zipfile.ZipFile('ESPACIO.ZIP', 'w'); "
                                "[z.writestr(n, 'MZ') for n in ('SETUP.EXE', 'EDITOR.EXE', 'ESPACIO.EXE')]; "
                                "z.writestr('LEEME.TXT', 'Para jugar, escriba ESPACIO y pulse Intro.')\"")
                .status,
            0);
  const std::string qobcat = "--disc '" + disc.string() + "' ";
  ASSERT_EQ(testing::RunTool("qobcat", qobcat + "install 0 --dest C:\\ESPACIO").status, 0);
  const testing::Outcome dry = testing::RunTool("qobcat", qobcat + "run 0 --dest C:\\ESPACIO --dry-run 2>&1");
  EXPECT_EQ(dry.status, 0) << dry.out;
  EXPECT_NE(dry.out.find("\"program\":\"ESPACIO.EXE\""), std::string::npos) << dry.out;

  // Without its read-me, the set-up goes last and the person chooses between the other two, the best first.
  std::filesystem::remove(temp / "ESPACIO" / "LEEME.TXT");
  testing::WriteFile(disc / "JUEGOS" / "ESPACIO.ZIP", "");
  const testing::Outcome choose = testing::RunTool("qobcat", qobcat + "run 0 --dest C:\\ESPACIO 2>&1");
  EXPECT_EQ(choose.status, 1);
  EXPECT_NE(choose.out.find("choose one with --program: EDITOR.EXE ESPACIO.EXE SETUP.EXE"), std::string::npos)
      << choose.out;
}

}  // namespace
}  // namespace qob
