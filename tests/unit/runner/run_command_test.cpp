#include "runner/run_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/launcher.h"
#include "runner/run_messages.h"
#include "tests/support/dos_program.h"
#include "tests/support/environment_guard.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using testing::DosProgramThatWrites;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

constexpr auto kExecutable = std::filesystem::perms::owner_all;

std::string WindowsHeader() {
  std::string head(64, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  head[0x3C] = 0x40;
  return head + std::string("PE\0\0", 4);
}

// A folder of stand-in emulators for the plans alone (nothing here runs them), and the data folder.
class PlanRunTest : public ::testing::Test {
 protected:
  PlanRunTest() {
    host_.data_folder = temp_ / "data" / "qobmenu";
    host_.path_variable = (temp_ / "bin").string();
  }
  std::string Emulator(const std::string& name) {
    return WriteFile(temp_ / "bin" / name, "#!/bin/sh\n", kExecutable).string();
  }
  std::filesystem::path Title(const std::string& folder,
                              const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) WriteFile(temp_ / folder / name, bytes);
    std::filesystem::create_directories(temp_ / folder);
    return temp_ / folder;
  }

  TempFolder temp_;
  RunHost host_;
};

TEST_F(PlanRunTest, DosProgramMountsTheFolderAsC) {
  const std::string dosbox = Emulator("dosbox");
  const auto folder = Title("Mis Juegos/marciano", {{"marciano.com", "\xCD\x20"}, {"LEEME.TXT", ""}});
  const RunPlan plan = PlanRun(folder, "1", std::nullopt, host_);
  ASSERT_TRUE(plan.command) << plan.error->Message();
  const std::string config = (host_.data_folder / "dosbox.conf").string();
  EXPECT_EQ(plan.command->argv, (std::vector<std::string>{dosbox, "-conf", config, "-noautoexec", "-c",
                                                          "MOUNT C \"" + folder.string() + "\"", "-c", "C:", "-c",
                                                          "MARCIANO.COM", "-c", "EXIT"}));
  EXPECT_EQ(plan.command->working_folder, folder);
  EXPECT_TRUE(plan.command->environment.empty());
  EXPECT_EQ(RunningMessage(*plan.command), "Ejecutando marciano.com en DOSBox.");

  // A batch file of a DOS title is called, so that EXIT still runs after it.
  const auto batch = Title("bat", {{"GO.BAT", "@echo off\r\n"}});
  const RunPlan called = PlanRun(batch, "01", std::nullopt, host_);
  ASSERT_TRUE(called.command);
  EXPECT_EQ(called.command->argv[9], "CALL GO.BAT");
}

TEST_F(PlanRunTest, WindowsProgramRunsInTheMenusOwnWinePrefix) {
  const std::string wine = Emulator("wine");
  const auto folder = Title("editor", {{"SETUP.EXE", WindowsHeader()}, {"EDITOR.EXE", WindowsHeader()}});
  const RunPlan plan = PlanRun(folder, "45", std::nullopt, host_);
  ASSERT_TRUE(plan.command) << plan.error->Message();
  EXPECT_EQ(plan.command->argv, (std::vector<std::string>{wine, "SETUP.EXE"}));
  EXPECT_EQ(plan.command->working_folder, folder);
  EXPECT_EQ(plan.command->environment,
            (std::vector<std::string>{"WINEPREFIX=" + (host_.data_folder / "wine").string()}));

  const auto batch = Title("bat", {{"setup.bat", "echo\r\n"}});
  const RunPlan cmd = PlanRun(batch, "3", std::nullopt, host_);
  ASSERT_TRUE(cmd.command);
  EXPECT_EQ(cmd.command->argv, (std::vector<std::string>{wine, "cmd", "/c", "setup.bat"}));
  EXPECT_EQ(RunningMessage(*cmd.command), "Ejecutando setup.bat en Wine.");
}

TEST_F(PlanRunTest, Wine64WhenThereIsNoWine) {
  const std::string wine64 = Emulator("wine64");
  const RunPlan plan = PlanRun(Title("t", {{"A.EXE", WindowsHeader()}}), "4", std::nullopt, host_);
  ASSERT_TRUE(plan.command);
  EXPECT_EQ(plan.command->argv.front(), wine64);
}

