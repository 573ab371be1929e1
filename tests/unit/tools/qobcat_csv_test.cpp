// CSV cells as export and verify write them: RFC 4180 quoting, and no cell a spreadsheet would run as a formula.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/qobcat/audit_commands.h"

namespace qob {
namespace {

TEST(QobcatCsv, FieldsAreQuotedAndFormulasDisarmed) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},  // only the first character counts
      {" =1", " =1"},
      {"123", "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CsvField(c.text), c.cell);
  }
}

}  // namespace
}  // namespace qob
