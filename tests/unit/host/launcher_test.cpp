#include "host/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc/disc.h"
#include "install/install_command.h"
#include "tests/support/host_environment.h"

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
// record that exists is complete), then stays alive like a real extraction, away from the test's output, until
// the test creates <record>.release (or a minute has passed), and leaves <record>.end when it ends.
std::string RecorderScript(const std::filesystem::path& record) {
  const std::string file = "'" + record.string() + "'";
  const std::string release = "'" + record.string() + ".release'";
  const std::string end = "'" + record.string() + ".end'";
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
         "i=0\n"
         "while [ ! -e " +
         release + " ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n" + "touch " + end + "\n";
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

  // Launches through the host launcher and returns what the stand-in recorded. The launch must come back while the
  // stand-in still runs, and the stand-in must be reaped once released.
  std::optional<Record> LaunchAndRecord(const std::vector<std::string>& argv) {
    for (const char* suffix : {"", ".release", ".end"}) std::filesystem::remove(record_.string() + suffix);
    std::optional<PipeAsInput> input(std::in_place);
    const LaunchOutcome outcome = MakeHostLauncher()->LaunchExtractor(argv);
    input.reset();
    EXPECT_TRUE(outcome.started) << outcome.Message();
    EXPECT_FALSE(outcome.error.has_value());
    if (!outcome.started || !WaitForFile(record_)) return std::nullopt;
    EXPECT_FALSE(std::filesystem::exists(record_.string() + ".end")) << "the launch waited for the program";
    WriteFile(record_.string() + ".release", "");
    EXPECT_TRUE(WaitForFile(record_.string() + ".end"));
    EXPECT_TRUE(NoChildLeft());
    return ReadRecord(record_);
  }

  TempFolder root_;
  std::filesystem::path menu_ = root_ / "disc/menu";
  std::filesystem::path home_ = root_ / "home";
  std::filesystem::path bin_ = root_ / "bin";
  std::filesystem::path record_ = root_ / "record";
  // The archive as the disc's rule hands it to the launcher: a file of the host.
  std::string editor_ = (root_ / "disc/util/win/editor.zip").string();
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
  const std::string hostile = (root_ / "disc/util" / ("$(touch " + pwned + ")`touch " + pwned + "`;x.zip")).string();
  const std::vector<Case> cases = {
      {"C:\\EDITOR", editor_, (home_ / "EDITOR").string(), editor_},
      {"C:\\MIS PROGRAMAS", editor_, (home_ / "MIS PROGRAMAS").string(), editor_},
      {"", editor_, "", editor_},
      {"-x", editor_, (home_ / "-x").string(), editor_},
      {"$(touch " + pwned + "); \"x\"", hostile, (home_ / ("$(touch " + pwned + "); \"x\"")).string(), hostile},
  };
  WriteFile(root_ / "disc/util" / ("$(touch " + pwned + ")`touch " + pwned + "`;x.zip"), "z");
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
  std::optional<Record> record = LaunchAndRecord(ExtractorArguments("C:\\EDITOR", editor_));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->program, (bin_ / "x-terminal-emulator").string());
  EXPECT_EQ(record->args, (std::vector<std::string>{"-e", (bin_ / "unzip32").string(), "-o", "-d",
                                                    (home_ / "EDITOR").string(), editor_}));
}

