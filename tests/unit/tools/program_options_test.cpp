// --help and --version of the three programs, where their usage errors go, and what the menu makes of Qt's own
// options and of a session without a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "disc/image/image_formats.h"
#include "tests/support/run_tool.h"

namespace {

using qob::testing::Outcome;
using qob::testing::RunCommand;

struct Program {
  const char* name;
  const char* path;  // in the build tree
};

constexpr Program kPrograms[] = {{"qobmenu", "qobmenu"}, {"qobcat", "qobcat"}, {"qobrtf", "tools/qobrtf/qobrtf"}};

// Without any display: the menu must answer these before it opens a window.
Outcome RunWithoutDisplay(const Program& program, const std::string& arguments) {
  return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " + std::string(QOB_BINARY_DIR) + "/" +
                    program.path + " " + arguments);
}

TEST(ProgramOptions, HelpAndVersionOnStandardOutputWithStatusZero) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    Outcome help = RunWithoutDisplay(program, "--help 2>/dev/null");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + program.name, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);

    Outcome version = RunWithoutDisplay(program, "--version 2>/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(program.name) + " " QOB_VERSION "\n");

    Outcome quiet = RunWithoutDisplay(program, "--version 2>&1 >/dev/null");
    EXPECT_EQ(quiet.out, "") << "nothing on standard error";
  }
}

// The menu's help names every kind of image it opens, by the table of formats, with each kind's extensions.
TEST(ProgramOptions, TheMenusHelpNamesEveryImageKindItOpens) {
  const Outcome help = RunWithoutDisplay(kPrograms[0], "--help 2>/dev/null");
  ASSERT_EQ(help.status, 0);
  for (const qob::ImageFormat& format : qob::ImageFormats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_NE(help.out.find(std::string(format.name) + " ("), std::string::npos) << help.out;
    for (std::string_view extension : format.extensions) {
      EXPECT_NE(help.out.find(std::string(extension)), std::string::npos) << help.out;
    }
  }
}

// What the menu did not understand is named: an unknown option, or a second disc.
TEST(ProgramOptions, TheMenuNamesWhatItDidNotUnderstand) {
  const std::pair<const char*, const char*> cases[] = {
      {"--bogus", "qobmenu: unknown option --bogus\nusage: qobmenu"},
      {"/d/uno.iso --bogus", "qobmenu: unknown option --bogus\nusage: qobmenu"},
      {"uno.iso dos.iso", "qobmenu: one disc at a time; unexpected dos.iso\nusage: qobmenu"},
  };
  for (const auto& [arguments, said] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome menu = RunWithoutDisplay(kPrograms[0], std::string(arguments) + " 2>&1 >/dev/null");
    EXPECT_EQ(menu.status, 2);
    EXPECT_EQ(menu.out.rfind(said, 0), 0u) << menu.out;
  }
}

TEST(ProgramOptions, UsageErrorsGoToStandardErrorWithStatusTwo) {
  struct Case {
    Program program;
    const char* arguments;
  };
  const Case cases[] = {{kPrograms[1], ""}, {kPrograms[1], "frobnicate"},  {kPrograms[1], "list --file"},
                        {kPrograms[2], ""}, {kPrograms[2], "a.rtf b.rtf"}, {kPrograms[2], "--frobnicate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.arguments);
    Outcome out = RunWithoutDisplay(c.program, std::string(c.arguments) + " 2>/dev/null");
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.out, "") << "nothing on standard output";
    Outcome err = RunWithoutDisplay(c.program, std::string(c.arguments) + " 2>&1 >/dev/null");
    EXPECT_NE(err.out.find("usage: " + std::string(c.program.name)), std::string::npos) << err.out;
  }
}

// Runs the menu on a disc that does not exist, with the given environment and arguments before the disc, and gives
// what it wrote on standard error once it said it cannot open the disc (it then waits in its message box, so it is
// ended here), or once it ended of itself.
std::string MenuErrorsOnAMissingDisc(const std::string& environment, const std::string& arguments) {
  const std::string folder = ::testing::TempDir();
  const std::string errors = folder + "qob-menu-options.err";
  const std::string script_file = folder + "qob-menu-options.sh";
  std::ofstream(script_file) << environment << " '" QOB_BINARY_DIR "/qobmenu' " << arguments
                             << " /nonexistent/qob-disco.iso 2>'" << errors << "' >/dev/null &\n"
                             << "menu=$!\n"
                             << "i=0; until grep -q 'No se puede abrir el disco' '" << errors
                             << "' || ! kill -0 $menu 2>/dev/null || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                             << "kill $menu 2>/dev/null; wait $menu 2>/dev/null\n"
                             << "cat '" << errors << "'; rm -f '" << errors << "'\n";
  const std::string out = RunCommand("sh '" + script_file + "'").out;
  std::remove(script_file.c_str());
  return out;
}

TEST(ProgramOptions, TheMenuWithoutADisplaySaysSoInOneLineWithStatusOne) {
  for (const char* arguments : {"", "/nonexistent/qob-disco.iso"}) {
    SCOPED_TRACE(arguments);
    Outcome menu = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" QOB_BINARY_DIR "/qobmenu' " +
                              std::string(arguments) + " 2>&1");
    EXPECT_EQ(menu.status, 1) << menu.out;
    EXPECT_EQ(menu.out,
              "qobmenu: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); the menu needs a graphical "
              "session\n");
  }
}

TEST(ProgramOptions, TheMenuPassesQtsOwnOptionsToQtAndStillReadsItsDisc) {
  // No display, but Qt told to draw off screen: the menu starts and reaches its disc, the argument after Qt's.
  const std::string errors = MenuErrorsOnAMissingDisc("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                                                      "-platform offscreen -reverse --style=Fusion -qwindowtitle Menu");
  EXPECT_NE(errors.find("No se puede abrir el disco\n/nonexistent/qob-disco.iso\n"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("unknown option"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("unexpected"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("no display found"), std::string::npos) << errors;
}

TEST(ProgramOptions, AQtOptionWithoutItsValueIsAUsageError) {
  Outcome menu = RunWithoutDisplay(kPrograms[0], "-platform 2>&1 >/dev/null");
  EXPECT_EQ(menu.status, 2);
  EXPECT_EQ(menu.out.rfind("qobmenu: -platform needs a value\nusage: qobmenu", 0), 0u) << menu.out;
}

}  // namespace
