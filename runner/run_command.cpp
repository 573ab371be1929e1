#include "runner/run_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "bytes/file_stamp.h"
#include "host/host_paths.h"
#include "runner/program_memory.h"

namespace qob {
namespace {

// DOSBox reads its settings from here rather than from the person's ~/.dosbox, which it would otherwise create.
constexpr std::string_view kDosboxConfig =
    "# DOSBox settings for the titles the qobmenu menu runs; the menu writes this file when it is missing and\n"
    "# leaves it alone after that.\n"
    "[sdl]\n"
    "fullscreen=false\n"
    "[cpu]\n"
    "cycles=auto\n";

// What a title's own settings file holds until the person edits it: where it belongs and how to use it.
constexpr std::string_view kTitleDosboxConfigHead = "# DOSBox settings of the title installed in ";
constexpr std::string_view kTitleDosboxConfigBody =
    "\n# DOSBox reads them after the menu's own, so what is set here wins for this title alone. Remove the '#' of\n"
    "# the lines this title needs, for instance:\n"
    "# [cpu]\n"
    "# cycles=20000\n"
    "# [dosbox]\n"
    "# memsize=32\n"
    "# [sblaster]\n"
    "# sbtype=sb16\n";

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool EndsWithBat(std::string_view name) {
  return name.size() > 4 && UpperAscii(name.substr(name.size() - 4)) == ".BAT";
}

// DOSBox runs every -c text through its shell as a line of AUTOEXEC.BAT: '%' starts a variable there and '"'
// ends the quoted folder, so neither can be passed through; nor can a control character.
bool DosboxCanMount(const std::string& folder) {
  if (folder.size() > kDosboxFolderLimit) return false;
  return std::none_of(folder.begin(), folder.end(), [](char c) {
    return c == '"' || c == '%' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F;
  });
}

RunPlan Problem(RunProblem problem, Error error) {
  RunPlan plan;
  plan.problem = problem;
  plan.error = std::move(error);
  return plan;
}

}  // namespace

DiscDrive DiscDriveOf(const Disc& disc) {
  DiscDrive drive;
  drive.image = disc.MountableImage();
  if (drive.image.empty()) {
    if (std::optional<DiscEntry> root = disc.Find("\\")) drive.folder = disc.HostPath(*root);
  }
  return drive;
}

RunPlan PlanRun(const std::filesystem::path& folder, std::string_view system_code,
                const std::optional<std::string>& program, const RunHost& host, const DiscDrive& drive,
                std::string_view readme) {
  if (std::string systems = SystemsThatCannotRun(system_code); !systems.empty()) {
    RunPlan plan = Problem(RunProblem::kSystemCannotRun, {"cannot run", {}, "a title for " + systems});
    plan.systems = std::move(systems);
    return plan;
  }
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
    return Problem(RunProblem::kNotInstalled, {"cannot run", folder, "no such folder: install the title first"});
  }
  const std::vector<std::string> programs = ProgramsInFolder(folder);
  std::optional<std::string> chosen;
  if (program) {
    for (const std::string& candidate : programs) {
      if (UpperAscii(candidate) == UpperAscii(*program)) chosen = candidate;
    }
    if (!chosen) {
      return Problem(RunProblem::kProgramNotFound, {"cannot run", folder / *program, "not a program of the folder"});
    }
  } else {
    if (programs.empty()) {
      return Problem(RunProblem::kNoProgram, {"cannot run", folder, "no .EXE, .COM or .BAT program in it"});
    }
    if (std::optional<std::string> remembered = RememberedProgram(host.program_memory, folder)) {
      if (std::find(programs.begin(), programs.end(), *remembered) != programs.end()) chosen = std::move(remembered);
    }
  }
  if (!chosen) {
    ProgramChoice choice = ChooseProgram(programs, system_code, readme);
    if (!choice.chosen) {
      RunPlan plan = Problem(RunProblem::kChooseProgram, {"cannot choose", folder, "several programs in it"});
      plan.programs = std::move(choice.ranked);
      return plan;
    }
    chosen = std::move(choice.chosen);
  }

