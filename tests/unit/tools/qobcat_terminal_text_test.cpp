// Names from a disc on a terminal: what TerminalText escapes and what it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qobcat/terminal_text.h"

namespace qob {
namespace {

TEST(QobcatTerminalText, ControlsAndBrokenUtf8AreEscapedPrintableTextKept) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"..\\UTIL\\EDITOR.ZIP", "..\\UTIL\\EDITOR.ZIP"},  // DOS paths keep their backslashes
      {"Ñandú ¿Dónde? € ›", "Ñandú ¿Dónde? € ›"},
      {"\x1B[2Jclear", "\\x1B[2Jclear"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7F", "del\\x7F"},
      {"c1 \xC2\x9B[31m \xC2\x80 \xC2\x9F", "c1 \\xC2\\x9B[31m \\xC2\\x80 \\xC2\\x9F"},
      {"nbsp \xC2\xA0", "nbsp \xC2\xA0"},                                          // U+00A0 is printable
      {"lone \x9B and \xD1 cut \xE2\x82", "lone \\x9B and \\xD1 cut \\xE2\\x82"},  // not UTF-8
      {"overlong \xC0\xAF surrogate \xED\xA0\x80", "overlong \\xC0\\xAF surrogate \\xED\\xA0\\x80"},
      {"four \xF0\x9F\x92\xBE", "four \xF0\x9F\x92\xBE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(TerminalText(c.text), c.shown);
  }
}

}  // namespace
}  // namespace qob
