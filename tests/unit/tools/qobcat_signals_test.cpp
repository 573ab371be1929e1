// qobcat install stopped by a signal, sent for real to the real program: what it began is taken away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_environment.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WaitUntil;

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The writer's temporary files under folder.
std::vector<fs::path> PartFilesUnder(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".qobmenu-") && name.ends_with(".part")) found.push_back(it->path());
  }
  return found;
}

// The installer's private folders (qobmenu-install-*) in folder.
std::vector<fs::path> StagingFoldersIn(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with("qobmenu-install-")) found.push_back(entry.path());
  }
  return found;
}

// The process's state letter from /proc ('Z' for a zombie); none once it is gone.
std::optional<char> ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

bool Running(pid_t pid) {
  const std::optional<char> state = ProcessState(pid);
  return state && *state != 'Z';
}

// A child of parent whose program is unzip; 0 when there is none.
pid_t UnzipChildOf(pid_t parent) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == "unzip") return std::stoi(name);
  }
  return 0;
}

// A disc of three titles: GRANDE.ZIP (deflated zeros, long to unpack in process), CEROS.ZIP (shrunk zeros, long for
// unzip to unpack) and PEQUE.ZIP (one small file). Made once: the big ones take seconds.
class QobcatSignals : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disc_ = new TempFolder;
    const fs::path root = disc_->path();
    fs::create_directories(root / "MENU");
    fs::create_directories(root / "JUEGOS");
    fs::create_directories(root / "content");
    const std::string make =
        "cd '" + (root / "content").string() +
        "' && head -c 300M /dev/zero > GRANDE.DAT && zip -q ../JUEGOS/GRANDE.ZIP GRANDE.DAT && rm GRANDE.DAT"
        " && echo pequeño > PEQUE.TXT && zip -q ../JUEGOS/PEQUE.ZIP PEQUE.TXT"
        " && python3 '" QOB_SOURCE_DIR
        "/tests/support/make_archives.py' . shrunk-zeros 640"
        " && mv CEROS.ZIP ../JUEGOS/";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::ofstream catalog(root / "MENU/ficheros.txt", std::ios::binary);
    int number = 0;
    for (const char* name : {"GRANDE", "CEROS", "PEQUE"}) {
      catalog << ++number << ";\"" << name << ".ZIP\";\"" << name << "\";\"1.0\";\"x\";\"23/10/1997\";\"4\";\"x\";"
              << "\"Shareware\";1;\"\\JUEGOS\";\"x\";3;1024;1024;\"[3] APLICACIONES\"\r\n";
    }
  }
  static void TearDownTestSuite() {
    delete disc_;
    disc_ = nullptr;
  }

  void TearDown() override {
    // Whatever a failed case left running goes with the test.
    for (pid_t pid : {qobcat_, unzip_}) {
      if (pid > 0 && Running(pid)) ::kill(pid, SIGKILL);
    }
    if (qobcat_ > 0) ::waitpid(qobcat_, nullptr, WNOHANG);
  }

  // Starts qobcat install of the record index into dest, its temporary folder temp_ and its standard error to a
  // file.
  void StartInstall(int index, const fs::path& dest) {
    qobcat_ = ::fork();
    ASSERT_GE(qobcat_, 0);
    if (qobcat_ == 0) {
      const int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, STDERR_FILENO);
      const int none = ::open("/dev/null", O_RDWR);
      ::dup2(none, STDIN_FILENO);
      ::dup2(none, STDOUT_FILENO);
      ::setenv("TMPDIR", temp_.c_str(), 1);
      const std::string program = QOB_BINARY_DIR "/qobcat";
      const std::string disc = disc_->path().string();
      const std::string record = std::to_string(index);
      const std::string destination = dest.string();
      ::execl(program.c_str(), program.c_str(), "--disc", disc.c_str(), "install", record.c_str(), "--dest",
              destination.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }

  // Waits for qobcat to end; its wait status.
  int WaitForEnd() {
    int status = 0;
    EXPECT_EQ(::waitpid(qobcat_, &status, 0), qobcat_);
    qobcat_ = 0;
    return status;
  }

  static TempFolder* disc_;
  TempFolder work_;
  fs::path temp_ = work_ / "tmp";
  fs::path errors_ = work_ / "errors.txt";
  pid_t qobcat_ = 0;
  pid_t unzip_ = 0;
};

