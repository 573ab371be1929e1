#include "install/launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "install/install_command.h"
#include "tests/unit/install/test_support.h"

namespace qob {
namespace {

using testing::kExecutable;
using testing::ReadFile;
using testing::TempFolder;
using testing::WaitForFile;
using testing::WriteFile;

// What a stand-in program saw of its own start.
struct Record {
  std::string program;
  std::vector<std::string> args;
  std::string folder;
  std::string session;
  std::string input;
};

// A stand-in that writes its program path, arguments, folder, session and stdin to record (atomically, so a
// record that exists is complete), then stays alive a while like a real extraction, away from the test's output.
std::string RecorderScript(const std::filesystem::path& record) {
  const std::string file = "'" + record.string() + "'";
  return "#!/bin/sh\n"
         "PATH=/usr/bin:/bin\n"
         "exec >/dev/null 2>&1\n"
         "{\n"
         "  printf '%s\\n' \"$#\" \"$0\"\n"
         "  for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
         "  pwd -P\n"
         "  cut -d' ' -f6 /proc/$$/stat\n"
         "  readlink /proc/$$/fd/0\n"
         "} > " +
         file +
         ".tmp\n"
         "mv " +
         file + ".tmp " + file +
         "\n"
         "sleep 2\n";
}

std::optional<Record> ReadRecord(const std::filesystem::path& file) {
  std::istringstream in(ReadFile(file));
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const int count = std::stoi(line);
  Record record;
  std::getline(in, record.program);
  for (int i = 0; i < count && std::getline(in, line); ++i) record.args.push_back(line);
  std::getline(in, record.folder);
  std::getline(in, record.session);
  std::getline(in, record.input);
  return record;
}

// Gives this process a pipe as stdin for a while, so that a program that inherited it would show it.
class PipeAsInput {
 public:
  PipeAsInput() : saved_(::dup(STDIN_FILENO)) {
    if (::pipe(pipe_) == 0) ::dup2(pipe_[0], STDIN_FILENO);
  }
  ~PipeAsInput() {
    ::dup2(saved_, STDIN_FILENO);
    for (int fd : {saved_, pipe_[0], pipe_[1]}) ::close(fd);
  }
  PipeAsInput(const PipeAsInput&) = delete;
  PipeAsInput& operator=(const PipeAsInput&) = delete;

 private:
  int saved_;
  int pipe_[2] = {-1, -1};
};

// True when the launch leaves no child of ours behind once the program has ended, neither running nor as a zombie.
// The launcher's reaper collects the program when it ends, so this waits a while for that.
bool NoChildLeft() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A disc (disc/menu is the menu's folder, archives below disc/ in small letters), a home folder and a program
// folder that is the whole PATH, for the duration of one test.
class HostLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(menu_);
    std::filesystem::create_directories(home_);
    std::filesystem::create_directories(bin_);
    WriteFile(root_ / "disc/util/win/editor.zip", "z");
    environment_.emplace(bin_.string(), home_, menu_);
  }
  void TearDown() override { environment_.reset(); }

  // Launches through the host launcher and returns what the stand-in recorded.
  std::optional<Record> LaunchAndRecord(const std::vector<std::string>& argv) {
    std::filesystem::remove(record_);
    std::optional<PipeAsInput> input(std::in_place);
    const LaunchOutcome outcome = MakeHostLauncher()->LaunchExtractor(argv);
    input.reset();
    EXPECT_TRUE(outcome.started) << outcome.Message();
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_TRUE(NoChildLeft());
    if (!outcome.started || !WaitForFile(record_)) return std::nullopt;
    return ReadRecord(record_);
  }