// The program search passes over an unzip32 without execute permission, as execvp does, and takes the next one.
TEST_F(HostLauncherTest, PassesOverANonExecutableExtractorOnPath) {
  const std::filesystem::path later = root_ / "later";
  WriteFile(bin_ / "unzip32", RecorderScript(record_));
  WriteFile(later / "unzip32", RecorderScript(record_), kExecutable);
  ::setenv("PATH", (bin_.string() + ":" + later.string()).c_str(), 1);
  std::optional<Record> record = LaunchAndRecord(ExtractorArguments("C:\\EDITOR", editor_));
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
    const LaunchOutcome outcome = MakeHostLauncher()->LaunchExtractor(ExtractorArguments("C:\\EDITOR", editor_));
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

// Only an archive the disc's rule finds as a regular file inside the disc (the folder above the menu's) reaches the
// extractor, and it reaches it as the file that was found.
TEST_F(HostLauncherTest, OnlyAnArchiveTheDiscFindsReachesTheExtractor) {
  WriteFile(bin_ / "unzip32", RecorderScript(record_), kExecutable);
  WriteFile(root_ / "secret.zip", "z");
  std::filesystem::create_symlink(root_ / "secret.zip", root_ / "disc/util/link.zip");
  std::filesystem::create_symlink("/dev/zero", root_ / "disc/util/zero.zip");
  std::filesystem::create_directories(root_ / "disc/util/dir.zip");
  struct Case {
    std::string folder;
    std::string file_name;
  };
  const std::vector<Case> cases = {
      {"\\..\\..\\etc", "passwd"},  // ../../../etc/passwd
      {"\\..", "SECRET.ZIP"},       // up one folder from the disc
      {"\\UTIL", "LINK.ZIP"},       // a link on the disc that leads off it
      {"\\UTIL", "ZERO.ZIP"},       // a link to a device
      {"\\UTIL", "DIR.ZIP"},        // a folder
      {"\\UTIL", "FALTA.ZIP"},      // nothing there
      {"\\UTIL", "*.ZIP"},          // a pattern that would match, yet no file has that name
  };
  const std::unique_ptr<Disc> disc = OpenMenuFolder(menu_);
  for (const Case& c : cases) {
    const std::string zip_path = MakeZipPath(c.folder, c.file_name);
    SCOPED_TRACE(zip_path);
    const Result<DiscFile> file = disc->Resolve(zip_path);
    ASSERT_FALSE(file.ok());
    EXPECT_NE(file.error().Message().find(zip_path), std::string::npos) << file.error().Message();
  }
  EXPECT_FALSE(std::filesystem::exists(record_));
  // A link within the disc is followed, and the extractor gets the file it leads to.
  std::filesystem::create_symlink("win/editor.zip", root_ / "disc/util/inner.zip");
  const Result<DiscFile> inner = disc->Resolve("..\\UTIL\\INNER.ZIP");
  ASSERT_TRUE(inner.ok()) << inner.error().Message();
  EXPECT_EQ(inner->name, "inner.zip");
  std::optional<Record> record =
      LaunchAndRecord(ExtractorArguments("C:\\EDITOR", disc->HostPath(inner->entry).string()));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->args, (std::vector<std::string>{"-o", "-d", (home_ / "EDITOR").string(), editor_}));
}

// Runs host_argv in folder and waits for it; its exit status, or -1.
int RunAndWait(const std::vector<std::string>& host_argv, const std::filesystem::path& folder) {
  std::vector<char*> args;
  for (const std::string& arg : host_argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Info-ZIP unzip reads the archive's file name as a pattern and a leading "-" as an option: through the real unzip,
// the archive named is the one unpacked, and the destination named is the folder it goes to.
TEST_F(HostLauncherTest, InfoZipUnpacksTheNamedArchiveIntoTheNamedFolder) {
  // Archives made with the real zip: each holds one file that tells which archive it came from.
  const std::filesystem::path util = root_ / "disc/util";
  const std::vector<std::string> names = {"*.ZIP", "?.ZIP", "[A].ZIP", "B[C.ZIP", "A.ZIP", "X.ZIP", "C.ZIP", "BXC.ZIP"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::filesystem::path work = root_ / ("work" + std::to_string(i));
    WriteFile(work / "from.txt", names[i]);
    ASSERT_EQ(RunAndWait({"/usr/bin/zip", "-q", "-X", (util / names[i]).string(), "from.txt"}, work), 0) << names[i];
  }
  std::filesystem::create_symlink("/usr/bin/unzip", bin_ / "unzip");
  struct Case {
    std::string destino;
    std::string file_name;
    std::filesystem::path unpacked;  // where from.txt must land
  };
  const std::vector<Case> cases = {
      {"C:\\UNO", "*.ZIP", home_ / "UNO"},     {"C:\\DOS", "?.ZIP", home_ / "DOS"},
      {"C:\\TRES", "[A].ZIP", home_ / "TRES"}, {"C:\\CUATRO", "B[C.ZIP", home_ / "CUATRO"},
      {"-x", "A.ZIP", home_ / "-x"},           {"--help", "A.ZIP", home_ / "--help"},
      {"-d", "A.ZIP", home_ / "-d"},           {"C:\\-x", "A.ZIP", home_ / "-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destino + " " + c.file_name);
    const Result<DiscFile> file = OpenMenuFolder(menu_)->Resolve(MakeZipPath("\\UTIL", c.file_name));
    ASSERT_TRUE(file.ok()) << file.error().Message();
    const HostCommand command = BuildHostCommand(
        ExtractorArguments(c.destino, OpenMenuFolder(menu_)->HostPath(file->entry).string()), home_, bin_.string());
    ASSERT_FALSE(command.error.has_value()) << command.error->Message();
    ASSERT_EQ(command.argv.size(), 5u);
    EXPECT_EQ(command.argv[0], (bin_ / "unzip").string());
    EXPECT_EQ(RunAndWait(command.argv, menu_), 0);
    EXPECT_EQ(ReadFile(c.unpacked / "from.txt"), c.file_name);
  }
  // As the command line shows it, the destination is the text typed.
  EXPECT_EQ(ExtractorCommandLine("-x", "..\\UTIL\\A.ZIP"), "unzip32 -o -d -x ..\\UTIL\\A.ZIP");
}

}  // namespace
}  // namespace qob
