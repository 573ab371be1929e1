// Entry names: decoding by the entry's flag, and the checks that keep every entry inside the destination.
#include "archive/entry_path.h"

#include <gtest/gtest.h>

namespace qob {
namespace {

// Only an exact ".." component climbs, so "A..B" and "..." are ordinary names. A drive letter is
// refused only at the start, so "DIR/c:x" passes. Any refused name has no components.
TEST(EntryPath, NamesSplitIntoComponentsOrAreRefused) {
  struct Case {
    std::string name;
    std::vector<std::string> components;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"A.TXT", {"A.TXT"}, ""},
      {"DIR/SUB/", {"DIR", "SUB"}, ""},
      {"./DIR//A.TXT", {"DIR", "A.TXT"}, ""},
      {"DIR\\A.TXT", {"DIR", "A.TXT"}, ""},
      {"A..B", {"A..B"}, ""},
      {"...", {"..."}, ""},
      {"DIR/c:x", {"DIR", "c:x"}, ""},
      {"../A", {}, "sale de la carpeta de destino"},
      {"DIR/../../A", {}, "sale de la carpeta de destino"},
      {"DIR\\..\\A", {}, "sale de la carpeta de destino"},
      {"/etc/passwd", {}, "ruta absoluta"},
      {"\\A.TXT", {}, "ruta absoluta"},
      {"C:\\A.TXT", {}, "ruta con letra de unidad"},
      {"z:A.TXT", {}, "ruta con letra de unidad"},
      {std::string("A\0B", 3), {}, "nombre no válido"},
      {"./", {}, "nombre vacío"},
      {"", {}, "nombre vacío"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EntryPath path = CheckEntryPath(c.name);
    EXPECT_EQ(path.components, c.components);
    EXPECT_EQ(path.refusal, c.refusal);
  }
}

// The link's own components include its name, so {"d","a"} sits in d: "../b" stays inside, while
// "../../b" climbs above the destination.
TEST(EntryPath, LinksMayClimbOnlyAtTheirStartAndNoHigherThanTheirFolder) {
  struct Case {
    std::vector<std::string> link;
    std::string target;
    bool inside;
  };
  const std::vector<Case> cases = {
      {{"a"}, "b", true},
      {{"d", "a"}, "../b", true},
      {{"d", "e", "a"}, "../../b/c", true},
      {{"a"}, "../b", false},
      {{"d", "a"}, "../../b", false},
      {{"a"}, "/etc", false},
      {{"a"}, "C:\\x", false},
      {{"a"}, "", false},
      // "p/q" may itself be a link to ".": the ".." after it would then climb out.
      {{"d", "a"}, "p/q/../../..", false},
      {{"d", "a"}, "p/../x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(LinkStaysInside(c.link, c.target), c.inside);
  }
}

TEST(EntryPath, TheFlagChoosesTheCodePage) {
  // Without the flag, bytes are decoded as a DOS code page and backslashes become slashes. With
  // the flag they are read as UTF-8, and ill-formed bytes are replaced.
  EXPECT_EQ(DecodeEntryName("A\xA5O\\B.TXT", false), "AÑO/B.TXT");
  EXPECT_EQ(DecodeEntryName("\xC3\xB1", false), "├▒");
  EXPECT_EQ(DecodeEntryName("\xC3\xB1", true), "ñ");
  EXPECT_EQ(DecodeEntryName("A\xA5O", true), "A\xEF\xBF\xBDO");  // never ill-formed UTF-8 on disk
}

}  // namespace
}  // namespace qob