  RunCommand command;
  command.program = *chosen;
  command.runtime = RuntimeOf(*chosen, ReadExecutableFormat(folder / *chosen), system_code);
  command.working_folder = folder;
  const std::string folder_text = folder.string();
  if (command.runtime == Runtime::kDos) {
    const std::optional<std::filesystem::path> dosbox = FindProgramOnPath("dosbox", host.path_variable);
    if (!dosbox) {
      RunPlan plan = Problem(RunProblem::kEmulatorMissing, {"cannot find", "dosbox", "not on PATH"});
      return plan;
    }
    if (!DosboxCanMount(folder_text)) {
      RunPlan plan = Problem(RunProblem::kFolderNotMountable,
                             {"cannot mount", folder,
                              "DOSBox takes folders of at most " + std::to_string(kDosboxFolderLimit) +
                                  " bytes without '\"', '%' or control characters"});
      return plan;
    }
    command.dosbox_config = host.data_folder / "dosbox.conf";
    command.title_config = TitleDosboxConfig(host.title_settings_folder, folder);
    const std::string start = EndsWithBat(*chosen) ? "CALL " + UpperAscii(*chosen) : UpperAscii(*chosen);
    command.argv = {std::filesystem::absolute(*dosbox).string(), "-conf", command.dosbox_config.string()};
    // DOSBox reads its -conf files in turn, each over the ones before.
    if (!command.title_config.empty())
      command.argv.insert(command.argv.end(), {"-conf", command.title_config.string()});
    command.argv.insert(command.argv.end(), {"-noautoexec", "-c", "MOUNT C \"" + folder_text + "\""});
    // The disc as D:, given as it is written, never quoted: a path the shell would read otherwise is left out.
    const std::filesystem::path& disc_path = drive.image.empty() ? drive.folder : drive.image;
    if (!disc_path.empty()) {
      const std::string disc_text = std::filesystem::absolute(disc_path).string();
      if (!DosboxCanMount(disc_text)) {
        command.drive_note = "the disc is not drive D (DOSBox takes paths of at most " +
                             std::to_string(kDosboxFolderLimit) + " bytes without '\"', '%' or control characters)";
      } else if (!drive.image.empty()) {
        command.argv.insert(command.argv.end(), {"-c", "IMGMOUNT D \"" + disc_text + "\" -t iso"});
      } else {
        command.argv.insert(command.argv.end(), {"-c", "MOUNT D \"" + disc_text + "\" -t cdrom"});
      }
    }
    command.argv.insert(command.argv.end(), {"-c", "C:", "-c", start, "-c", "EXIT"});
  } else {
    std::optional<std::filesystem::path> wine = FindProgramOnPath("wine", host.path_variable);
    if (!wine) wine = FindProgramOnPath("wine64", host.path_variable);
    if (!wine) {
      RunPlan plan = Problem(RunProblem::kEmulatorMissing, {"cannot find", "wine", "neither wine nor wine64 on PATH"});
      plan.runtime = Runtime::kWindows;
      return plan;
    }
    command.wine_prefix = host.data_folder / "wine";
    command.environment = {"WINEPREFIX=" + command.wine_prefix.string()};
    command.argv = {std::filesystem::absolute(*wine).string()};
    if (EndsWithBat(*chosen)) command.argv.insert(command.argv.end(), {"cmd", "/c"});
    command.argv.push_back(*chosen);
  }
  RunPlan plan;
  plan.runtime = command.runtime;
  plan.command = std::move(command);
  return plan;
}

std::filesystem::path TitleDosboxConfig(const std::filesystem::path& settings_folder,
                                        const std::filesystem::path& folder) {
  if (settings_folder.empty()) return {};
  std::string name;
  for (const char c : folder.filename().string()) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    name += plain ? c : '_';
  }
  return settings_folder / (name.substr(0, 40) + "-" + HexOf(Fnv1a(folder.string())) + ".conf");
}

RunHost HostRunHost() {
  RunHost host;
  host.path_variable = ProgramSearchPath();
  host.data_folder = DataFolder();
  host.program_memory = ProgramMemoryFile();
  host.title_settings_folder = ConfigFolder() / "dosbox";
  return host;
}

std::optional<Error> PrepareRun(const RunCommand& command) {
  std::error_code ec;
  if (!command.wine_prefix.empty()) {
    // Wine makes the prefix itself, but not the folders above it.
    std::filesystem::create_directories(command.wine_prefix.parent_path(), ec);
    if (ec) return Error{"cannot create", command.wine_prefix.parent_path(), ec.message()};
  }
  const auto write_once = [&ec](const std::filesystem::path& file, const std::string& text) -> std::optional<Error> {
    if (file.empty() || std::filesystem::exists(file, ec)) return std::nullopt;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return Error{"cannot create", file.parent_path(), ec.message()};
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    if (!out) return Error{"cannot write", file, "write failed"};
    return std::nullopt;
  };
  if (std::optional<Error> failed = write_once(command.dosbox_config, std::string(kDosboxConfig))) return failed;
  return write_once(command.title_config, std::string(kTitleDosboxConfigHead) + command.working_folder.string() +
                                              std::string(kTitleDosboxConfigBody));
}

}  // namespace qob