TEST_F(PlanRunTest, ProblemsAndTheirMessages) {
  Emulator("dosbox");
  const auto two = Title("two", {{"UNO.EXE", "MZ"}, {"DOS.COM", "\xC3"}});
  struct Case {
    const char* label;
    std::filesystem::path folder;
    const char* code;
    std::optional<std::string> program;
    RunProblem problem;
    const char* message;
  };
  const Case cases[] = {
      {"OS/2", two, "2", std::nullopt, RunProblem::kSystemCannotRun,
       "Los programas para OS/2 no se pueden ejecutar aquí."},
      {"CE and Linux", two, "78", std::nullopt, RunProblem::kSystemCannotRun,
       "Los programas para Windows CE y Linux no se pueden ejecutar aquí."},
      {"not installed", temp_ / "nada", "1", std::nullopt, RunProblem::kNotInstalled,
       "No existe la carpeta de destino: instale el título antes de ejecutarlo."},
      {"no folder at all", "", "1", std::nullopt, RunProblem::kNotInstalled, ""},
      {"no program", Title("docs", {{"LEEME.TXT", ""}}), "1", std::nullopt, RunProblem::kNoProgram,
       "No hay ningún programa (.EXE, .COM o .BAT) en la carpeta del título."},
      {"two programs", two, "1", std::nullopt, RunProblem::kChooseProgram,
       "Elija el programa con las flechas y pulse Intro."},
      {"not among them", two, "1", "TRES.EXE", RunProblem::kProgramNotFound,
       "Ese programa no está en la carpeta del título."},
      {"a path, not a name", two, "1", "../two/UNO.EXE", RunProblem::kProgramNotFound,
       "Ese programa no está en la carpeta del título."},
      {"no Wine", Title("win", {{"SETUP.EXE", WindowsHeader()}}), "4", std::nullopt, RunProblem::kEmulatorMissing,
       "Instale el paquete wine para ejecutar programas de Windows."},
      {"quote", Title("say \"hi\"", {{"A.COM", "\xC3"}}), "1", std::nullopt, RunProblem::kFolderNotMountable,
       "DOSBox no puede abrir esta carpeta: use una más corta, sin comillas ni %."},
      {"percent", Title("100%", {{"A.COM", "\xC3"}}), "1", std::nullopt, RunProblem::kFolderNotMountable, ""},
      {"line break", Title("a\nb", {{"A.COM", "\xC3"}}), "1", std::nullopt, RunProblem::kFolderNotMountable, ""},
      {"long", Title(std::string(kDosboxFolderLimit, 'l'), {{"A.COM", "\xC3"}}), "1", std::nullopt,
       RunProblem::kFolderNotMountable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunPlan plan = PlanRun(c.folder, c.code, c.program, host_);
    EXPECT_FALSE(plan.command);
    EXPECT_EQ(plan.problem, c.problem);
    ASSERT_TRUE(plan.error);
    if (*c.message != '\0') {
      EXPECT_EQ(RunProblemMessage(plan), c.message);
    }
  }
  EXPECT_EQ(PlanRun(two, "1", std::nullopt, host_).programs, (std::vector<std::string>{"DOS.COM", "UNO.EXE"}));
  // The person's choice, in any case.
  const RunPlan chosen = PlanRun(two, "1", "uno.exe", host_);
  ASSERT_TRUE(chosen.command);
  EXPECT_EQ(chosen.command->program, "UNO.EXE");

  std::filesystem::remove(temp_ / "bin" / "dosbox");
  const RunPlan no_dosbox = PlanRun(two, "1", "DOS.COM", host_);
  EXPECT_EQ(no_dosbox.problem, RunProblem::kEmulatorMissing);
  EXPECT_EQ(RunProblemMessage(no_dosbox), "Instale el paquete dosbox para ejecutar programas de DOS.");
}

TEST(HostRunHost, DataFolderFollowsXdgDataHome) {
  {
    testing::EnvironmentGuard env({{"XDG_DATA_HOME", "/datos"}, {"HOME", "/home/ana"}});
    EXPECT_EQ(HostRunHost().data_folder, "/datos/qobmenu");
  }
  {
    testing::EnvironmentGuard env({{"XDG_DATA_HOME", "relativa"}, {"HOME", "/home/ana"}});
    EXPECT_EQ(HostRunHost().data_folder, "/home/ana/.local/share/qobmenu");
  }
}

// The real DOSBox, headless, runs a DOS program in a folder whose name DOSBox's shell must take whole.
TEST(RunInDosbox, ProgramWritesItsFileInTheTitleFolder) {
  TempFolder temp;
  testing::EnvironmentGuard env(
      {{"HOME", (temp / "home").string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  std::filesystem::create_directories(temp / "home");
  for (const std::string name : {"Mis Juegos", "it's & <more>", "Música"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path folder = temp / name / "MARCIANO";
    WriteFile(folder / "MARCIANO.COM", DosProgramThatWrites("PUNTOS.TXT", "0 puntos\r\n"));
    RunHost host = HostRunHost();
    host.data_folder = temp / "data" / "qobmenu";
    const RunPlan plan = PlanRun(folder, "1", std::nullopt, host);
    ASSERT_TRUE(plan.command) << plan.error->Message();
    ASSERT_EQ(PrepareRun(*plan.command), std::nullopt);
    const WaitOutcome ran = StartAndWait(plan.command->argv, plan.command->working_folder, plan.command->environment);
    ASSERT_FALSE(ran.error) << ran.error->Message();
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ReadFile(folder / "PUNTOS.TXT"), "0 puntos\r\n");
  }
  EXPECT_TRUE(std::filesystem::exists(temp / "data" / "qobmenu" / "dosbox.conf"));
  EXPECT_FALSE(std::filesystem::exists(temp / "home" / ".dosbox"));  // the person's own settings stay untouched
}

}  // namespace
}  // namespace qob
