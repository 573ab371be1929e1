#include "install/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qob {
namespace {

TEST(QuoteWindowsCommandLine, SplitsBackIntoTheSameArguments) {
  struct Case {
    std::vector<std::string> argv;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"unzip32", "-o", "-d", "C:\\EDITOR", "..\\UTIL\\WIN\\EDITOR.ZIP"},
       "unzip32 -o -d C:\\EDITOR ..\\UTIL\\WIN\\EDITOR.ZIP"},
      {{"unzip32", "C:\\MIS PROGRAMAS"}, "unzip32 \"C:\\MIS PROGRAMAS\""},
      {{"unzip32", ""}, "unzip32 \"\""},
      {{"unzip32", "tab\there"}, "unzip32 \"tab\there\""},
      {{"unzip32", "say \"hi\""}, "unzip32 \"say \\\"hi\\\"\""},
      // Backslashes are literal unless they come before a quote, the closing one included.
      {{"unzip32", "C:\\dir\\"}, "unzip32 C:\\dir\\"},
      {{"unzip32", "C:\\my dir\\"}, "unzip32 \"C:\\my dir\\\\\""},
      {{"unzip32", "x\\\"y"}, "unzip32 \"x\\\\\\\"y\""},
      // No shell reads the line, so its characters need nothing.
      {{"unzip32", "$(id);&|%PATH%"}, "unzip32 $(id);&|%PATH%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(QuoteWindowsCommandLine(c.argv), c.expected);
  }
}

}  // namespace
}  // namespace qob
