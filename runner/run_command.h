#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/disc.h"
#include "runner/program_choice.h"
#include "text/error.h"

namespace qob {

// Why a title cannot be run as asked.
enum class RunProblem {
  kNone,
  kSystemCannotRun,     // the title is for OS/2, Windows CE or Linux
  kNotInstalled,        // its folder is not there
  kNoProgram,           // its folder holds no program
  kChooseProgram,       // ChooseProgram leaves a real choice: the person chooses, from the best first
  kProgramNotFound,     // the program asked for is not among the folder's programs
  kEmulatorMissing,     // neither dosbox (DOS) nor wine (Windows) is on PATH
  kFolderNotMountable,  // DOSBox cannot mount the folder as it is named
};

// Where this host keeps what the runner needs: the folders searched for dosbox and wine (PATH's text) and the
// menu's own data folder ($XDG_DATA_HOME/qobmenu), which holds DOSBox's settings and Wine's prefix.
struct RunHost {
  std::string path_variable;
  std::filesystem::path data_folder;
  std::filesystem::path program_memory;  // the programs the person chose (ProgramMemoryFile); empty: none kept
  // Each DOS title's own DOSBox settings, read after the menu's: ConfigFolder()/dosbox; empty: none.
  std::filesystem::path title_settings_folder;
};

// A program as this host runs it: the argument vector (argv[0] the emulator's path), the folder it starts in and
// the variables ("NAME=value") set in its environment over the menu's own.
struct RunCommand {
  Runtime runtime = Runtime::kDos;
  std::string program;  // the title's program, as its folder names it
  std::vector<std::string> argv;
  std::filesystem::path working_folder;
  std::vector<std::string> environment;
  std::filesystem::path dosbox_config;  // DOSBox's settings file, empty for Wine
  std::filesystem::path title_config;   // the title's own DOSBox settings over them (TitleDosboxConfig); may be empty
  std::filesystem::path wine_prefix;    // Wine's prefix, empty for DOSBox
  std::string drive_note;               // why the disc is not DOSBox's drive D:, when it could have been
};

// What running a title comes to: a command, or the problem (with the programs to choose from, the systems that
// cannot run or the emulator missing) and the error in words.
struct RunPlan {
  std::optional<RunCommand> command;
  RunProblem problem = RunProblem::kNone;
  std::optional<Error> error;
  std::vector<std::string> programs;  // the folder's programs, best first (kChooseProgram)
  std::string systems;                // SystemsThatCannotRun (kSystemCannotRun)
  Runtime runtime = Runtime::kDos;    // what would run it (kEmulatorMissing, kFolderNotMountable)
};

// The disc a title came from, as DOSBox may reach it as drive D: (titles look for their CD there): an image file it
// mounts itself, or a folder of the host; both empty when the disc is neither.
struct DiscDrive {
  std::filesystem::path image;
  std::filesystem::path folder;
};

// What DOSBox can mount of disc: the image file it reads as it stands (ISO 9660, a plain cue sheet), else the root
// folder of a folder disc, else nothing (the other images: DOSBox 0.74 reads none of them).
DiscDrive DiscDriveOf(const Disc& disc);

// Paths longer than this DOSBox 0.74 cannot mount (it aborts on a MOUNT line much longer).
inline constexpr std::size_t kDosboxFolderLimit = 200;

// The plan for the installed title in folder (an absolute host path; empty counts as not installed) with the
// catalog's system_code and the read-me F3 shows (may be empty): the program asked for (a name of
// ProgramsInFolder, letter case ignored), else the one the person last chose for the folder (host.program_memory)
// while the folder still holds it, else ChooseProgram's, run in DOSBox with the folder
// mounted as C: or in Wine with the menu's own prefix. Only the folder and program names found in it reach the
// command; a folder DOSBox's shell would read otherwise (a '"', a '%', a control character, or longer than
// kDosboxFolderLimit bytes) is refused, never quoted. A DOS title gets drive's image (IMGMOUNT) or folder (MOUNT,
// as a CD-ROM) as D:; a path DOSBox's shell would read otherwise is left out, and drive_note says so.
RunPlan PlanRun(const std::filesystem::path& folder, std::string_view system_code,
                const std::optional<std::string>& program, const RunHost& host, const DiscDrive& drive = {},
                std::string_view readme = {});

// The file of a DOS title's own DOSBox settings (cycles, memory, sound card...), which DOSBox reads after the
// menu's own so that what it sets wins: settings_folder/NAME-HASH.conf, NAME the folder's last name (for a person
// looking for it) and HASH of its whole path. Empty when settings_folder is.
std::filesystem::path TitleDosboxConfig(const std::filesystem::path& settings_folder,
                                        const std::filesystem::path& folder);

// This process's RunHost: PATH (the system's default path when unset) and $XDG_DATA_HOME/qobmenu, where
// XDG_DATA_HOME defaults to $HOME/.local/share.
RunHost HostRunHost();

// Makes what the command needs on disk and does not make itself: DOSBox's settings file (written when missing;
// with it DOSBox leaves the person's ~/.dosbox alone) and the title's own (a commented example, when missing), or
// the folder of Wine's prefix.
std::optional<Error> PrepareRun(const RunCommand& command);

}  // namespace qob
