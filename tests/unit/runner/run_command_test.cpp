/*
 * Tests run planning. PlanRun turns a title folder, system code, optional program name, RunHost
 * and optional disc drive into a DOSBox or Wine command, or a RunProblem whose message
 * RunProblemMessage gives. PrepareRun writes the settings files the command names before
 * StartAndWait launches it. ProgramMemory keeps each folder's last chosen program in a bounded
 * file. Most tests inspect only argv, using do-nothing shell scripts named like the emulators.
 * RunInDosbox starts DOSBox itself, headless through SDL's dummy drivers.
 */
#include "runner/run_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "disc/disc.h"
#include "host/launcher.h"
#include "runner/program_memory.h"
#include "runner/run_messages.h"
#include "tests/support/disc_images.h"
#include "tests/support/dos_program.h"
#include "tests/support/environment_guard.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using testing::DosProgramThatWrites;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Owner read, write and execute, so a script counts as an executable emulator on the search path.
constexpr auto kExecutable = std::filesystem::perms::owner_all;

// Builds the same layout as an MZ header whose offset at 0x3C is 64, with "PE\0\0" at byte 64, so
// the file reads as a Windows program.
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
    // The search path holds only temp_/bin, so an emulator exists for a plan only if the test has
    // written it there.
    host_.path_variable = (temp_ / "bin").string();
  }
  std::string Emulator(const std::string& name) {
    // The full path of the script is returned, because plans put the found emulator's path as
    // argv[0].
    return WriteFile(temp_ / "bin" / name, "#!/bin/sh\n", kExecutable).string();
  }
  std::filesystem::path Title(const std::string& folder,
                              const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) WriteFile(temp_ / folder / name, bytes);
    // The folder is created after the writes, so a title given no files still exists as an empty
    // folder.
    std::filesystem::create_directories(temp_ / folder);
    return temp_ / folder;
  }

  TempFolder temp_;
  RunHost host_;
};

TEST_F(PlanRunTest, DosProgramMountsTheFolderAsC) {
  const std::string dosbox = Emulator("dosbox");
  const auto folder = Title("Mis Juegos/marciano", {{"marciano.com", "\xCD\x20"}, {"LEEME.TXT", ""}});
  // Code "1" is DOS, and no program is named. LEEME.TXT is not a program, so marciano.com is the
  // only candidate.
  const RunPlan plan = PlanRun(folder, "1", std::nullopt, host_);
  ASSERT_TRUE(plan.command) << plan.error->Message();
  const std::string config = (host_.data_folder / "dosbox.conf").string();
  // The program line is upper-cased (marciano.com gives MARCIANO.COM), while the mount keeps the
  // folder's path exactly and quoted.
  EXPECT_EQ(plan.command->argv, (std::vector<std::string>{dosbox, "-conf", config, "-noautoexec", "-c",
                                                          "MOUNT C \"" + folder.string() + "\"", "-c", "C:", "-c",
                                                          "MARCIANO.COM", "-c", "EXIT"}));
  EXPECT_EQ(plan.command->working_folder, folder);
  EXPECT_TRUE(plan.command->environment.empty());
  // The message keeps the file name as it is on disc.
  EXPECT_EQ(RunningMessage(*plan.command), "Ejecutando marciano.com en DOSBox.");

  // A batch file of a DOS title is called, so that EXIT still runs after it.
  const auto batch = Title("bat", {{"GO.BAT", "@echo off\r\n"}});
  const RunPlan called = PlanRun(batch, "01", std::nullopt, host_);
  ASSERT_TRUE(called.command);
  // argv[9] is the program line: emulator, -conf, file, -noautoexec, then pairs of -c with MOUNT
  // C, C: and the program.
  EXPECT_EQ(called.command->argv[9], "CALL GO.BAT");
}

