#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The help document as the reader understands it: paragraphs of styled runs and simple tables, with no tie to any
// toolkit, so the panel's builder stays thin and the command-line tool can print it without Qt.
namespace qob {

struct RtfColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const RtfColor&) const = default;
};

enum class RtfVerticalAlign : std::uint8_t { kNormal, kSuperscript, kSubscript };

// Generic family of a font, so a viewer that lacks the named font can pick a similar one.
enum class RtfFontFamily : std::uint8_t { kAny, kRoman, kSwiss, kModern, kScript, kDecorative };

struct RtfFont {
  std::string name;  // UTF-8
  RtfFontFamily family = RtfFontFamily::kAny;
  // A symbol font (Symbol, Wingdings) whose glyphs were translated to Unicode: any font that has those
  // characters shows them, while the font itself may map them elsewhere.
  bool symbolic = false;
};

struct RtfCharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  RtfVerticalAlign vertical_align = RtfVerticalAlign::kNormal;
  int font = -1;                       // index into RtfDocument::fonts; -1 when the document names none
  int size_half_points = 24;           // the writers' default of 12 points
  std::optional<RtfColor> foreground;  // empty: the viewer's own text colour
  std::optional<RtfColor> background;  // empty: no highlight
  bool operator==(const RtfCharFormat&) const = default;
};

// Text is UTF-8; "\t" is a tab and "\n" a line break inside the paragraph.
struct RtfRun {
  std::string text;
  RtfCharFormat format;
};

enum class RtfAlignment : std::uint8_t { kLeft, kCenter, kRight, kJustify };

// Lengths are in twips (1440 to the inch), as the document gives them.
struct RtfParagraphFormat {
  RtfAlignment alignment = RtfAlignment::kLeft;
  std::int32_t left_indent = 0;
  std::int32_t right_indent = 0;
  std::int32_t first_line_indent = 0;  // negative for a hanging first line (bullets)
  std::int32_t space_before = 0;
  std::int32_t space_after = 0;
  bool operator==(const RtfParagraphFormat&) const = default;
};

struct RtfParagraph {
  RtfParagraphFormat format;
  RtfCharFormat mark_format;  // the format at the paragraph mark: gives an empty paragraph its height
  std::vector<RtfRun> runs;
};

struct RtfTableCell {
  std::vector<RtfParagraph> paragraphs;
};

struct RtfTableRow {
  std::vector<RtfTableCell> cells;
};

struct RtfTable {
  std::vector<RtfTableRow> rows;
  int columns = 0;  // the most cells any row has
};

using RtfBlock = std::variant<RtfParagraph, RtfTable>;

struct RtfDocument {
  std::vector<RtfFont> fonts;
  std::vector<RtfBlock> blocks;
  bool truncated = false;  // the input ended inside open groups or the output limits were reached
};

}  // namespace qob
