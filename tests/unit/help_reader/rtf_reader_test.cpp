/*
 * Checks how the RTF reader turns bytes into plain text, formats, tables and errors, mostly
 * through tables of named cases run under SCOPED_TRACE so a failure names its case. Most inputs
 * are bodies put inside the shared header from the support file, which declares six fonts and a
 * colour table. The fonts and colours that cases refer to by index come from that header. Plain
 * text is read with RtfPlainText, and the structure is read from the blocks of the document.
 */
#include "help_reader/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/help_reader/rtf_test_support.h"

namespace qob {
namespace {

using rtf_test::ParagraphAt;
using rtf_test::Read;
using rtf_test::Text;
using rtf_test::Wrap;

// One input and the plain text it must give. The name only labels a failure.
struct TextCase {
  const char* name;
  std::string body;  // wrapped in the standard header unless it starts with "{\rtf"
  std::string expected;
};

// Every expected text ends in a newline because each paragraph, the last unterminated one
// included, is closed in the plain text. For example, "Hola\\par mundo" gives "Hola\nmundo\n".
// Several cases pair a rule with its edge, such as a lone surrogate, a half hex escape, a negative
// \bin and a stray closing brace.
TEST(RtfReaderTest, TextOfEachConstruct) {
  const std::vector<TextCase> cases = {
      {"paragraphs", "Hola\\par mundo", "Hola\nmundo\n"},
      {"one delimiting blank is eaten", "\\b Negrita\\b0  normal", "Negrita normal\n"},
      {"line ends are ignored", "uno\r\ndos\\par\r\ntres", "unodos\ntres\n"},
      {"a line end ends a word", "\\b\r\nX\\b0\nY", "XY\n"},
      {"hex escapes in Windows-1252", "Espa\\'f1a \\'80", "España €\n"},
      {"raw 8-bit bytes",
       "Espa\xf1"
       "a",
       "España\n"},
      {"Central European font", "{\\f3 \\'b9\\'e8}", "ąč\n"},
      {"Cyrillic font", "{\\f4 \\'c0\\'e1}", "Аб\n"},
      {"Symbol bullet", "{\\f2 \\'b7 \\'61}", "• α\n"},
      {"Wingdings bullet", "{\\f5 \\'a7}", "▪\n"},
      {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c0}", "А\n"},
      {"Windows-1252 by default", "{\\rtf1 \\'c0}", "À\n"},
      {"unsupported code page falls back", "{\\rtf1\\ansicpg1253 \\'e9}", "é\n"},
      {"typographic words", "\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote", "—–•‘’“”\n"},
      {"control symbols", "a\\~b\\-c\\_d\\{\\}\\\\", "a\u00A0b\u00ADc\u2011d{}\\\n"},
      {"tab and line", "a\\tab b\\line c", "a\tb\nc\n"},
      {"page and section end paragraphs", "a\\page b\\sect c", "a\nb\nc\n"},
      {"backslash before a line end", "a\\\r\nb", "a\nb\n"},
      {"unicode with fallback", "\\u241?o", "ño\n"},
      {"negative unicode", "\\u-1280?", "ﬀ\n"},  // 64256
      {"surrogate pair", "\\u-10179?\\u-8704?", "😀\n"},
      {"lone high surrogate keeps the next letter", "\\u55357?x", "\uFFFDx\n"},
      {"lone low surrogate", "\\u56832?y", "\uFFFDy\n"},
      {"high surrogate before a paragraph end", "\\u55357?\\par z", "\uFFFD\nz\n"},
      {"uc0", "\\uc0\\u233 x", "éx\n"},
      {"uc2 skips two hex escapes", "\\uc2\\u233\\'e9\\'e9x", "éx\n"},
      {"uc is per group", "{\\uc2\\u233 ab}\\u233 cd", "ééd\n"},
      {"fallback ends at a control word", "\\uc3\\u233 a\\par b", "é\nb\n"},
      {"fallback ends at the group end", "{\\uc4\\u233 ab}cd", "écd\n"},
      {"escaped brace counts as fallback", "\\u233\\{x", "éx\n"},
      {"binary data is skipped", "a\\bin3 {}\\b", "ab\n"},
      {"negative bin skips nothing", "a\\bin-5 b", "ab\n"},
      {"skipped destinations",
       "{\\*\\unknown oculto}visible{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\header H}{\\footerl F}"
       "{\\pict 0102}{\\object x}{\\*\\bkmkstart b}{\\listtable{\\list x}}{\\pn{\\pntxtb z}}",
       "visible\n"},
      {"field result shown, instruction not", "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt {\\ul enlace}}}",
       "enlace\n"},
      {"pntext label", "{\\pntext\\f2\\'b7\\tab}Uno\\par", "•\tUno\n"},
      {"listtext label", "{\\listtext\\pard\\plain \\u8226\\'95\\tab}Dos\\par", "•\tDos\n"},
      {"blank outline label dropped", "{\\listtext\\pard\\plain \\tab}Titulo\\par", "Titulo\n"},
      {"blank label inside a run", "a{\\listtext \\tab}b", "ab\n"},
      {"item written inside its label", "{\\listtext 1.\\tab Todo dentro\\par}", "1.\tTodo dentro\n"},
      {"hidden text", "a{\\v oculto}b\\v0 c", "abc\n"},
      {"invalid hex keeps the letters", "a\\'zzb", "azzb\n"},
      {"invalid hex never eats a brace", "{a\\'}b", "ab\n"},
      {"half hex escape", "x\\'4{y}", "xy\n"},
      {"stray closing brace ends the document", "{\\rtf1 uno}dos}", "uno\n"},
      {"truncated document keeps its text", "{\\rtf1 {\\b uno\\par dos", "uno\ndos\n"},
      {"control characters dropped",
       "a\x01"
       "b\\u7?c",
       "abc\n"},
      {"table", "\\trowd\\cellx1000\\cellx2000\\intbl A\\cell B\\cell\\row\\pard despues\\par", "A\tB\ndespues\n"},
      {"cell inside a group", "\\trowd\\intbl{\\b A\\cell}{B\\cell}\\row", "A\tB\n"},
      {"cell with two paragraphs", "\\intbl uno\\par dos\\cell tres\\cell\\row", "uno dos\ttres\n"},
      {"open table closed at the end", "\\intbl A\\cell B", "A\tB\n"},
      {"empty cell", "\\intbl A\\cell \\cell C\\cell\\row", "A\t\tC\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Bodies that bring their own "{\rtf" are read as written, so they can set or omit a code
    // page. "{\\rtf1 \\'c0}" has no \ansicpg and must still read as À in Windows-1252.
    const std::string bytes = c.body.starts_with("{\\rtf") ? c.body : Wrap(c.body);
    EXPECT_EQ(Text(bytes), c.expected);
  }
}

// An unclosed group and a \bin that claims more bytes than remain must both set the truncated
// flag. A complete document must not.
TEST(RtfReaderTest, TruncationIsReported) {
  EXPECT_TRUE(Read("{\\rtf1 {\\b uno").truncated);
  // The \bin count of 2147483647 is far past the three bytes left, so the reader runs out of input
  // inside the binary data.
  EXPECT_TRUE(Read("{\\rtf1 a\\bin2147483647 xyz}").truncated);
  EXPECT_FALSE(Read(Wrap("{\\b uno}")).truncated);
}

TEST(RtfReaderTest, RejectsWhatIsNoRichText) {
  // The header must be the very first bytes: an empty input, a leading blank and the shorter
  // "{\rt" are all rejected with the same reason.
  for (std::string_view not_rtf : {"", " {\\rtf1 a}", "{\\rt a}"}) {
    SCOPED_TRACE(not_rtf);
    const RtfReadResult result = ReadRtf(not_rtf);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->reason, kRtfNotRtfReason);
  }
  // The oversized input is also not RTF, yet the expected reason is the size, so size is judged
  // before the header.
  const RtfReadResult too_large = ReadRtf(std::string(kMaxRtfBytes + 1, 'x'));
  ASSERT_TRUE(too_large.error.has_value());
  EXPECT_EQ(too_large.error->reason, kRtfTooLargeReason);
  // "{\rtf}" with no version number, body or tables is still accepted.
  EXPECT_TRUE(ReadRtf("{\\rtf}").ok());
}

// Returns the first run whose text matches exactly, or null. It looks only at top-level
// paragraphs, so runs inside tables are never found. Each case below uses a distinct letter, which
// makes the match unique.
const RtfRun* FindRun(const RtfDocument& document, std::string_view text) {
  for (const RtfBlock& block : document.blocks) {
    if (const auto* paragraph = std::get_if<RtfParagraph>(&block)) {
      for (const RtfRun& run : paragraph->runs) {
        if (run.text == text) return &run;
      }
    }
  }
  return nullptr;
}

TEST(RtfReaderTest, CharacterFormatsLandOnTheirRuns) {
  const RtfDocument document = Read(
      Wrap("n{\\b b}{\\i i}{\\ul u\\ul0 x}{\\uldb d\\ulnone e}{\\strike s}{\\super p}{\\sub q}{\\up6 r\\up0 o}{\\dn4 w}"
           "{\\f1 f}{\\fs40 z}{\\cf1 c}{\\cf9 m}{\\highlight2 h}{\\cb1\\cb0 g}{\\cf3 k}{\\fs99999999999 "
           "t}{\\b\\i\\plain y}"));
  const RtfColor red{255, 0, 0};
  const RtfColor blue{0, 0, 255};
  const RtfCharFormat plain;  // font 0 is the default font: index 0
  // Builds an expected format as the plain one with font 0 and one change, so each case states
  // only what its control word should alter.
  auto with = [&](auto change) {
    RtfCharFormat format = plain;
    format.font = 0;
    change(format);
    return format;
  };
  const std::vector<std::pair<std::string, RtfCharFormat>> cases = {
      {"n", with([](auto&) {})},
      {"b", with([](auto& f) { f.bold = true; })},
      {"i", with([](auto& f) { f.italic = true; })},
      {"u", with([](auto& f) { f.underline = true; })},
      {"x", with([](auto&) {})},
      {"d", with([](auto& f) { f.underline = true; })},
      {"e", with([](auto&) {})},
      {"s", with([](auto& f) { f.strike = true; })},
      {"p", with([](auto& f) { f.vertical_align = RtfVerticalAlign::kSuperscript; })},
      {"q", with([](auto& f) { f.vertical_align = RtfVerticalAlign::kSubscript; })},
      {"r", with([](auto& f) { f.vertical_align = RtfVerticalAlign::kSuperscript; })},
      {"o", with([](auto&) {})},
      {"w", with([](auto& f) { f.vertical_align = RtfVerticalAlign::kSubscript; })},
      {"f", with([](auto& f) { f.font = 1; })},
      {"z", with([](auto& f) { f.size_half_points = 40; })},
      {"c", with([&](auto& f) { f.foreground = red; })},
      {"h", with([&](auto& f) { f.background = blue; })},
      {"g", with([](auto&) {})},
      {"k", with([](auto& f) {
         // Colour entry 3 is written \red300\green-5\blue128, so 300 becomes 255 and -5 becomes 0.
         f.foreground = RtfColor{255, 0, 128};
       })},                       // parts clamped to 0..255
      {"m", with([](auto&) {})},  // no such colour
      {"y", with([](auto&) {})},
      {"t", with([](auto& f) { f.size_half_points = 800; })},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const RtfRun* run = FindRun(document, text);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->format, expected);
  }
  // Six fonts, f0 to f5 as the header declares them. f2 has \fcharset2, which marks it symbolic.
  ASSERT_EQ(document.fonts.size(), 6u);
  EXPECT_EQ(document.fonts[1].name, "Arial");
  EXPECT_EQ(document.fonts[1].family, RtfFontFamily::kSwiss);
  EXPECT_TRUE(document.fonts[2].symbolic);
  EXPECT_FALSE(document.fonts[1].symbolic);
}

TEST(RtfReaderTest, ParagraphFormatsLandOnTheirBlocks) {
  const RtfDocument document =
      Read(Wrap("\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 centrado\\par"
                "\\qr derecha\\par"
                "\\pard\\qj justificado\\par"
                "{\\pard\\li99999999999 lejos\\par}"
                "{\\qc\\fs40 }\\par "
                "sigue\\par"));
  struct Case {
    const char* text;
    RtfParagraphFormat format;
  };
  // Indents and spacing are kept in twips as written, so \fi-360 stays negative. \li99999999999 is
  // capped at 31680. "lejos" is left-aligned because its \pard resets the justification, which
  // comes back once its group closes.
  const std::vector<Case> cases = {
      {"centrado", {RtfAlignment::kCenter, 720, 360, -360, 120, 240}},
      {"derecha", {RtfAlignment::kRight, 720, 360, -360, 120, 240}},  // no \pard: the rest carries on
      {"justificado", {RtfAlignment::kJustify, 0, 0, 0, 0, 0}},
      {"lejos", {RtfAlignment::kLeft, 31680, 0, 0, 0, 0}},
      {"", {RtfAlignment::kJustify, 0, 0, 0, 0, 0}},  // the group's \qc ended with it
      {"sigue", {RtfAlignment::kJustify, 0, 0, 0, 0, 0}},
  };
  // One block per \par, the empty paragraph included.
  ASSERT_EQ(document.blocks.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    const RtfParagraph* paragraph = ParagraphAt(document, i);
    ASSERT_NE(paragraph, nullptr);
    // Reads a single paragraph's text by wrapping it in a document of its own, which is not
    // truncated.
    EXPECT_EQ(RtfPlainText(RtfDocument{{}, {*paragraph}, false}), std::string(cases[i].text) + "\n");
    EXPECT_EQ(paragraph->format, cases[i].format);
  }
  // An empty paragraph keeps the size of its mark, the only thing that gives it a height.
  EXPECT_EQ(ParagraphAt(document, 4)->mark_format.size_half_points, 24);
  // The empty group paragraph's \fs40 ended with its group, so its mark has the default 24. Here
  // \fs40 is still in force at the \par, so the mark keeps 40.
  EXPECT_EQ(ParagraphAt(Read(Wrap("\\fs40\\par")), 0)->mark_format.size_half_points, 40);
}

// The first row declares one \cellx and has one cell. The second declares none and has three.
TEST(RtfReaderTest, TablesGrowToTheirWidestRow) {
  const RtfDocument document =
      Read(Wrap("antes\\par\\trowd\\cellx1000\\pard\\intbl A\\cell\\row"
                "\\trowd\\pard\\intbl\\qc {\\b B}\\cell C\\cell D\\cell\\row\\pard despues\\par"));
  // "antes", the table, and "despues": the two rows form one table block.
  ASSERT_EQ(document.blocks.size(), 3u);
  const auto* table = std::get_if<RtfTable>(&document.blocks[1]);
  ASSERT_NE(table, nullptr);
  // The column count follows the widest row, yet the one-cell row is not padded with empty cells.
  EXPECT_EQ(table->columns, 3);
  ASSERT_EQ(table->rows.size(), 2u);
  EXPECT_EQ(table->rows[0].cells.size(), 1u);
  ASSERT_EQ(table->rows[1].cells.size(), 3u);
  // The \qc that follows \pard\intbl belongs to the cell paragraph, and the bold group gives a
  // single run.
  const RtfParagraph& b = table->rows[1].cells[0].paragraphs.at(0);
  ASSERT_EQ(b.runs.size(), 1u);
  EXPECT_EQ(b.runs[0].text, "B");
  EXPECT_TRUE(b.runs[0].format.bold);
  EXPECT_EQ(b.format.alignment, RtfAlignment::kCenter);
  EXPECT_EQ(table->rows[1].cells[2].paragraphs.at(0).runs.at(0).text, "D");
  // Cells are joined by tabs and rows end with a newline, like paragraphs.
  EXPECT_EQ(RtfPlainText(document), "antes\nA\nB\tC\tD\ndespues\n");
}

}  // namespace
}  // namespace qob