TEST_F(PlanRunTest, EachDosTitleHasItsOwnSettingsReadAfterTheMenus) {
  const std::string dosbox = Emulator("dosbox");
  host_.title_settings_folder = temp_ / "config" / "dosbox";
  const auto folder = Title("Mis Juegos/Nave 2", {{"NAVE.COM", "\xC3"}});
  // Setting title_settings_folder makes the plan name a per-title settings file.
  const RunPlan plan = PlanRun(folder, "1", std::nullopt, host_);
  ASSERT_TRUE(plan.command);
  const std::filesystem::path own = plan.command->title_config;
  EXPECT_EQ(own.parent_path(), host_.title_settings_folder);
  // A file name starting with the folder's last component, the blank replaced by '_' and followed
  // by '-', passes: rfind(prefix, 0) == 0 tests for a leading match, so "Nave 2" gives "Nave_2-…".
  EXPECT_EQ(own.filename().string().rfind("Nave_2-", 0), 0u) << own;
  // Another folder with the same last name gets a different file, so the name after '-' depends on
  // more than that component.
  EXPECT_NE(own, TitleDosboxConfig(host_.title_settings_folder, temp_ / "Otros" / "Nave 2"));
  // DOSBox reads its -conf files in turn, each over the ones before: the title's comes after the menu's.
  const std::vector<std::string> head(plan.command->argv.begin(), plan.command->argv.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{dosbox, "-conf", (host_.data_folder / "dosbox.conf").string(), "-conf",
                                            own.string(), "-noautoexec"}));

  // PrepareRun returns no error on success. The first call creates the title's file, holding the
  // folder's path and a commented-out cycles line.
  ASSERT_FALSE(PrepareRun(*plan.command));
  const std::string example = ReadFile(own);
  EXPECT_NE(example.find(folder.string()), std::string::npos) << example;
  EXPECT_NE(example.find("# cycles="), std::string::npos) << example;
  WriteFile(own, "[cpu]\ncycles=3000\n");  // the person's own settings are never written over
  ASSERT_FALSE(PrepareRun(*plan.command));
  EXPECT_EQ(ReadFile(own), "[cpu]\ncycles=3000\n");
}

TEST_F(PlanRunTest, WindowsProgramRunsInTheMenusOwnWinePrefix) {
  const std::string wine = Emulator("wine");
  const auto folder = Title("editor", {{"SETUP.EXE", WindowsHeader()}, {"EDITOR.EXE", WindowsHeader()}});
  // Under code "45", SETUP.EXE wins over EDITOR.EXE by the installer-first rule.
  const RunPlan plan = PlanRun(folder, "45", std::nullopt, host_);
  ASSERT_TRUE(plan.command) << plan.error->Message();
  EXPECT_EQ(plan.command->argv, (std::vector<std::string>{wine, "SETUP.EXE"}));
  EXPECT_EQ(plan.command->working_folder, folder);
  // The only environment entry is a WINEPREFIX inside the menu's data folder.
  EXPECT_EQ(plan.command->environment,
            (std::vector<std::string>{"WINEPREFIX=" + (host_.data_folder / "wine").string()}));

  const auto batch = Title("bat", {{"setup.bat", "echo\r\n"}});
  const RunPlan cmd = PlanRun(batch, "3", std::nullopt, host_);
  ASSERT_TRUE(cmd.command);
  // Code "3" makes the .BAT a Windows program, so it is run through cmd /c under Wine.
  EXPECT_EQ(cmd.command->argv, (std::vector<std::string>{wine, "cmd", "/c", "setup.bat"}));
  EXPECT_EQ(RunningMessage(*cmd.command), "Ejecutando setup.bat en Wine.");
}

TEST_F(PlanRunTest, TheProgramChosenLastForTheFolderIsStartedWhileItIsThere) {
  Emulator("dosbox");
  host_.program_memory = temp_ / "config" / "programs";
  const auto folder = Title("juegos", {{"ALFA.COM", "\xC3"}, {"BETA.COM", "\xC3"}});
  // Two programs and nothing remembered leave the choice to the person.
  EXPECT_EQ(PlanRun(folder, "1", std::nullopt, host_).problem, RunProblem::kChooseProgram);
  ASSERT_FALSE(RememberProgram(host_.program_memory, folder, "BETA.COM"));
  // Remembering a program for a different folder has no effect on this one.
  ASSERT_FALSE(RememberProgram(host_.program_memory, temp_ / "otra", "ALFA.COM"));
  RunPlan plan = PlanRun(folder, "1", std::nullopt, host_);
  ASSERT_TRUE(plan.command);
  EXPECT_EQ(plan.command->program, "BETA.COM");
  // A program named wins over the one remembered; a remembered one the folder lost is passed over.
  EXPECT_EQ(PlanRun(folder, "1", "alfa.com", host_).command->program, "ALFA.COM");
  std::filesystem::remove(folder / "BETA.COM");
  plan = PlanRun(folder, "1", std::nullopt, host_);
  ASSERT_TRUE(plan.command);
  // BETA.COM is now gone, so ALFA.COM is the only program left and is chosen.
  EXPECT_EQ(plan.command->program, "ALFA.COM");
}

