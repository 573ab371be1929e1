// --help and --version of the three programs, and where their usage errors go.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