TempFolder* QobcatSignals::disc_ = nullptr;

struct SignalCase {
  int signal;
  int index;  // the title: 0 installs in process, 1 through unzip
  const char* archive;
};

TEST_F(QobcatSignals, ASignalMidInstallCancelsItLeavesNothingAndEndsWith128PlusTheSignal) {
  const SignalCase cases[] = {
      {SIGTERM, 0, "GRANDE.ZIP"}, {SIGINT, 0, "GRANDE.ZIP"}, {SIGHUP, 0, "GRANDE.ZIP"},
      {SIGTERM, 1, "CEROS.ZIP"},  {SIGINT, 1, "CEROS.ZIP"},  {SIGHUP, 1, "CEROS.ZIP"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " during " + c.archive);
    fs::remove_all(temp_);
    fs::create_directories(temp_);
    const fs::path dest = work_ / ("dest-" + std::to_string(c.signal) + "-" + std::to_string(c.index));
    StartInstall(c.index, dest);
    if (c.index == 0) {
      // Mid-way: a file is being written under its temporary name.
      ASSERT_TRUE(WaitUntil([&] { return !PartFilesUnder(dest).empty(); }));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return (unzip_ = UnzipChildOf(qobcat_)) != 0; }));
      ASSERT_FALSE(StagingFoldersIn(temp_).empty());
    }
    ASSERT_EQ(::kill(qobcat_, c.signal), 0);
    const int status = WaitForEnd();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + c.signal)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(ReadWhole(errors_).find(std::string("Instalación de ") + c.archive + " interrumpida"), std::string::npos)
        << ReadWhole(errors_);
    EXPECT_TRUE(PartFilesUnder(dest).empty());
    EXPECT_TRUE(StagingFoldersIn(temp_).empty());
    if (unzip_ != 0) {
      EXPECT_FALSE(Running(unzip_)) << "unzip " << unzip_ << " runs on";
      if (Running(unzip_)) ::kill(unzip_, SIGKILL);
    }
    unzip_ = 0;
  }
}

// A process killed outright cannot clean up: the next install into the same folder takes away its temporary files,
// and nothing else that looks like one, nor one a running install holds.
TEST_F(QobcatSignals, TheNextInstallRemovesTheTemporaryFilesOfOneKilledOutright) {
  const fs::path dest = work_ / "dest";
  fs::create_directories(temp_);
  StartInstall(0, dest);
  ASSERT_TRUE(WaitUntil([&] { return !PartFilesUnder(dest).empty(); }));
  ASSERT_EQ(::kill(qobcat_, SIGKILL), 0);
  const int status = WaitForEnd();
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::vector<fs::path> stale = PartFilesUnder(dest);
  ASSERT_EQ(stale.size(), 1u);

  // Names the writer never makes, and a temporary file another install is writing (it holds a lock on it).
  const std::vector<std::string> kept = {".qobmenu-abc.part",       ".qobmenu-ABCDEFGH.part", "x.qobmenu-abcdefgh.part",
                                         ".qobmenu-abcdefgh.partx", ".qobmenu-abcdefgh",      ".qobmenu-abcd_fgh.part"};
  for (const std::string& name : kept) std::ofstream(dest / name) << "mine";
  const int held = ::open((dest / ".qobmenu-held0000.part").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  StartInstall(2, dest);
  EXPECT_EQ(WaitForEnd(), 0) << ReadWhole(errors_);
  EXPECT_FALSE(fs::exists(stale.front()));
  EXPECT_EQ(ReadWhole(dest / "PEQUE.TXT"), "pequeño\n");
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dest / name)) << name;
  EXPECT_TRUE(fs::exists(dest / ".qobmenu-held0000.part"));
  ::close(held);
}

}  // namespace
}  // namespace qob
