#include "host/launcher.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "host/host_paths.h"

namespace qob {
namespace {

constexpr std::string_view kFallbackExtractor = "unzip";
constexpr std::string_view kTerminal = "x-terminal-emulator";

// Info-ZIP unzip takes the file name of its archive argument (not its folders, which it opens as written) as a
// wildcard pattern; a class of one character is its one way to name "*", "?" or "[" literally.
std::string QuoteInfoZipWildcards(std::string_view path) {
  const std::size_t last_separator = path.find_last_of("/\\");
  const std::size_t name_start = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  std::string quoted(path.substr(0, name_start));
  for (const char c : path.substr(name_start)) {
    if (c == '*' || c == '?' || c == '[') {
      quoted += '[';
      quoted += c;
      quoted += ']';
    } else {
      quoted += c;
    }
  }
  return quoted;
}

class HostLauncher final : public ProcessLauncher {
 public:
  LaunchOutcome LaunchExtractor(const std::vector<std::string>& argv) override {
    std::error_code ec;
    const std::filesystem::path current_folder = std::filesystem::current_path(ec);
    if (ec) return {false, Error{"cannot read the current folder", {}, ec.message()}};
    HostCommand command = BuildHostCommand(argv, HomeFolder(), ProgramSearchPath());
    if (command.error) return {false, command.error};
    return StartDetached(command.argv, current_folder);
  }
};

}  // namespace

LaunchOutcome ProcessLauncher::LaunchProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                                             const std::vector<std::string>& environment) {
  return StartDetached(argv, folder, environment);
}

std::unique_ptr<ProcessLauncher> MakeHostLauncher() {
  return std::make_unique<HostLauncher>();
}

HostCommand BuildHostCommand(const std::vector<std::string>& menu_argv, const std::filesystem::path& home,
                             std::string_view path_variable) {
  // Paths are mapped by their place in the extractor's command, so the shape must be the one the menu builds.
  if (menu_argv.size() != 5 || menu_argv[1] != "-o" || menu_argv[2] != "-d") {
    return {{}, Error{"not an extractor command", {}, "expected <program> -o -d <destination> <archive>"}};
  }
  if (menu_argv[4].empty()) return {{}, Error{"not an extractor command", {}, "no archive to unpack"}};
  std::string destination = MapDestinationToHost(menu_argv[3], home);
  if (destination.starts_with('-')) destination.insert(0, "./");
  std::string archive_path = QuoteInfoZipWildcards(menu_argv[4]);
  if (archive_path.starts_with('-')) archive_path.insert(0, "./");
  std::optional<std::filesystem::path> extractor = FindProgramOnPath(menu_argv[0], path_variable);
  if (!extractor && menu_argv[0] != kFallbackExtractor)
    extractor = FindProgramOnPath(kFallbackExtractor, path_variable);
  if (!extractor) {
    return {{},
            Error{"cannot find the extractor",
                  {},
                  "neither " + menu_argv[0] + " nor " + std::string(kFallbackExtractor) +
                      " is an executable program on PATH"}};
  }
  HostCommand command;
  // A terminal of the desktop gives the extractor the window of its own it has always had. Debian's policy for
  // x-terminal-emulator has "-e" take the program and each of its arguments as separate arguments.
  if (std::optional<std::filesystem::path> terminal = FindProgramOnPath(kTerminal, path_variable)) {
    command.argv = {std::filesystem::absolute(*terminal).string(), "-e"};
  }
  command.argv.push_back(std::filesystem::absolute(*extractor).string());
  command.argv.insert(command.argv.end(), {menu_argv[1], menu_argv[2], destination, archive_path});
  return command;
}

namespace {

// The environment of a child: this process's own with each "NAME=value" of overrides put in place of its NAME.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                      [&](const std::string& o) { return std::string_view(o).starts_with(name); });
    if (!replaced) variables.emplace_back(variable);
  }
  variables.insert(variables.end(), overrides.begin(), overrides.end());
  return variables;
}

// posix_spawn starts the program without running any fork handlers in a copy of this multithreaded process (a
// fork there may deadlock on a lock another thread held), and reports a failed chdir or exec as its result. The
// program gets a session of its own, so it outlives the menu.
LaunchOutcome Spawn(const std::vector<std::string>& host_argv, const std::filesystem::path& working_folder,
                    const std::vector<std::string>& environment, pid_t& child) {
  if (host_argv.empty() || host_argv[0].empty()) return {false, Error{"cannot start", {}, "nothing to start"}};
  const std::string& program = host_argv[0];
  std::vector<char*> args;
  args.reserve(host_argv.size() + 1);
  for (const std::string& arg : host_argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> variables;
  std::vector<char*> envp;
  if (!environment.empty()) {
    variables = ChildEnvironment(environment);
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
  }
  const std::string folder = working_folder.string();

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  // Signals the menu ignores or blocks would stay ignored or blocked in the program; give it the defaults.
  sigset_t none;
  sigset_t all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const int error =
      ::posix_spawn(&child, program.c_str(), &actions, &attributes, args.data(), envp.empty() ? environ : envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    if (!folder.empty() && !std::filesystem::is_directory(working_folder)) {
      return {false, Error{"cannot start", program, "in " + folder + ": " + std::generic_category().message(error)}};
    }
    return {false, Error{"cannot run", program, std::generic_category().message(error)}};
  }
  return {true, {}};
}

}  // namespace

// A detached thread reaps the program whenever it ends, so the menu never waits for it and no zombie stays behind.
LaunchOutcome StartDetached(const std::vector<std::string>& host_argv, const std::filesystem::path& working_folder,
                            const std::vector<std::string>& environment) {
  pid_t child = 0;
  LaunchOutcome outcome = Spawn(host_argv, working_folder, environment, child);
  if (!outcome.started) return outcome;
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return outcome;
}

WaitOutcome StartAndWait(const std::vector<std::string>& host_argv, const std::filesystem::path& working_folder,
                         const std::vector<std::string>& environment) {
  pid_t child = 0;
  LaunchOutcome outcome = Spawn(host_argv, working_folder, environment, child);
  if (!outcome.started) return {outcome.error};
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {Error{"cannot wait for", host_argv[0], std::generic_category().message(errno)}};
  }
  if (WIFEXITED(status)) return {std::nullopt, WEXITSTATUS(status), 0};
  return {std::nullopt, -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace qob