TEST(ProgramMemory, TheLatestChoiceOfAFolderFromAFileThatNeverBlocksNorGrowsPastItsBound) {
  TempFolder temp;
  const std::filesystem::path file = temp / "programs";
  // A memory file that does not exist yields no program.
  EXPECT_FALSE(RememberedProgram(file, "/home/ana/JUEGO"));
  // RememberProgram returns nothing on success and an error when it refuses.
  ASSERT_FALSE(RememberProgram(file, "/home/ana/JUEGO", "SETUP.EXE"));
  ASSERT_FALSE(RememberProgram(file, "/home/ana/Mis\tJuegos", "A.EXE"));
  ASSERT_FALSE(RememberProgram(file, "/home/ana/JUEGO", "JUEGO.EXE"));
  EXPECT_EQ(RememberedProgram(file, "/home/ana/JUEGO"), "JUEGO.EXE");
  EXPECT_EQ(RememberedProgram(file, "/home/ana/Mis\tJuegos"), "A.EXE");
  // Each line is the program, a tab, then the folder. Lines run oldest first, and remembering a
  // folder again drops its old line and appends the new one. The tab inside "Mis\tJuegos" reads
  // back intact.
  EXPECT_EQ(ReadFile(file), "A.EXE\t/home/ana/Mis\tJuegos\nJUEGO.EXE\t/home/ana/JUEGO\n");
  // A folder whose name holds a line break would read back as two lines: it is not kept.
  EXPECT_TRUE(RememberProgram(file, "/home/ana/a\nb", "A.EXE"));
  EXPECT_EQ(ReadFile(file), "A.EXE\t/home/ana/Mis\tJuegos\nJUEGO.EXE\t/home/ana/JUEGO\n");

  // At most the bound of folders, the oldest dropped.
  std::string full;
  // The file is filled to exactly the bound, so one more folder must push out the first line,
  // /f/0.
  for (std::size_t i = 0; i < kMostRememberedPrograms; ++i) full += "P.EXE\t/f/" + std::to_string(i) + "\n";
  WriteFile(file, full);
  ASSERT_FALSE(RememberProgram(file, "/home/ana/JUEGO", "JUEGO.EXE"));
  EXPECT_FALSE(RememberedProgram(file, "/f/0"));
  EXPECT_EQ(RememberedProgram(file, "/f/1"), "P.EXE");
  EXPECT_EQ(RememberedProgram(file, "/home/ana/JUEGO"), "JUEGO.EXE");

  // A file grown past the bytes read is read by its tail; a FIFO is no file and is never waited on.
  WriteFile(file, std::string(2 * kMostRememberedBytes, 'x') + "\nLAST.EXE\t/g\n");
  EXPECT_EQ(RememberedProgram(file, "/g"), "LAST.EXE");
  const std::filesystem::path fifo = temp / "fifo";
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here. Getting no
  // program back therefore shows the FIFO was not read as a file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(RememberedProgram(fifo, "/g"));
}

TEST_F(PlanRunTest, Wine64WhenThereIsNoWine) {
  const std::string wine64 = Emulator("wine64");
  // Only wine64 was written to the search path, so it becomes argv[0].
  const RunPlan plan = PlanRun(Title("t", {{"A.EXE", WindowsHeader()}}), "4", std::nullopt, host_);
  ASSERT_TRUE(plan.command);
  EXPECT_EQ(plan.command->argv.front(), wine64);
}

