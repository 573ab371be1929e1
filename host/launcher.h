#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/error.h"

namespace qob {

// Whether a program could be started; error says why not (none when started).
struct LaunchOutcome {
  bool started = false;
  std::optional<Error> error;
  // The error's message, empty when started.
  std::string Message() const { return error ? error->Message() : std::string(); }
  // Refused before anything started: the archive is not a file on the disc (Disc::Resolve said no).
  bool ArchiveNotOnDisc() const { return error && error->kind == ErrorKind::kOutsideDisc; }
};

// Launches a program without waiting for it; the seam the windows use, replaced in their tests.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // argv as the menu builds it (argv[0] "unzip32", the destination as typed), its archive the host file of an
  // archive already found on the disc; maps the rest and starts it on this host.
  virtual LaunchOutcome LaunchExtractor(const std::vector<std::string>& argv) = 0;
  // Starts a program of this host (argv[0] its path) in folder with environment ("NAME=value") set over the
  // menu's own, without waiting: StartDetached unless a test puts something else in its place.
  virtual LaunchOutcome LaunchProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                                      const std::vector<std::string>& environment);
};

// The host's launcher: maps paths against the current folder and $HOME, finds the extractor on PATH, runs it in a
// terminal window when the desktop offers one.
std::unique_ptr<ProcessLauncher> MakeHostLauncher();

// The host argument vector that would run (argv[0] a path to the program), or why there is none.
struct HostCommand {
  std::vector<std::string> argv;
  std::optional<Error> error;
};

// The extractor command for this host: menu_argv ("unzip32", "-o", "-d", destination, archive) with its
// destination mapped against home, the extractor resolved on path_variable (unzip32, else Info-ZIP's unzip) and,
// when x-terminal-emulator is on path_variable, wrapped as "x-terminal-emulator -e <extractor> <args...>". The
// archive is the host file of an archive the caller has already found on the disc (Disc::Resolve and HostPath, or
// a copy out of an image): it is passed on as it is, never looked up again. Info-ZIP reads both paths its own way,
// so they are written for it: a destination beginning with "-" as "./-x", never an option; "*", "?" and "[" in the
// archive's file name as "[*]", "[?]" and "[[]", never a wildcard.
HostCommand BuildHostCommand(const std::vector<std::string>& menu_argv, const std::filesystem::path& home,
                             std::string_view path_variable);

// Starts host_argv (argv[0] a path to the program, not searched for) in working_folder, in a session of its own,
// with stdin from the null device, without waiting for it and without leaving a zombie behind; failure to start,
// including a failed exec in the child, is reported. environment ("NAME=value") is set over this process's own.
LaunchOutcome StartDetached(const std::vector<std::string>& host_argv, const std::filesystem::path& working_folder,
                            const std::vector<std::string>& environment = {});

// A program that ran to its end: its exit status, or the signal that ended it.
struct WaitOutcome {
  std::optional<Error> error;  // it could not be started
  int exit_status = -1;        // -1 when a signal ended it
  int signal = 0;
};

// Starts host_argv as StartDetached does (stdin from the null device, a session of its own, environment set
// over this process's own) and waits for it to end.
WaitOutcome StartAndWait(const std::vector<std::string>& host_argv, const std::filesystem::path& working_folder,
                         const std::vector<std::string>& environment = {});

}  // namespace qob
