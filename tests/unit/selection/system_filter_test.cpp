#include "selection/system_filter.h"

#include <gtest/gtest.h>

#include "tests/unit/selection/catalog_lines.h"

namespace qob {
namespace {

using OS = OperatingSystem;

SystemFlags Flags(std::initializer_list<OS> on) {
  SystemFlags flags;
  for (OS s : on) flags.Set(s, true);
  return flags;
}

TEST(SystemFilter, FilterCodesFollowTheSwitchOrder) {
  EXPECT_EQ(BuildFilterCodes(DefaultSystemFlags()), "45");
  EXPECT_EQ(BuildFilterCodes(Flags({OS::DOS})), "01");
  EXPECT_EQ(BuildFilterCodes(Flags({OS::Linux, OS::DOS, OS::WinNT})), "0168");
  EXPECT_EQ(BuildFilterCodes(AllSystemFlags()), "012345678");
  EXPECT_EQ(BuildFilterCodes(SystemFlags{}), "");
}

TEST(SystemFilter, TheSwitchesWithTitlesAreThoseThatListSome) {
  struct Case {
    const char* name;
    std::vector<std::string> codes;  // one title of each
    SystemFlags flags;
  };
  const std::vector<Case> cases = {
      {"no titles", {}, SystemFlags{}},
      {"General is listed under DOS", {"0"}, Flags({OS::DOS})},
      {"DOS and Linux", {"1", "8", "1"}, Flags({OS::DOS, OS::Linux})},
      {"Windows 3 and 95", {"3", "4"}, Flags({OS::Win, OS::Win95})},
      {"a code no switch lists", {"9"}, SystemFlags{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleStore store;
    for (const std::string& code : c.codes) {
      testing::Title title;
      title.system = code;
      store.AddCatalogLine(testing::CatalogLine(title));
    }
    EXPECT_EQ(SwitchesWithTitles(store), c.flags);
  }
}

TEST(SystemFilter, CodePassesOnlyAsAContiguousRun) {
  struct Case {
    const char* code;
    const char* filter;
    bool selected;
  };
  const Case cases[] = {
      {"4", "45", true},          {"5", "45", true},          {"45", "45", true},        {"45", "345", true},
      {"45", "012345678", true},  {"45", "4", false},         {"45", "46", false},       {"45", "48", false},
      {"46", "46", true},         {"46", "456", false},       {"", "45", true},          {"", "", false},
      {"54", "012345678", false}, {"44", "012345678", false}, {"9", "012345678", false}, {"*", "012345678", false},
      {"0", "01", true},          {"0", "45", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " in " + c.filter);
    EXPECT_EQ(SystemCodeSelected(c.code, c.filter), c.selected);
  }
}

TEST(SystemFilter, ToggleInvertsAndTwoTogglesRestore) {
  SystemFlags flags = DefaultSystemFlags();
  flags.Toggle(OS::DOS);
  EXPECT_EQ(flags.flags[0], -1);
  flags.Toggle(OS::Win95);
  EXPECT_EQ(flags.flags[3], 0);
  flags.Toggle(OS::DOS);
  flags.Toggle(OS::Win95);
  EXPECT_EQ(flags, DefaultSystemFlags());
  flags.flags[7] = 1;  // any nonzero value counts as on
  EXPECT_TRUE(flags.IsOn(OS::Linux));
  flags.Toggle(OS::Linux);
  EXPECT_EQ(flags.flags[7], 0);
}

TEST(SystemFilter, SystemNames) {
  struct Case {
    std::string code;
    std::string name;
  };
  const Case cases[] = {
      {"0", "General"},
      {"1", "DOS"},
      {"2", "OS/2"},
      {"3", "Windows 3.x"},
      {"4", "Windows 95"},
      {"5", "Windows 98"},
      {"6", "Windows NT"},
      {"7", "Windows CE"},
      {"8", "Linux"},
      {"9", " 9!"},
      {"45", " 45!"},
      {"-1", "-1!"},
      {"01", "DOS"},
      {"012", " 12!"},
      {"32767", " 32767!"},
      {"-32768", "-32768!"},
      // Not a 16-bit whole number: shown as stored with "!".
      {"", "!"},
      {"99999", "99999!"},
      {"abc", "abc!"},
      {"4.5", "4.5!"},
      {"*", "*!"},
      {"-", "-!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(SystemNameForCode(c.code), c.name);
  }
  EXPECT_EQ(DecodificarSystem(-1), "-1!");
  EXPECT_EQ(DecodificarSystem(9), " 9!");
}

}  // namespace
}  // namespace qob