TEST_F(PlanRunTest, ProblemsAndTheirMessages) {
  Emulator("dosbox");
  // DOS.COM carries a byte table, so the .COM case is not a short MZ file.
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
    // Each case must still carry an error even when its message is not compared.
    if (*c.message != '\0') {
      EXPECT_EQ(RunProblemMessage(plan), c.message);
    }
  }
  // When a choice is needed, the candidates come back in name order.
  EXPECT_EQ(PlanRun(two, "1", std::nullopt, host_).programs, (std::vector<std::string>{"DOS.COM", "UNO.EXE"}));
  // The person's choice, in any case.
  const RunPlan chosen = PlanRun(two, "1", "uno.exe", host_);
  ASSERT_TRUE(chosen.command);
  EXPECT_EQ(chosen.command->program, "UNO.EXE");

  // The program is found but no emulator is, and the missing emulator is the problem reported.
  std::filesystem::remove(temp_ / "bin" / "dosbox");
  const RunPlan no_dosbox = PlanRun(two, "1", "DOS.COM", host_);
  EXPECT_EQ(no_dosbox.problem, RunProblem::kEmulatorMissing);
  EXPECT_EQ(RunProblemMessage(no_dosbox), "Instale el paquete dosbox para ejecutar programas de DOS.");
}

TEST(HostRunHost, DataFolderFollowsXdgDataHome) {
  {
    // Each guard lasts only for its block, so the next case starts from the previous environment.
    testing::EnvironmentGuard env({{"XDG_DATA_HOME", "/datos"}, {"HOME", "/home/ana"}});
    EXPECT_EQ(HostRunHost().data_folder, "/datos/qobmenu");
  }
  {
    testing::EnvironmentGuard env({{"XDG_DATA_HOME", "relativa"}, {"HOME", "/home/ana"}});
    // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share.
    EXPECT_EQ(HostRunHost().data_folder, "/home/ana/.local/share/qobmenu");
  }
}

// The disc as D: in DOSBox's lines, between C:'s mount and the program: an image DOSBox reads itself, else the disc's
// folder as a CD-ROM; a path the shell would read otherwise is left out and said so; a Windows title has no D:.
TEST_F(PlanRunTest, TheDiscIsDriveDWhenDosboxCanTakeItsPath) {
  Emulator("dosbox");
  Emulator("wine");
  const auto folder = Title("marciano", {{"MARCIANO.COM", "\xCD\x20"}});
  const auto windows = Title("win", {{"A.EXE", WindowsHeader()}});
  struct Case {
    std::string name;
    DiscDrive drive;
    std::vector<std::string> lines;  // the -c lines between MOUNT C and C:
    bool noted = false;
  };
  // A DiscDrive holds an image path, then a folder. An image is preferred when both are given and
  // is mounted with IMGMOUNT ... -t iso, even for a cue sheet. A path with a quote, %, a control
  // character or over the limit gives no D: line and a note instead.
  const std::vector<Case> cases = {
      {"image", {"/discos/Juego 1.iso", ""}, {"-c", "IMGMOUNT D \"/discos/Juego 1.iso\" -t iso"}},
      {"image first", {"/discos/juego.cue", "/discos/juego"}, {"-c", "IMGMOUNT D \"/discos/juego.cue\" -t iso"}},
      {"folder", {"", "/discos/Mi disco"}, {"-c", "MOUNT D \"/discos/Mi disco\" -t cdrom"}},
      {"neither", {}, {}},
      {"quote", {"/discos/a\"b.iso", ""}, {}, true},
      {"percent", {"", "/discos/100%"}, {}, true},
      {"control", {"/discos/a\nb.iso", ""}, {}, true},
      {"long", {"/" + std::string(kDosboxFolderLimit, 'x') + ".iso", ""}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No title settings folder is set, so argv starts dosbox, -conf, file, -noautoexec, -c, then
    // MOUNT C at index 5.
    const RunPlan plan = PlanRun(folder, "1", std::nullopt, host_, c.drive);
    ASSERT_TRUE(plan.command);
    const std::vector<std::string>& argv = plan.command->argv;
    ASSERT_GE(argv.size(), 12u);
    EXPECT_EQ(argv[5], "MOUNT C \"" + folder.string() + "\"");
    // The slice between index 6 and the last six items holds only the D: lines. It is empty for
    // the unmounted cases, when argv has exactly 12 items.
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 6, argv.end() - 6), c.lines);
    EXPECT_EQ(std::vector<std::string>(argv.end() - 6, argv.end()),
              (std::vector<std::string>{"-c", "C:", "-c", "MARCIANO.COM", "-c", "EXIT"}));
    EXPECT_EQ(plan.command->drive_note.empty(), !c.noted) << plan.command->drive_note;
    const RunPlan in_wine = PlanRun(windows, "4", std::nullopt, host_, c.drive);
    ASSERT_TRUE(in_wine.command);
    // A Windows title ignores the drive: its argv stays the emulator and the program.
    EXPECT_EQ(in_wine.command->argv.size(), 2u);
  }
}

