#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qob {
namespace {

TEST(TextOps, InStrFollowsThePositionRules) {
  EXPECT_EQ(InStr("abcabc", "c"), 3u);
  EXPECT_EQ(InStr("abc", "x"), 0u);
  EXPECT_EQ(InStr("abc", ""), 1u);
  EXPECT_EQ(InStr("", ""), 0u);
  EXPECT_EQ(InStr("", "a"), 0u);
}

TEST(TextOps, CaseIsIgnoredAndAccentsCount) {
  EXPECT_TRUE(ContainsIgnoringCase("GRAN IMAGEN", "imagen"));
  EXPECT_TRUE(ContainsIgnoringCase("Imagen", "IMAGEN"));
  EXPECT_TRUE(ContainsIgnoringCase("\xC1RBOL", "\xE1rbol"));  // Á matches á
  EXPECT_FALSE(ContainsIgnoringCase("im\xE1gen", "imagen"));  // á is not a
  EXPECT_TRUE(ContainsIgnoringCase("x", ""));
  EXPECT_FALSE(ContainsIgnoringCase("", ""));
  EXPECT_TRUE(ContainsIgnoringCase("\x8A\x8C\x8E\x9F\xD1", "\x9A\x9C\x9E\xFF\xF1"));
  EXPECT_FALSE(ContainsIgnoringCase("\xD7", "\xF7"));  // × and ÷ are not a pair
}

TEST(TextOps, TrimBlanksRemovesSpacesOnly) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimBlanks("   "), "");
}

TEST(TextOps, NumberToTextHasALeadingBlankForNonNegatives) {
  EXPECT_EQ(NumberToText(std::int64_t{5}), " 5");
  EXPECT_EQ(NumberToText(std::int64_t{0}), " 0");
  EXPECT_EQ(NumberToText(std::int64_t{-1}), "-1");
}

TEST(TextOps, EntryOrderIgnoresCaseAndPutsAccentedLettersWithTheirBase) {
  std::vector<std::string> texts = {"barco", "\xE1rbol", "Arado", "arado", "zeta", "10 juegos", "\xD1u", "Nube", "Oso"};
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return CompareEntryTexts(a, b) < 0; });
  EXPECT_EQ(texts, (std::vector<std::string>{"10 juegos", "Arado", "arado", "\xE1rbol", "barco", "Nube", "\xD1u", "Oso",
                                             "zeta"}));
}

}  // namespace
}  // namespace qob
