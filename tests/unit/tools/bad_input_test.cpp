// The programs themselves, run as a person runs them, on catalogs and help documents that never end or never
// come: each must end on its own with its message and exit status. The timeout only stops a broken program. And the
// menu on a display that only Qt's own -display option names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  int status;
};

// Runs a shell command; its standard output (and error, where the command sends it there) and exit status.
Outcome RunShell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  Outcome outcome{"", -1};
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) outcome.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::string Binary(const std::string& name) {
  return Quoted(std::filesystem::path(QOB_BINARY_DIR) / name);
}

// A folder holding, for each kind of endless or blocking input, a subfolder whose ficheros.txt and qobmenu.rtf
// are that input.
class BadInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("qob-bad-input-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    for (const Input& input : inputs_) {
      const std::filesystem::path folder = root_ / input.name;
      std::filesystem::create_directories(folder);
      for (const char* file : {"ficheros.txt", "qobmenu.rtf"}) {
        if (input.target.empty()) {
          ASSERT_EQ(::mkfifo((folder / file).c_str(), 0600), 0);
        } else {
          std::filesystem::create_symlink(input.target, folder / file);
        }
      }
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  struct Input {
    std::string name;
    std::string target;  // what the files link to; empty: they are FIFOs
  };
  const std::vector<Input> inputs_ = {{"fifo", ""}, {"zero", "/dev/zero"}, {"urandom", "/dev/urandom"}};
  std::filesystem::path root_;
};

TEST_F(BadInputs, QobcatAndQobrtfRefuseAtOnce) {
  for (const Input& input : inputs_) {
    SCOPED_TRACE(input.name);
    const std::filesystem::path folder = root_ / input.name;
    // By name, and found in the current folder.
    Outcome named = RunShell("timeout 30 " + Binary("qobcat") + " count " + Quoted(folder / "ficheros.txt") + " 2>&1");
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "qobcat: cannot read " + (folder / "ficheros.txt").string() + ": not a regular file\n");
    Outcome found = RunShell("cd " + Quoted(folder) + " && timeout 30 " + Binary("qobcat") + " list 2>&1");
    EXPECT_EQ(found.status, 1);
    EXPECT_NE(found.out.find(": not a regular file\n"), std::string::npos) << found.out;
    Outcome help =
        RunShell("timeout 30 " + Binary("tools/qobrtf/qobrtf") + " " + Quoted(folder / "qobmenu.rtf") + " 2>&1");
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.out, "qobrtf: cannot read " + (folder / "qobmenu.rtf").string() + ": not a regular file\n");
  }
}

// The menu started in a folder whose catalog is no regular file shows why in its message box (and on standard
// error) and ends with status 1 once the box is closed, as a person closes it, with Enter.
TEST_F(BadInputs, TheMenuSaysWhyAndEnds) {
  for (const Input& input : inputs_) {
    SCOPED_TRACE(input.name);
    const std::filesystem::path folder = root_ / input.name;
    const std::filesystem::path errors = root_ / (input.name + ".err");
    const std::string script =
        "cd " + Quoted(folder) + " || exit 99\n" + "timeout 60 " + Binary("qobmenu") + " 2>" + Quoted(errors) + " &\n" +
        "menu=$!\n"
        // The message goes to standard error just before the box opens; then Enter on the box until the menu ends.
        "i=0; until grep -q 'fichero normal' " +
        Quoted(errors) +
        " || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done\n"
        "while kill -0 $menu 2>/dev/null; do\n"
        "  for w in $(xdotool search --onlyvisible --class qobmenu 2>/dev/null); do\n"
        "    xdotool windowfocus --sync $w key Return 2>/dev/null\n"
        "  done\n"
        "  sleep 0.2\n"
        "done\n"
        "wait $menu; echo $?\n";
    const std::filesystem::path script_file = root_ / (input.name + ".sh");
    std::ofstream(script_file) << script;
    const Outcome outcome = RunShell("sh " + Quoted(script_file));
    EXPECT_EQ(outcome.out, "1\n");
    std::ifstream in(errors);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Qt may say things of its own before it.
    EXPECT_NE(message.find("No se puede leer el fichero ficheros.txt de la carpeta\n" + folder.string() +
                           "\nno es un fichero normal\n"),
              std::string::npos)
        << message;
  }
}

// The display named only by Qt's -display option, with DISPLAY taken away: the menu opens on it, reaches its disc
// (the argument after Qt's options), says it cannot open it and waits in its message box, where it is ended.
TEST(MenuOptions, TheMenuOpensOnTheDisplayThatQtsDisplayOptionNames) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qob-display-option-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path errors = folder / "menu.err";
  const std::filesystem::path script_file = folder / "menu.sh";
  std::ofstream(script_file) << "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " << Binary("qobmenu")
                             << " -display \"$DISPLAY\" /nonexistent/qob-disco.iso 2>" << Quoted(errors) << " &\n"
                             << "menu=$!\n"
                             << "i=0; until grep -q 'No se puede abrir el disco' " << Quoted(errors)
                             << " || ! kill -0 $menu 2>/dev/null || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                             << "kill $menu 2>/dev/null; wait $menu 2>/dev/null; cat " << Quoted(errors) << "\n";
  const std::string message = RunShell("sh " + Quoted(script_file)).out;
  std::filesystem::remove_all(folder);
  EXPECT_NE(message.find("No se puede abrir el disco\n/nonexistent/qob-disco.iso\n"), std::string::npos) << message;
  EXPECT_EQ(message.find("no display found"), std::string::npos) << message;
}

// The pictures of every screen confirm an installation on the way: nothing may be unpacked into the home folder of
// whoever takes them.
TEST(Screenshots, TakingThemInstallsNothing) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qob-shots-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "home");
  const Outcome shots = RunShell("HOME=" + Quoted(folder / "home") + " QT_QPA_PLATFORM=xcb " + Binary("qobshots") +
                                 " " + Quoted(std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc/MENU") + " " +
                                 Quoted(folder / "shots") + " 2>&1");
  EXPECT_EQ(shots.status, 0) << shots.out;
  EXPECT_TRUE(std::filesystem::exists(folder / "shots/status-confirmation.png")) << shots.out;
  EXPECT_EQ(shots.out.find("instalación de"), std::string::npos) << shots.out;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "home")) {
    written.push_back(entry.path().string());
  }
  EXPECT_TRUE(written.empty()) << written.front();
  std::filesystem::remove_all(folder);
}

}  // namespace