  TempFolder root_;
  std::filesystem::path menu_ = root_ / "disc/menu";
  std::filesystem::path home_ = root_ / "home";
  std::filesystem::path bin_ = root_ / "bin";
  std::filesystem::path record_ = root_ / "record";
  std::optional<testing::ScopedHostEnvironment> environment_;
};

TEST_F(HostLauncherTest, StartsTheMappedCommandDetachedWithArgumentsIntact) {
  WriteFile(bin_ / "unzip32", RecorderScript(record_), kExecutable);
  const std::string pwned = (root_ / "pwned").string();
  struct Case {
    std::string destino;
    std::string zip_path;
    std::string host_destino;
    std::string host_zip_path;
  };
  const std::vector<Case> cases = {
      {"C:\\EDITOR", "..\\UTIL\\WIN\\EDITOR.ZIP", (home_ / "EDITOR").string(), "../util/win/editor.zip"},
      {"C:\\MIS PROGRAMAS", "..\\UTIL\\WIN\\EDITOR.ZIP", (home_ / "MIS PROGRAMAS").string(), "../util/win/editor.zip"},
      {"", "..\\UTIL\\WIN\\EDITOR.ZIP", "", "../util/win/editor.zip"},
      {"-x", "..\\UTIL\\WIN\\EDITOR.ZIP", "-x", "../util/win/editor.zip"},
      {"$(touch " + pwned + "); \"x\"", "..\\UTIL\\$(touch " + pwned + ")`touch " + pwned + "`;x.zip",
       "$(touch " + pwned + "); \"x\"", "../util/$(touch " + pwned + ")`touch " + pwned + "`;x.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destino);
    std::optional<Record> record = LaunchAndRecord(ExtractorArguments(c.destino, c.zip_path));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->program, (bin_ / "unzip32").string());
    EXPECT_EQ(record->args, (std::vector<std::string>{"-o", "-d", c.host_destino, c.host_zip_path}));
    EXPECT_EQ(record->folder, menu_.string());
    EXPECT_NE(record->session, std::to_string(::getsid(0)));
    EXPECT_EQ(record->input, "/dev/null");
  }
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST_F(HostLauncherTest, RunsTheExtractorInTheDesktopTerminal) {
  WriteFile(bin_ / "x-terminal-emulator", RecorderScript(record_), kExecutable);
  WriteFile(bin_ / "unzip32", "#!/bin/sh\n", kExecutable);
  std::optional<Record> record = LaunchAndRecord(ExtractorArguments("C:\\EDITOR", "..\\UTIL\\WIN\\EDITOR.ZIP"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->program, (bin_ / "x-terminal-emulator").string());
  EXPECT_EQ(record->args, (std::vector<std::string>{"-e", (bin_ / "unzip32").string(), "-o", "-d",
                                                    (home_ / "EDITOR").string(), "../util/win/editor.zip"}));
}

// The program search passes over an unzip32 without execute permission, as execvp does, and takes the next one.
TEST_F(HostLauncherTest, PassesOverANonExecutableExtractorOnPath) {
  const std::filesystem::path later = root_ / "later";
  WriteFile(bin_ / "unzip32", RecorderScript(record_));
  WriteFile(later / "unzip32", RecorderScript(record_), kExecutable);
  ::setenv("PATH", (bin_.string() + ":" + later.string()).c_str(), 1);
  std::optional<Record> record = LaunchAndRecord(ExtractorArguments("C:\\EDITOR", "..\\UTIL\\WIN\\EDITOR.ZIP"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->program, (later / "unzip32").string());
}

TEST_F(HostLauncherTest, ReportsAnExtractorThatCannotStart) {
  struct Case {
    std::string name;
    std::string content;  // of bin/unzip32; empty: no such file
    std::filesystem::perms perms;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"not on PATH", "", kExecutable, "unzip32"},
      {"not executable", "#!/bin/sh\n", std::filesystem::perms::owner_read, "unzip32"},
      // Found and executable, yet exec fails in the child: the parent still learns of it.
      {"exec fails", "not a program\n", kExecutable, "Exec format error"},
      {"interpreter missing", "#!/nonexistent/sh\n", kExecutable, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bin_ / "unzip32");
    if (!c.content.empty()) WriteFile(bin_ / "unzip32", c.content, c.perms);
    const LaunchOutcome outcome =
        MakeHostLauncher()->LaunchExtractor(ExtractorArguments("C:\\EDITOR", "..\\UTIL\\WIN\\EDITOR.ZIP"));
    EXPECT_FALSE(outcome.started);
    EXPECT_NE(outcome.Message().find(c.error_part), std::string::npos) << outcome.Message();
    EXPECT_TRUE(NoChildLeft());
  }
}

TEST(StartDetached, ReportsAWorkingFolderThatDoesNotExist) {
  TempFolder root;
  const LaunchOutcome outcome = StartDetached({"/bin/true"}, root / "missing");
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.Message().find("No such file"), std::string::npos) << outcome.Message();
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace qob
