#include "text/text_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/windows1252.h"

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

TEST(TextOps, AccentFoldTakesEachLetterToItsSmallBaseLetter) {
  struct Case {
    const char* bytes;
    char base;
  };
  const Case cases[] = {
      {"aA\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5", 'a'},
      {"cC\xC7\xE7", 'c'},
      {"eE\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", 'e'},
      {"iI\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", 'i'},
      {"nN\xD1\xF1", 'n'},
      {"oO\xD2\xD3\xD4\xD5\xD6\xF2\xF3\xF4\xF5\xF6", 'o'},
      {"uU\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", 'u'},
      {"yY\xDD\xFD\xFF\x9F", 'y'},
      {"sS\x8A\x9A", 's'},
      {"zZ\x8E\x9E", 'z'},
  };
  int folded_to_a_letter = 0;
  for (const Case& c : cases) {
    for (const char* p = c.bytes; *p != 0; ++p) {
      SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(*p)));
      EXPECT_EQ(FoldAccents(static_cast<unsigned char>(*p)), static_cast<unsigned char>(c.base));
    }
  }
  // Every other byte folds only by case: letters of their own (Æ, Œ, Ø, ß, Ð, Þ), signs, digits.
  for (int b = 0; b < 256; ++b) {
    if (FoldAccents(static_cast<unsigned char>(b)) != FoldCase(static_cast<unsigned char>(b))) ++folded_to_a_letter;
  }
  EXPECT_EQ(folded_to_a_letter, 58);
  for (const int code : {0xC6, 0xE6, 0x8C, 0x9C, 0xD8, 0xF8, 0xDF, 0xD0, 0xF0, 0xDE, 0xFE, 0xBF, 0xAA, 0xD7}) {
    const auto kept = static_cast<unsigned char>(code);
    SCOPED_TRACE(code);
    EXPECT_EQ(FoldAccents(kept), FoldCase(kept));
  }
}

TEST(TextOps, AccentFoldingSearchForgivesAccentsOnBothSides) {
  EXPECT_TRUE(ContainsFoldingAccents("M\xFAsica", "musica"));      // Música
  EXPECT_TRUE(ContainsFoldingAccents("MUSICA", "m\xFAsica"));      // the accent typed, the text without
  EXPECT_TRUE(ContainsFoldingAccents("A\xD1O NUEVO", "ano"));      // AÑO: ñ is n
  EXPECT_TRUE(ContainsFoldingAccents("ping\xFCino", "PINGUINO"));  // pingüino
  EXPECT_FALSE(ContainsFoldingAccents("C\xE6sar", "caesar"));      // æ is a letter of its own
  EXPECT_FALSE(ContainsFoldingAccents("m\xFAsic", "musica"));
  EXPECT_TRUE(ContainsFoldingAccents("x", ""));
  EXPECT_FALSE(ContainsFoldingAccents("", ""));
  EXPECT_FALSE(ContainsFoldingAccents("", "a"));
}

// The matcher looks for its rarest byte first and then at the places around it; a plain fold-and-find is the
// reference for every needle of up to three bytes over a small alphabet, at every position of a few haystacks.
TEST(TextOps, AccentFoldingSearchAgreesWithFoldAndFind) {
  const std::string alphabet = "aAjn\xE1\xF1\xD1 ";
  auto fold = [](std::string text) {
    for (char& c : text) c = static_cast<char>(FoldAccents(static_cast<unsigned char>(c)));
    return text;
  };
  std::vector<std::string> haystacks = {"a",
                                        "j",
                                        "\xC1",
                                        "an\xF1",
                                        "JA\xD1"
                                        "a j",
                                        "n\xE1j\xF1"
                                        "A ajan",
                                        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaj"};
  // Longer haystacks take the 16-byte blocks of the scan, with matches on and around the blocks' borders.
  std::string mixed;
  for (std::size_t i = 0; i < 70; ++i) mixed.push_back(alphabet[(i * 5 + i / 7) % alphabet.size()]);
  haystacks.push_back(mixed);
  haystacks.push_back(std::string(15, 'j') + "\xE1" + std::string(15, 'j') + "a" + std::string(16, 'j') + "\xF1");
  std::vector<std::string> needles = {""};
  for (std::size_t length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& n : needles) {
      if (n.size() != length - 1) continue;
      for (char c : alphabet) longer.push_back(n + c);
    }
    needles.insert(needles.end(), longer.begin(), longer.end());
  }
  for (const std::string& haystack : haystacks) {
    for (const std::string& needle : needles) {
      SCOPED_TRACE(haystack + " / " + needle);
      bool expected = !haystack.empty() && fold(haystack).find(fold(needle)) != std::string::npos;
      EXPECT_EQ(AccentFoldingMatcher(needle).FoundIn(haystack), expected);
    }
  }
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
