// UTF-8 as the core checks it and repairs it: every ill-formed sequence becomes U+FFFD, the rest stays as it is.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qob {
namespace {

TEST(Utf8, ValidityAndRepair) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string repaired;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"AÑO €𝄞", true, "AÑO €𝄞"},
      {"A\xD1O", false, "A\xEF\xBF\xBDO"},                                              // a Latin-1 byte alone
      {"\xC3", false, "\xEF\xBF\xBD"},                                                  // cut short
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repaired);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(RepairUtf8(c.bytes), c.repaired);
    EXPECT_TRUE(IsValidUtf8(RepairUtf8(c.bytes)));
  }
}

}  // namespace
}  // namespace qob
