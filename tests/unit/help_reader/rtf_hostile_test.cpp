// Documents built to hurt a reader: each must come back promptly with the text it really holds.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "help_reader/rtf_reader.h"
#include "tests/unit/help_reader/rtf_test_support.h"

namespace qob {
namespace {

using rtf_test::Read;
using rtf_test::Text;
using rtf_test::Wrap;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RtfHostileTest, DeepNestingIsMatchedBeyondTheDepthLimit) {
  const std::string bytes = "{\\rtf1 " + std::string(10'000, '{') + "hondo" + std::string(10'000, '}') + " fuera}";
  const RtfDocument document = Read(bytes);
  EXPECT_EQ(RtfPlainText(document), "hondo fuera\n");
  EXPECT_FALSE(document.truncated);
}

TEST(RtfHostileTest, FormatsInsideTooDeepGroupsStayBelowTheLimit) {
  // Past the limit the groups share one state, so a format set there outlives its brace, but only up to the
  // deepest real group.
  const std::string deep(kMaxRtfGroupDepth + 10, '{');
  const std::string bytes = "{\\rtf1 " + deep + "{\\b x}y" + std::string(kMaxRtfGroupDepth + 10, '}') + "z}";
  EXPECT_EQ(Text(bytes), "xyz\n");
  const RtfDocument document = Read(bytes);
  const auto& runs = std::get<RtfParagraph>(document.blocks.at(0)).runs;
  EXPECT_FALSE(runs.back().format.bold);  // "z" is outside every group again
}

TEST(RtfHostileTest, UnclosedGroupsKeepTheirText) {
  const std::string bytes = "{\\rtf1 a" + Repeat("{\\b ", 200'000) + "z";
  const RtfDocument document = Read(bytes);
  EXPECT_EQ(RtfPlainText(document), "az\n");
  EXPECT_TRUE(document.truncated);
}

TEST(RtfHostileTest, HugeBinarySkipsOnlyWhatIsThere) {
  EXPECT_EQ(Text("{\\rtf1 a\\bin99999999999999999999 xyz}"), "a\n");
  EXPECT_EQ(Text(Wrap("a\\bin5 \\par}b")), "ab\n");
}

TEST(RtfHostileTest, EndlessInvalidHexEscapes) {
  EXPECT_EQ(Text("{\\rtf1 " + Repeat("\\'", 100'000) + "ok}"), "ok\n");
  EXPECT_EQ(Text("{\\rtf1 " + Repeat("\\'g", 1'000) + "}"), Repeat("g", 1'000) + "\n");
}

TEST(RtfHostileTest, OutOfRangeUnicodeBecomesReplacementCharacters) {
  // -2^31 is 0 modulo 65536 and -1 the non-character U+FFFF; values past 16 bits have no meaning at all.
  EXPECT_EQ(Text(Wrap("a\\u-2147483648?\\u-1?\\u2147483647?\\u99999999999999?\\u65536?b")),
            "a\uFFFD\uFFFD\uFFFD\uFFFDb\n");
}

TEST(RtfHostileTest, FallbackCountsAreClamped) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(Text(Wrap("\\uc2147483647\\u233 " + letters)), "é" + letters.substr(16) + "\n");
  EXPECT_EQ(Text(Wrap("\\uc-5\\u233 x")), "éx\n");
  EXPECT_EQ(Text(Wrap("\\uc99999999999\\u233 " + letters + "\\par x")), "é" + letters.substr(16) + "\nx\n");
}

TEST(RtfHostileTest, OverlongControlWordIsOneUnknownWord) {
  EXPECT_EQ(Text("{\\rtf1 a\\" + std::string(100'000, 'x') + "99 b}"), "ab\n");
  // Cut to 32 letters it still names nothing known: "par" followed by letters is not \par.
  EXPECT_EQ(Text("{\\rtf1 a\\par" + std::string(100, 'x') + " b}"), "ab\n");
}

TEST(RtfHostileTest, OutputIsBounded) {
  const RtfDocument paragraphs = Read("{\\rtf1 " + Repeat("\\par", 300'000) + "}");
  EXPECT_LE(paragraphs.blocks.size(), kMaxRtfElements);
  EXPECT_TRUE(paragraphs.truncated);

  // Every byte 0x80 is a three-byte euro sign in UTF-8.
  const RtfDocument text = Read("{\\rtf1 " + std::string(kMaxRtfBytes - 8, '\x80') + "}");
  EXPECT_LE(RtfPlainText(text).size(), kMaxRtfTextBytes + 1);
  EXPECT_TRUE(text.truncated);
}

TEST(RtfHostileTest, TablesAreBoundedInWidthAndGrid) {
  const RtfDocument wide = Read(Wrap("\\intbl " + Repeat("x\\cell ", 100'000) + "\\row"));
  ASSERT_EQ(wide.blocks.size(), 1u);
  const auto& table = std::get<RtfTable>(wide.blocks[0]);
  EXPECT_EQ(table.columns, kMaxRtfTableColumns);
  EXPECT_EQ(table.rows.at(0).cells.size(), static_cast<std::size_t>(kMaxRtfTableColumns));

  // One wide row, then many narrow ones: the grid the viewer builds is rows × columns.
  const RtfDocument grid = Read(Wrap("\\intbl " + Repeat("x\\cell ", 64) + "\\row" + Repeat("y\\cell\\row ", 100'000)));
  std::size_t cells = 0;
  for (const RtfBlock& block : grid.blocks) {
    if (const auto* t = std::get_if<RtfTable>(&block)) cells += t->rows.size() * static_cast<std::size_t>(t->columns);
  }
  EXPECT_LE(cells, kMaxRtfElements + kMaxRtfTableColumns);
  EXPECT_TRUE(grid.truncated);
}

TEST(RtfHostileTest, FontAndColourTablesAreBounded) {
  std::string fonts = "{\\rtf1{\\fonttbl";
  for (int i = 0; i < 2'000; ++i) fonts += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
  fonts += "}{\\colortbl" + Repeat("\\red1;", 2'000) + "}{\\f1999\\cf1999 x}}";
  const RtfDocument document = Read(fonts);
  EXPECT_EQ(document.fonts.size(), kMaxRtfFonts);
  EXPECT_EQ(RtfPlainText(document), "x\n");
  const auto& run = std::get<RtfParagraph>(document.blocks.at(0)).runs.at(0);
  EXPECT_EQ(run.format.font, -1);  // a font past the limit is unknown
  EXPECT_FALSE(run.format.foreground.has_value());
}

}  // namespace
}  // namespace qob