// The real DOSBox finds the disc the title came from as D:, from an ISO file, a cue sheet and a folder disc; from an
// image it cannot read (Nero) there is no D:, and the title still runs.
TEST(RunInDosbox, TheTitleFindsItsDiscAsD) {
  // Every case needs the sample disc images.
  ASSERT_TRUE(testing::SampleImages::Get().ok());
  TempFolder temp;
  testing::EnvironmentGuard env(
      {{"HOME", (temp / "home").string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  std::filesystem::create_directories(temp / "home");
  const std::filesystem::path images = testing::SampleImages::Get().Folder();
  const std::filesystem::path sample = std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc";
  const std::string catalog = ReadFile(sample / "MENU" / "ficheros.txt");
  const std::vector<std::pair<std::filesystem::path, bool>> discs = {
      {images / "plain.iso", true}, {images / "mode1.cue", true}, {sample, true}, {images / "nero.nrg", false}};
  for (const auto& [location, has_d] : discs) {
    SCOPED_TRACE(location.filename().string());
    Result<std::unique_ptr<Disc>> disc = OpenDisc(location);
    ASSERT_TRUE(disc.ok()) << disc.error().Message();
    const std::filesystem::path folder = temp / location.filename() / "JUEGO";
    // The batch file copies the catalog from D:, so VISTO.TXT appears only when D: was mounted.
    WriteFile(folder / "JUEGO.BAT", "@ECHO OFF\r\nCOPY D:\\MENU\\FICHEROS.TXT C:\\VISTO.TXT\r\n");
    RunHost host = HostRunHost();
    host.data_folder = temp / "data" / "qobmenu";
    // DiscDriveOf builds the image-or-folder drive from the opened disc.
    const RunPlan plan = PlanRun(folder, "1", std::nullopt, host, DiscDriveOf(**disc));
    ASSERT_TRUE(plan.command) << plan.error->Message();
    // PrepareRun must run before the start, because it writes the settings files the command line
    // names.
    ASSERT_EQ(PrepareRun(*plan.command), std::nullopt);
    const WaitOutcome ran = StartAndWait(plan.command->argv, plan.command->working_folder, plan.command->environment);
    ASSERT_FALSE(ran.error) << ran.error->Message();
    EXPECT_EQ(ran.exit_status, 0);
    if (has_d) {
      // The copied file equals the disc's own catalog, which shows D: is the disc's root.
      EXPECT_EQ(ReadFile(folder / "VISTO.TXT"), catalog);
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder / "VISTO.TXT"));
    }
  }
}

// The real DOSBox, headless, runs a DOS program in a folder whose name DOSBox's shell must take whole.
TEST(RunInDosbox, ProgramWritesItsFileInTheTitleFolder) {
  TempFolder temp;
  testing::EnvironmentGuard env(
      {{"HOME", (temp / "home").string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  std::filesystem::create_directories(temp / "home");
  // The names use a blank, an apostrophe, &, angle brackets and a non-ASCII letter. The program's
  // file lands in that exact folder only if C: was mounted on it.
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
  // The menu's DOSBox settings are written into the data folder set for these runs.
  EXPECT_TRUE(std::filesystem::exists(temp / "data" / "qobmenu" / "dosbox.conf"));
  EXPECT_FALSE(std::filesystem::exists(temp / "home" / ".dosbox"));  // the person's own settings stay untouched
}

}  // namespace
}  // namespace qob
