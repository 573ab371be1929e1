/*
 * Turns RTF bytes into an RtfDocument of paragraphs and tables, and renders such a document as
 * plain text. ReadRtf checks the size and the "{\rtf" prefix, then a Reader pulls tokens from
 * RtfTokenizer and dispatches each one by its kind. A stack of GroupState copies carries
 * character, paragraph and destination state into each brace group and drops it again at the
 * closing brace. Text bytes are decoded by the current font's encoding or the document's, then
 * pass through surrogate joining and control-character filtering into runs that split wherever the
 * format changes. Paragraph, cell and row words build the blocks, and element and text-byte
 * budgets stop reading and mark the document truncated; Finish then flushes whatever is still
 * pending.
 */
#include "help_reader/rtf_reader.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "help_reader/rtf_codepage.h"
#include "help_reader/rtf_file.h"
#include "help_reader/rtf_tokenizer.h"
#include "text/windows1252.h"

namespace qob {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Bound for every indent and spacing value through Twips; indents may also go down to its
// negative.
constexpr std::int32_t kMaxTwips = 31680;  // 22 inches: more than any page a writer lays out
constexpr std::int32_t kMaxFallbackSkip = 16;
// Font names are cut at this many raw bytes; further name bytes before the ';' are dropped.
constexpr std::size_t kMaxFontNameBytes = 64;

// Where a group's text goes: into the page, nowhere, the font table or the colour table. Nested
// groups inherit it, so a skipped group skips everything inside it.
enum class Destination : std::uint8_t { kText, kSkip, kFontTable, kColorTable };

// Character formatting as the control words leave it; CurrentFormat turns it into an RtfCharFormat
// by resolving the font id and the colour indexes. \plain resets it to these defaults.
struct CharState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  // Not part of the run format: Put drops hidden characters outright.
  bool hidden = false;
  RtfVerticalAlign vertical_align = RtfVerticalAlign::kNormal;
  std::int32_t font_id = -1;  // -1: the document's default font (\deff)
  // Also the size used for \fs with no positive number.
  std::int32_t size_half_points = 24;
  std::int32_t foreground = -1;  // colour table indexes, -1 for none
  std::int32_t background = -1;
};

// Reset as a whole by \pard; in_table decides whether an ending paragraph goes to the current cell
// or to the document.
struct ParagraphState {
  RtfParagraphFormat format;
  bool in_table = false;
};

// Everything a group inherits from its parent and loses again at its closing brace.
struct GroupState {
  CharState chars;
  ParagraphState paragraph;
  Destination destination = Destination::kText;
  std::uint8_t unicode_fallback = 1;  // \ucN: how many characters follow each \uN for readers without Unicode
};

// The word list reads better in columns.
// clang-format off
enum class Word : std::uint8_t {
  // Any word not in WordTable; in body text it is let pass without effect.
  kUnknown,
  kAnsi, kAnsiCodePage, kDefaultFont,
  kFontTable, kColorTable, kSkipDestination, kShownDestination, kListLabel,
  kFont, kCharset, kFamilyNil, kFamilyRoman, kFamilySwiss, kFamilyModern, kFamilyScript, kFamilyDecor,
  kRed, kGreen, kBlue,
  kPlain, kBold, kItalic, kUnderline, kUnderlineNone, kStrike, kSuper, kSub, kNoSuperSub, kUp, kDown, kHidden,
  kFontSize, kForeground, kBackground,
  kPard, kLeft, kCenter, kRight, kJustify, kLeftIndent, kRightIndent, kFirstIndent, kSpaceBefore, kSpaceAfter,
  kInTable,
  kPar, kLine, kTab, kCell, kRow, kNestCell, kNestRow,
  kEmDash, kEnDash, kBullet, kLeftQuote, kRightQuote, kLeftDoubleQuote, kRightDoubleQuote, kEmSpace, kEnSpace,
  kQuarterEmSpace, kZeroWidthJoiner, kZeroWidthNonJoiner,
  kUnicode, kUnicodeFallback,
};

// Several names share one Word: every underline style is plain underline, \sect and \page end a
// paragraph like \par, and \mac, \pc and \pca act as \ansi. The map is allocated on the first call
// and never destroyed.
const std::unordered_map<std::string_view, Word>& WordTable() {
  static const auto* const table = new std::unordered_map<std::string_view, Word>{
      {"ansi", Word::kAnsi}, {"mac", Word::kAnsi}, {"pc", Word::kAnsi}, {"pca", Word::kAnsi},
      {"ansicpg", Word::kAnsiCodePage}, {"deff", Word::kDefaultFont},
      {"fonttbl", Word::kFontTable}, {"colortbl", Word::kColorTable},
      // Destinations whose text is never part of the page.
      {"stylesheet", Word::kSkipDestination}, {"info", Word::kSkipDestination}, {"pict", Word::kSkipDestination},
      {"object", Word::kSkipDestination}, {"header", Word::kSkipDestination}, {"headerl", Word::kSkipDestination},
      {"headerr", Word::kSkipDestination}, {"headerf", Word::kSkipDestination}, {"footer", Word::kSkipDestination},
      {"footerl", Word::kSkipDestination}, {"footerr", Word::kSkipDestination}, {"footerf", Word::kSkipDestination},
      {"listtable", Word::kSkipDestination}, {"listoverridetable", Word::kSkipDestination},
      {"bkmkstart", Word::kSkipDestination}, {"bkmkend", Word::kSkipDestination},
      {"fldinst", Word::kSkipDestination}, {"pn", Word::kSkipDestination}, {"footnote", Word::kSkipDestination},
      {"annotation", Word::kSkipDestination}, {"atnid", Word::kSkipDestination},
      {"atnauthor", Word::kSkipDestination}, {"xe", Word::kSkipDestination}, {"tc", Word::kSkipDestination},
      {"txe", Word::kSkipDestination}, {"rxe", Word::kSkipDestination}, {"template", Word::kSkipDestination},
      {"revtbl", Word::kSkipDestination}, {"filetbl", Word::kSkipDestination}, {"ftnsep", Word::kSkipDestination},
      {"ftnsepc", Word::kSkipDestination}, {"ftncn", Word::kSkipDestination}, {"aftnsep", Word::kSkipDestination},
      {"aftnsepc", Word::kSkipDestination}, {"aftncn", Word::kSkipDestination},
      {"nonshppict", Word::kSkipDestination}, {"shpinst", Word::kSkipDestination},
      {"generator", Word::kSkipDestination}, {"userprops", Word::kSkipDestination},
      {"fldrslt", Word::kShownDestination}, {"pntext", Word::kListLabel}, {"listtext", Word::kListLabel},
      {"f", Word::kFont}, {"fcharset", Word::kCharset}, {"fnil", Word::kFamilyNil}, {"froman", Word::kFamilyRoman},
      {"fswiss", Word::kFamilySwiss}, {"fmodern", Word::kFamilyModern}, {"fscript", Word::kFamilyScript},
      {"fdecor", Word::kFamilyDecor}, {"ftech", Word::kFamilyDecor},
      {"red", Word::kRed}, {"green", Word::kGreen}, {"blue", Word::kBlue},
      {"plain", Word::kPlain}, {"b", Word::kBold}, {"i", Word::kItalic},
      {"ul", Word::kUnderline}, {"uld", Word::kUnderline}, {"uldash", Word::kUnderline},
      {"uldashd", Word::kUnderline}, {"uldashdd", Word::kUnderline}, {"uldb", Word::kUnderline},
      {"ulhwave", Word::kUnderline}, {"ulldash", Word::kUnderline}, {"ulth", Word::kUnderline},
      {"ulthd", Word::kUnderline}, {"ulthdash", Word::kUnderline}, {"ulthdashd", Word::kUnderline},
      {"ulthdashdd", Word::kUnderline}, {"ulthldash", Word::kUnderline}, {"ululdbwave", Word::kUnderline},
      {"ulw", Word::kUnderline}, {"ulwave", Word::kUnderline}, {"ulnone", Word::kUnderlineNone},
      {"strike", Word::kStrike}, {"striked", Word::kStrike}, {"super", Word::kSuper}, {"sub", Word::kSub},
      {"nosupersub", Word::kNoSuperSub}, {"up", Word::kUp}, {"dn", Word::kDown}, {"v", Word::kHidden},
      {"fs", Word::kFontSize}, {"cf", Word::kForeground}, {"cb", Word::kBackground},
      {"highlight", Word::kBackground}, {"chcbpat", Word::kBackground},
      {"pard", Word::kPard}, {"ql", Word::kLeft}, {"qc", Word::kCenter}, {"qr", Word::kRight},
      {"qj", Word::kJustify}, {"qd", Word::kJustify}, {"li", Word::kLeftIndent}, {"lin", Word::kLeftIndent},
      {"ri", Word::kRightIndent}, {"rin", Word::kRightIndent}, {"fi", Word::kFirstIndent},
      {"sb", Word::kSpaceBefore}, {"sa", Word::kSpaceAfter}, {"intbl", Word::kInTable},
      {"par", Word::kPar}, {"sect", Word::kPar}, {"page", Word::kPar}, {"line", Word::kLine}, {"tab", Word::kTab},
      {"cell", Word::kCell}, {"row", Word::kRow}, {"nestcell", Word::kNestCell}, {"nestrow", Word::kNestRow},
      {"emdash", Word::kEmDash}, {"endash", Word::kEnDash}, {"bullet", Word::kBullet},
      {"lquote", Word::kLeftQuote}, {"rquote", Word::kRightQuote}, {"ldblquote", Word::kLeftDoubleQuote},
      {"rdblquote", Word::kRightDoubleQuote}, {"emspace", Word::kEmSpace}, {"enspace", Word::kEnSpace},
      {"qmspace", Word::kQuarterEmSpace}, {"zwj", Word::kZeroWidthJoiner}, {"zwnj", Word::kZeroWidthNonJoiner},
      {"u", Word::kUnicode}, {"uc", Word::kUnicodeFallback},
  };
  return *table;
}

// clang-format on

Word LookUp(std::string_view name) {
  // Names are matched exactly, case included; a miss gives kUnknown.
  const auto& table = WordTable();
  const auto found = table.find(name);
  return found == table.end() ? Word::kUnknown : found->second;
}

// The words that stand for one character, and the character each stands for.
constexpr std::pair<Word, char32_t> kSymbolWords[] = {
    {Word::kLine, '\n'},
    {Word::kTab, '\t'},
    {Word::kNestCell, '\t'},
    {Word::kNestRow, '\n'},
    {Word::kEmDash, 0x2014},
    {Word::kEnDash, 0x2013},
    {Word::kBullet, 0x2022},
    {Word::kLeftQuote, 0x2018},
    {Word::kRightQuote, 0x2019},
    {Word::kLeftDoubleQuote, 0x201C},
    {Word::kRightDoubleQuote, 0x201D},
    {Word::kEmSpace, 0x2003},
    {Word::kEnSpace, 0x2002},
    {Word::kQuarterEmSpace, 0x2005},
    {Word::kZeroWidthJoiner, 0x200D},
    {Word::kZeroWidthNonJoiner, 0x200C},
};

// The character a word stands for, or 0 when it stands for none.
constexpr char32_t SymbolOf(Word word) {
  // Linear scan. Nested cell and row words become a tab and a newline, so nested tables flatten
  // into the enclosing cell's text.
  for (const auto& [symbol_word, character] : kSymbolWords) {
    if (symbol_word == word) return character;
  }
  return 0;
}

// A toggle word is on unless its number is 0 (\b0, \ul0).
bool Toggle(const RtfToken& token) {
  // \b alone or \b1 is on, and so is \b-1; only an explicit 0 turns it off.
  return !token.has_parameter || token.parameter != 0;
}

std::int32_t Twips(const RtfToken& token, std::int32_t low) {
  // Clamps to [low, kMaxTwips]: \li99999 gives 31680, and \sb-5 with low 0 gives 0.
  return std::clamp(token.parameter, low, kMaxTwips);
}

bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// A font table entry collected between its \fN and its ';' or the table's closing brace. Bytes met
// before any \fN gather in name but are discarded when the next \fN resets the entry.
struct PendingFont {
  bool active = false;
  std::int32_t id = 0;
  // Charset 1 has no case in FinishFont, so an entry without \fcharset decodes with the document's
  // code page.
  std::int32_t charset = 1;
  RtfFontFamily family = RtfFontFamily::kAny;
  std::string name;  // raw bytes
};

// Where a list label (\pntext, \listtext) began in the current paragraph, so that DropBlankLabel
// can cut back to this point.
struct LabelMark {
  std::size_t depth = 0;  // the stack size inside the label's group; 0 when no label is open
  std::size_t paragraph = 0;
  // The last run and its text length at the mark, or 0 and 0 when the paragraph had no runs yet.
  std::size_t run = 0;
  std::size_t offset = 0;
};

// A colour table entry; any is set once \red, \green or \blue is seen, and an entry with none of
// them is stored as no colour.
struct PendingColor {
  bool any = false;
  RtfColor color;
};

// Used once: it is built over the input, then Read runs the whole token loop and moves the
// document out.
class Reader {
 public:
  explicit Reader(std::string_view input) : tokens_(input) {
    stack_.reserve(64);
    stack_.emplace_back();  // the state outside every group
  }

  RtfDocument Read() {
    // Tokens are handled in stream order until the end token, the outermost closing brace or a
    // budget stop sets done_.
    while (!done_) {
      const RtfToken token = tokens_.Next();
      // A \* mark applies only to the token right after it, because it is cleared before every
      // token is handled.
      const bool starred = std::exchange(star_pending_, false);
      switch (token.kind) {
        case RtfTokenKind::kEnd:
          if (stack_.size() > 1) document_.truncated = true;  // closes every open group implicitly
          done_ = true;
          break;
        case RtfTokenKind::kGroupStart:
          OpenGroup();
          break;
        case RtfTokenKind::kGroupEnd:
          CloseGroup();
          break;
        case RtfTokenKind::kControlWord:
          OnWord(token, starred);
          break;
        case RtfTokenKind::kControlSymbol:
          OnSymbol(token.symbol);
          break;
        case RtfTokenKind::kHexByte:
          OnBytes(std::string_view(reinterpret_cast<const char*>(&token.byte), 1));
          break;
        case RtfTokenKind::kText:
          OnBytes(token.text);
          break;
        case RtfTokenKind::kBinary:
          // Binary data is not shown; like a control word, it ends any fallback skip.
          skip_fallback_ = 0;
          break;
      }
    }
    Finish();
    return std::move(document_);
  }

 private:
  // The innermost group's state. The stack is never empty: index 0 is the outside state, and
  // CloseGroup pops only while more than two states remain.
  GroupState& state() { return stack_.back(); }

  void OpenGroup() {
    skip_fallback_ = 0;
    if (stack_.size() > kMaxRtfGroupDepth) {
      ++uncounted_depth_;  // deeper groups share the deepest state; only their braces are matched
      return;
    }
    stack_.push_back(stack_.back());
  }

  // Unmatched braces from groups past the depth limit are consumed first, before the font table
  // and the label are looked at.
  void CloseGroup() {
    skip_fallback_ = 0;
    if (uncounted_depth_ > 0) {
      --uncounted_depth_;
      return;
    }
    // A font table that closes without a final ';' still keeps its last entry.
    if (state().destination == Destination::kFontTable) FinishFont();
    // Closing the group in which a list label opened decides whether the label's text was blank.
    if (label_.depth == stack_.size()) DropBlankLabel();
    // The brace that closes the outermost group ends the document; so does a stray one at the top level.
    if (stack_.size() <= 2) {
      done_ = true;
      return;
    }
    stack_.pop_back();
  }

  // Writers give headings of an outline an empty label, a lone tab, which they do not show; neither do we.
  void MarkLabel() {
    // Only one label is tracked at a time; a label opened inside another one is not marked.
    if (label_.depth != 0) return;
    label_.depth = stack_.size();
    label_.paragraph = paragraph_serial_;
    // For example, with runs "A" and "Item" open, the mark is run 1 at offset 4.
    label_.run = paragraph_.runs.empty() ? 0 : paragraph_.runs.size() - 1;
    label_.offset = paragraph_.runs.empty() ? 0 : paragraph_.runs.back().text.size();
  }

  void DropBlankLabel() {
    const LabelMark label = std::exchange(label_, LabelMark{});
    if (label.paragraph != paragraph_serial_) return;  // the item itself was written inside its label
    auto& runs = paragraph_.runs;
    // Any character other than a space or tab written since the mark keeps the label.
    for (std::size_t r = label.run; r < runs.size(); ++r) {
      const std::size_t from = r == label.run ? label.offset : 0;
      if (runs[r].text.find_first_not_of(" \t", from) != std::string::npos) return;
    }
    // Cuts the mark's run back to its length at the mark and drops the later runs. If that leaves
    // the run empty, as when the mark was made in an empty paragraph, the run goes too.
    if (label.run < runs.size()) {
      runs[label.run].text.resize(label.offset);
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(label.run) + 1, runs.end());
      if (runs[label.run].text.empty()) runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(label.run));
    }
  }

  void OnBytes(std::string_view bytes) {
    // Outside body text the bytes only feed the tables: font names up to their ';', and colour
    // entries each ended by a ';'.
    switch (state().destination) {
      case Destination::kSkip:
        return;
      case Destination::kFontTable:
        for (const char c : bytes) {
          if (c == ';') {
            FinishFont();
          } else if (pending_font_.name.size() < kMaxFontNameBytes) {
            pending_font_.name.push_back(c);
          }
        }
        return;
      case Destination::kColorTable:
        for (const char c : bytes) {
          // Colour components come from control words; in text only ';' matters, and each one
          // closes an entry.
          if (c == ';') FinishColor();
        }
        return;
      case Destination::kText:
        break;
    }
    // The encoding and the run pointer are settled once per token, since no formatting can change
    // in the middle of a text token.
    const RtfEncoding encoding = CurrentEncoding();
    std::string* run = nullptr;
    for (const char c : bytes) {
      if (skip_fallback_ > 0) {
        --skip_fallback_;
        continue;
      }
      Emit(DecodeRtfByte(static_cast<unsigned char>(c), encoding), run);
      // Put may have stopped the reader on a budget; the rest of the token is then not decoded.
      if (done_) return;
    }
  }

  // Handles a backslash followed by a non-letter. Escapes and special spaces become characters, \*
  // marks the next word, and a backslash before a line break ends the paragraph.
  void OnSymbol(char symbol) {
    char32_t literal = 0;
    switch (symbol) {
      case '{':
      case '}':
      case '\\':
        literal = static_cast<unsigned char>(symbol);
        break;
      case '~':
        literal = 0x00A0;
        break;
      case '-':
        literal = 0x00AD;
        break;
      case '_':
        literal = 0x2011;
        break;
      case '\t':
        literal = '\t';
        break;
      default:
        break;
    }
    if (literal != 0) {
      // These stand for one character each, so they count as fallback text after \uN.
      if (state().destination != Destination::kText) return;
      if (skip_fallback_ > 0) {
        --skip_fallback_;
        return;
      }
      EmitOne(literal);
      return;
    }
    // Any other symbol ends the fallback skip without producing text.
    skip_fallback_ = 0;
    if (symbol == '*') {
      star_pending_ = true;
    } else if (symbol == '\n' && state().destination == Destination::kText) {
      EndParagraph();
    }
  }

  // In body text a word is tried, in this order, as a one-character word, a character format word,
  // a paragraph word and then a destination word.
  void OnWord(const RtfToken& token, bool starred) {
    const Word word = LookUp(token.text);
    skip_fallback_ = 0;
    if (word != Word::kUnicode) FlushSurrogate();
    GroupState& group = state();
    // An unknown destination marked \* is meant to be skipped by readers that do not know it.
    if (starred && word != Word::kShownDestination && word != Word::kListLabel) {
      group.destination = Destination::kSkip;
      return;
    }
    switch (group.destination) {
      case Destination::kSkip:
        // Inside a skipped destination every word is ignored, so nested groups inherit kSkip and
        // cannot leave it.
        return;
      case Destination::kFontTable:
        OnFontTableWord(word, token);
        return;
      case Destination::kColorTable:
        OnColorTableWord(word, token);
        return;
      case Destination::kText:
        break;
    }
    // SymbolOf gives 0 for words with no character, and no entry in kSymbolWords maps to 0.
    if (const char32_t symbol = SymbolOf(word); symbol != 0) {
      EmitOne(symbol);
    } else if (!OnCharacterWord(word, token, group) && !OnParagraphWord(word, token, group)) {
      OnDestinationWord(word, token, group);
    }
  }

  // Words that set the look of the characters that follow; false for any other word.
  bool OnCharacterWord(Word word, const RtfToken& token, GroupState& group) {
    CharState& chars = group.chars;
    switch (word) {
      case Word::kFont:
        // Stored as given; it is resolved at each new run against whatever the font table holds by
        // then.
        chars.font_id = token.parameter;
        return true;
      case Word::kPlain:
        chars = CharState{};
        return true;
      case Word::kBold:
        chars.bold = Toggle(token);
        return true;
      case Word::kItalic:
        chars.italic = Toggle(token);
        return true;
      case Word::kUnderline:
        chars.underline = Toggle(token);
        return true;
      case Word::kUnderlineNone:
        chars.underline = false;
        return true;
      case Word::kStrike:
        chars.strike = Toggle(token);
        return true;
      case Word::kSuper:
        chars.vertical_align = RtfVerticalAlign::kSuperscript;
        return true;
      case Word::kSub:
        chars.vertical_align = RtfVerticalAlign::kSubscript;
        return true;
      case Word::kNoSuperSub:
        chars.vertical_align = RtfVerticalAlign::kNormal;
        return true;
      case Word::kUp:
        chars.vertical_align = Toggle(token) ? RtfVerticalAlign::kSuperscript : RtfVerticalAlign::kNormal;
        return true;
      case Word::kDown:
        chars.vertical_align = Toggle(token) ? RtfVerticalAlign::kSubscript : RtfVerticalAlign::kNormal;
        return true;
      case Word::kHidden:
        chars.hidden = Toggle(token);
        return true;
      case Word::kFontSize:
        // \fs0 or a negative size gives the default 24; other sizes are clamped, so \fs1000
        // becomes 800.
        chars.size_half_points = token.parameter > 0 ? std::clamp(token.parameter, 2, 800) : 24;
        return true;
      case Word::kForeground:
        // The index is checked against the table only in Color, so an index past the table gives
        // no colour.
        chars.foreground = token.parameter;
        return true;
      // Index 0 of a highlight means "none" whatever the colour table holds there.
      case Word::kBackground:
        chars.background = token.parameter > 0 ? token.parameter : -1;
        return true;
      case Word::kUnicode: {
        // Writers store code units as signed 16-bit numbers.
        const std::int32_t n = token.parameter;
        char32_t unit = kReplacement;
        if (n >= 0 && n <= 0xFFFF) unit = static_cast<char32_t>(n);
        if (n < 0) unit = static_cast<char32_t>(((n % 65536) + 65536) % 65536);
        EmitOne(unit);
        // Set after EmitOne, so the count covers only the fallback that follows this word.
        skip_fallback_ = group.unicode_fallback;
        return true;
      }
      case Word::kUnicodeFallback:
        group.unicode_fallback = static_cast<std::uint8_t>(std::clamp(token.parameter, 0, kMaxFallbackSkip));
        return true;
      default:
        return false;
    }
  }

  // Words that shape the paragraph or end a paragraph, cell or row; false for any other word.
  bool OnParagraphWord(Word word, const RtfToken& token, GroupState& group) {
    RtfParagraphFormat& paragraph = group.paragraph.format;
    switch (word) {
      case Word::kPard:
        // Also clears in_table, so text after \pard leaves the table.
        group.paragraph = ParagraphState{};
        return true;
      case Word::kLeft:
        paragraph.alignment = RtfAlignment::kLeft;
        return true;
      case Word::kCenter:
        paragraph.alignment = RtfAlignment::kCenter;
        return true;
      case Word::kRight:
        paragraph.alignment = RtfAlignment::kRight;
        return true;
      case Word::kJustify:
        paragraph.alignment = RtfAlignment::kJustify;
        return true;
      case Word::kLeftIndent:
        // Indents may be negative down to -kMaxTwips, while spacing below is at least 0.
        paragraph.left_indent = Twips(token, -kMaxTwips);
        return true;
      case Word::kRightIndent:
        paragraph.right_indent = Twips(token, -kMaxTwips);
        return true;
      case Word::kFirstIndent:
        paragraph.first_line_indent = Twips(token, -kMaxTwips);
        return true;
      case Word::kSpaceBefore:
        paragraph.space_before = Twips(token, 0);
        return true;
      case Word::kSpaceAfter:
        paragraph.space_after = Twips(token, 0);
        return true;
      case Word::kInTable:
        // \intbl0 turns it off.
        group.paragraph.in_table = Toggle(token);
        return true;
      case Word::kPar:
        EndParagraph();
        return true;
      case Word::kCell:
        EndCell();
        return true;
      case Word::kRow:
        EndRow();
        return true;
      default:
        return false;
    }
  }

  // Words that open a destination or set the document's encoding and default font; every other word (unknown
  // words, and font table words met outside the table) is let pass.
  void OnDestinationWord(Word word, const RtfToken& token, GroupState& group) {
    switch (word) {
      case Word::kListLabel:
        // The label's group stays a text destination, so its text is kept unless DropBlankLabel
        // removes it at the group's end.
        MarkLabel();
        break;
      case Word::kAnsi:
        document_encoding_ = RtfEncoding::kWindows1252;
        break;
      case Word::kAnsiCodePage:
        // Fonts whose charset maps to an encoding still decode with that encoding instead.
        document_encoding_ = EncodingOfCodePage(token.parameter);
        break;
      case Word::kDefaultFont:
        // Names the font used where no \fN is in force; FontIndex looks it up for the id -1.
        default_font_id_ = token.parameter;
        break;
      case Word::kFontTable:
        group.destination = Destination::kFontTable;
        // The table group starts from a fresh pending entry; the entries themselves begin at the
        // \fN words inside it.
        pending_font_ = {};
        break;
      case Word::kColorTable:
        group.destination = Destination::kColorTable;
        pending_color_ = {};
        break;
      case Word::kSkipDestination:
        group.destination = Destination::kSkip;
        break;
      default:
        break;
    }
  }

  // Reads one font entry's words; any other word is ignored, and words marked with \* never get
  // here.
  void OnFontTableWord(Word word, const RtfToken& token) {
    switch (word) {
      case Word::kFont:
        // An entry whose name is still empty is dropped when the next \fN begins, while one with a
        // name is kept even without its ';'.
        if (pending_font_.active && !pending_font_.name.empty()) FinishFont();
        pending_font_ = {};
        pending_font_.active = true;
        pending_font_.id = token.parameter;
        break;
      case Word::kCharset:
        pending_font_.charset = token.parameter;
        break;
      case Word::kFamilyNil:
        pending_font_.family = RtfFontFamily::kAny;
        break;
      case Word::kFamilyRoman:
        pending_font_.family = RtfFontFamily::kRoman;
        break;
      case Word::kFamilySwiss:
        pending_font_.family = RtfFontFamily::kSwiss;
        break;
      case Word::kFamilyModern:
        pending_font_.family = RtfFontFamily::kModern;
        break;
      case Word::kFamilyScript:
        pending_font_.family = RtfFontFamily::kScript;
        break;
      case Word::kFamilyDecor:
        pending_font_.family = RtfFontFamily::kDecorative;
        break;
      case Word::kSkipDestination:
        // Sets the current group to skipped; when that group is the table's own, the rest of the
        // table is lost.
        state().destination = Destination::kSkip;
        break;
      default:
        break;
    }
  }

  void OnColorTableWord(Word word, const RtfToken& token) {
    // Each component is clamped to 0..255, so \red300 gives 255; other words leave the entry
    // untouched.
    const auto part = static_cast<std::uint8_t>(std::clamp(token.parameter, 0, 255));
    switch (word) {
      case Word::kRed:
        pending_color_.color.red = part;
        break;
      case Word::kGreen:
        pending_color_.color.green = part;
        break;
      case Word::kBlue:
        pending_color_.color.blue = part;
        break;
      default:
        return;
    }
    pending_color_.any = true;
  }

  // Called at each ';' in the table, at a new \fN and when a font table group closes. It turns the
  // pending entry into a document font and resets it.
  void FinishFont() {
    if (!pending_font_.active) return;
    PendingFont font = std::exchange(pending_font_, PendingFont{});
    // A repeated id keeps its first definition. Entries past kMaxRtfFonts are dropped, and
    // references to them resolve to -1.
    if (font_index_.count(font.id) != 0 || document_.fonts.size() >= kMaxRtfFonts) return;
    std::string_view name = font.name;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // The name is read as Windows-1252, whatever the font's charset.
    std::string utf8_name = Windows1252ToUtf8(name);
    std::optional<RtfEncoding> encoding;
    // A charset with no case here leaves the encoding empty, which CurrentEncoding treats as the
    // document's code page.
    switch (font.charset) {
      case 0:
        encoding = RtfEncoding::kWindows1252;
        break;
      case 2: {
        // Both fonts come with the symbol charset; only the name tells them apart.
        std::string folded;
        // Folded byte by byte, so the search below ignores case.
        for (const char c : utf8_name) folded.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(c))));
        const bool dingbats =
            folded.find("wingdings") != std::string::npos || folded.find("webdings") != std::string::npos;
        encoding = dingbats ? RtfEncoding::kWingdings : RtfEncoding::kSymbol;
        break;
      }
      case 238:
        encoding = RtfEncoding::kWindows1250;
        break;
      case 204:
        encoding = RtfEncoding::kWindows1251;
        break;
      default:
        break;  // the document's code page
    }
    // font_index_ maps the id to its position in document_.fonts, and font_encodings_ grows in
    // step with that list.
    font_index_.emplace(font.id, static_cast<int>(document_.fonts.size()));
    font_encodings_.push_back(encoding);
    // Every charset-2 font is marked symbolic, whichever of the two encodings it got.
    const bool symbolic = font.charset == 2;
    document_.fonts.push_back(RtfFont{std::move(utf8_name), font.family, symbolic});
  }

  void FinishColor() {
    // Entries past kMaxRtfColors are dropped, but each ';' still resets the pending entry.
    if (colors_.size() < kMaxRtfColors) {
      colors_.push_back(pending_color_.any ? std::optional<RtfColor>(pending_color_.color) : std::nullopt);
    }
    pending_color_ = {};
  }

  // Gives a font id's position in document_.fonts, or -1 when no such font is known. The last hit
  // is cached because each new run asks again, and misses are never cached.
  int FontIndex(std::int32_t id) {
    if (id == -1) id = default_font_id_;
    if (id == cached_font_id_) return cached_font_index_;
    const auto found = font_index_.find(id);
    // Fonts are only cached once the table is read; a reference before that may still be resolved later.
    if (found == font_index_.end()) return -1;
    cached_font_id_ = id;
    cached_font_index_ = found->second;
    return cached_font_index_;
  }

  RtfEncoding CurrentEncoding() {
    const int index = FontIndex(state().chars.font_id);
    // A known font with a mapped charset decodes with that charset; otherwise the document's
    // encoding applies.
    if (index >= 0 && font_encodings_[static_cast<std::size_t>(index)]) {
      return *font_encodings_[static_cast<std::size_t>(index)];
    }
    return document_encoding_;
  }

  std::optional<RtfColor> Color(std::int32_t index) const {
    // An index outside the table, -1 included, gives no colour, and so does a table entry that had
    // no components.
    if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) return std::nullopt;
    return colors_[static_cast<std::size_t>(index)];
  }

  // Put compares this value with the last run's format, so any change of font, size, colour or
  // style starts a new run.
  RtfCharFormat CurrentFormat() {
    const CharState& chars = state().chars;
    RtfCharFormat format;
    format.bold = chars.bold;
    format.italic = chars.italic;
    format.underline = chars.underline;
    format.strike = chars.strike;
    format.vertical_align = chars.vertical_align;
    format.font = FontIndex(chars.font_id);
    format.size_half_points = chars.size_half_points;
    format.foreground = Color(chars.foreground);
    format.background = Color(chars.background);
    return format;
  }

  // Counts runs, paragraphs, cells and grid cells against kMaxRtfElements. The first charge that
  // takes the total past the limit is refused, and reading stops with the document marked
  // truncated.
  bool Charge(std::size_t elements) {
    elements_ += elements;
    // What is still pending at the end is kept even past the limit; AddRow keeps that bounded.
    if (elements_ <= kMaxRtfElements || finishing_) return true;
    Stop();
    return false;
  }

  // Ends the token loop; document_.truncated tells callers the page is incomplete.
  void Stop() {
    document_.truncated = true;
    done_ = true;
  }

  // For single characters from words and symbols, which write nothing outside body text; raw bytes
  // go through OnBytes instead.
  void EmitOne(char32_t code_point) {
    if (state().destination != Destination::kText) return;
    std::string* run = nullptr;
    Emit(code_point, run);
  }

  // Joins surrogate pairs from \uN; `run` caches the run that the current token writes to.
  void Emit(char32_t code_point, std::string*& run) {
    // A high half is held until the next code point; a second high half in a row puts U+FFFD for
    // the first one.
    if (IsHighSurrogate(code_point)) {
      if (pending_high_surrogate_ != 0) Put(kReplacement, run);
      pending_high_surrogate_ = code_point;
      return;
    }
    if (IsLowSurrogate(code_point)) {
      if (pending_high_surrogate_ == 0) {
        code_point = kReplacement;
      } else {
        // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code_point = 0x10000 + ((pending_high_surrogate_ - 0xD800) << 10) + (code_point - 0xDC00);
        pending_high_surrogate_ = 0;
      }
    } else if (pending_high_surrogate_ != 0) {
      pending_high_surrogate_ = 0;
      Put(kReplacement, run);  // the lone half, then the character itself
    }
    // Other control characters, carriage return and NUL among them, are dropped here; tab and
    // newline stay.
    if (code_point < 0x20 && code_point != '\t' && code_point != '\n') return;
    if (code_point == 0xFFFE || code_point == 0xFFFF) code_point = kReplacement;
    Put(code_point, run);
  }

  void FlushSurrogate() {
    if (pending_high_surrogate_ == 0) return;
    pending_high_surrogate_ = 0;
    std::string* run = nullptr;
    Put(kReplacement, run);
  }

  void Put(char32_t code_point, std::string*& run) {
    // Hidden text is dropped here, after surrogate joining, so it costs no budget.
    if (done_ || state().chars.hidden) return;
    // Room for the longest UTF-8 sequence is checked before appending; text_bytes_ counts bytes
    // across the whole document.
    if (text_bytes_ + 4 > kMaxRtfTextBytes) {
      Stop();
      return;
    }
    if (run == nullptr) {
      RtfCharFormat format = CurrentFormat();
      // A new run starts only when the format differs from the last run's, and each new run costs
      // one element.
      if (paragraph_.runs.empty() || paragraph_.runs.back().format != format) {
        if (!Charge(1)) return;
        paragraph_.runs.push_back(RtfRun{{}, std::move(format)});
      }
      // The pointer into paragraph_.runs is reused for the rest of the token, which adds no run
      // since its format cannot change.
      run = &paragraph_.runs.back().text;
    }
    const std::size_t before = run->size();
    AppendUtf8(*run, code_point);
    text_bytes_ += run->size() - before;
  }

  // Each ended paragraph bumps paragraph_serial_, which tells DropBlankLabel that the label's
  // paragraph is gone. The paragraph takes the paragraph and character formats in force when it
  // ends, not those in force when it began.
  RtfParagraph TakeParagraph() {
    ++paragraph_serial_;
    paragraph_.format = state().paragraph.format;
    paragraph_.mark_format = CurrentFormat();
    return std::exchange(paragraph_, RtfParagraph{});
  }

  void EndParagraph() {
    // Every paragraph costs one element, even an empty one.
    if (!Charge(1)) return;
    if (state().paragraph.in_table) {
      cell_paragraphs_.push_back(TakeParagraph());
      return;
    }
    RtfParagraph paragraph = TakeParagraph();
    // A paragraph outside a table closes any open table first, so the table's block comes before
    // it.
    CloseTable();
    document_.blocks.emplace_back(std::move(paragraph));
  }

  void EndCell() {
    // The current paragraph joins the cell if it has text or if the cell has none yet; so
    // \cell\cell gives two cells with one empty paragraph each.
    if (!paragraph_.runs.empty() || cell_paragraphs_.empty()) {
      if (!Charge(1)) return;
      cell_paragraphs_.push_back(TakeParagraph());
    }
    AddCell();
  }

  void AddCell() {
    RtfTableCell cell{std::exchange(cell_paragraphs_, {})};
    if (row_.cells.size() >= static_cast<std::size_t>(kMaxRtfTableColumns)) {
      // Past the widest row a table may have, further cells share the last one.
      auto& last = row_.cells.back().paragraphs;
      last.insert(last.end(), std::make_move_iterator(cell.paragraphs.begin()),
                  std::make_move_iterator(cell.paragraphs.end()));
      return;
    }
    row_.cells.push_back(std::move(cell));
  }

  void EndRow() {
    // \row right after \cell adds no extra cell; otherwise the open text forms the row's last
    // cell.
    if (!paragraph_.runs.empty() || !cell_paragraphs_.empty()) EndCell();
    AddRow();
  }

  // A shorter row leaves the rest of the grid empty, so every grid cell is charged, not only the filled ones.
  void AddRow() {
    // A row without cells is not added, and neither is any row once reading has stopped.
    if (row_.cells.empty() || done_) return;
    if (finishing_ && !table_.rows.empty()) {
      // A last row may not widen a grid whose cost is no longer checked: its extra cells share the last column.
      while (row_.cells.size() > static_cast<std::size_t>(table_.columns)) {
        RtfTableCell extra = std::move(row_.cells.back());
        row_.cells.pop_back();
        auto& last = row_.cells.back().paragraphs;
        last.insert(last.end(), std::make_move_iterator(extra.paragraphs.begin()),
                    std::make_move_iterator(extra.paragraphs.end()));
      }
    }
    const std::size_t rows = table_.rows.size();
    const std::size_t old_columns = static_cast<std::size_t>(table_.columns);
    const std::size_t columns = std::max(old_columns, row_.cells.size());
    // A grid of 2 rows by 3 columns that receives a 5-cell row is charged (2+1)*5 - 2*3 = 9, which
    // is the 5 new cells plus 2 more in each older row.
    if (!Charge((rows + 1) * columns - rows * old_columns)) return;
    table_.columns = static_cast<int>(columns);
    table_.rows.push_back(std::exchange(row_, RtfTableRow{}));
  }

  // Flushes an unfinished cell and row into the table, then adds the table as a block if it has
  // rows. The state is reset even when the last row was refused.
  void CloseTable() {
    if (!cell_paragraphs_.empty()) AddCell();
    AddRow();
    if (!table_.rows.empty()) document_.blocks.emplace_back(std::exchange(table_, RtfTable{}));
    table_ = {};
    row_ = {};
  }

  void Finish() {
    // done_ is cleared so that Put and AddRow still act, and finishing_ lets Charge pass; done_ is
    // restored at the end.
    const bool was_done = done_;
    done_ = false;
    finishing_ = true;
    FlushSurrogate();
    // An unfinished paragraph without runs is dropped; one with runs goes to the cell or to the
    // document, as at \par.
    if (!paragraph_.runs.empty()) {
      if (state().paragraph.in_table) {
        cell_paragraphs_.push_back(TakeParagraph());
      } else {
        RtfParagraph paragraph = TakeParagraph();
        CloseTable();
        document_.blocks.emplace_back(std::move(paragraph));
      }
    }
    // Closes the table whether or not the last paragraph went into it.
    CloseTable();
    done_ = was_done;
  }

  RtfTokenizer tokens_;
  std::vector<GroupState> stack_;
  // Groups opened beyond kMaxRtfGroupDepth that still wait for their closing braces.
  std::size_t uncounted_depth_ = 0;
  bool done_ = false;
  bool star_pending_ = false;
  bool finishing_ = false;
  RtfDocument document_;

  // Set by \ansi and \ansicpgN; used for fonts without a mapped charset and wherever no font is
  // found.
  RtfEncoding document_encoding_ = RtfEncoding::kWindows1252;
  std::int32_t default_font_id_ = 0;
  PendingFont pending_font_;
  std::unordered_map<std::int32_t, int> font_index_;
  std::vector<std::optional<RtfEncoding>> font_encodings_;  // parallel to document_.fonts
  std::int32_t cached_font_id_ = -2;
  int cached_font_index_ = -1;
  PendingColor pending_color_;
  std::vector<std::optional<RtfColor>> colors_;

  std::size_t skip_fallback_ = 0;
  // A high surrogate that waits for its low half, or 0 when there is none.
  char32_t pending_high_surrogate_ = 0;
  std::size_t elements_ = 0;
  // UTF-8 bytes written to runs so far, bounded by kMaxRtfTextBytes.
  std::size_t text_bytes_ = 0;

  // The paragraph being filled; when it ends it becomes a block or part of a cell.
  RtfParagraph paragraph_;
  std::size_t paragraph_serial_ = 0;
  LabelMark label_;
  // The paragraphs of the current cell, then the cells of the current row, then the rows of the
  // current table.
  std::vector<RtfParagraph> cell_paragraphs_;
  RtfTableRow row_;
  RtfTable table_;
};

void AppendParagraphText(std::string& out, const RtfParagraph& paragraph) {
  for (const RtfRun& run : paragraph.runs) out += run.text;
}

}  // namespace

RtfReadResult ReadRtf(std::string_view bytes) {
  RtfReadResult result;
  // The size limit is checked before the prefix, and the input must begin exactly with "{\rtf",
  // with nothing before it.
  if (bytes.size() > kMaxRtfBytes) {
    result.error = Error{"cannot read", {}, std::string(kRtfTooLargeReason)};
  } else if (!bytes.starts_with("{\\rtf")) {
    result.error = Error{"cannot read", {}, std::string(kRtfNotRtfReason)};
  } else {
    result.document = Reader(bytes).Read();
  }
  return result;
}

RtfReadResult ReadRtfFile(const std::filesystem::path& file) {
  std::string bytes;
  // On a failed file read, its reason becomes the error's reason, along with the path.
  if (std::optional<std::string> problem = ReadRtfFileBytes(file, bytes)) {
    RtfReadResult result;
    result.error = Error{"cannot read", file, std::move(*problem)};
    return result;
  }
  RtfReadResult result = ReadRtf(bytes);
  // ReadRtf has no path, so it is filled in here.
  if (result.error) result.error->path = file;
  return result;
}

std::string RtfPlainText(const RtfDocument& document) {
  // Each paragraph is one line. Each table row is one line, with its cells split by tabs and a
  // cell's paragraphs joined by spaces.
  std::string out;
  for (const RtfBlock& block : document.blocks) {
    if (const auto* paragraph = std::get_if<RtfParagraph>(&block)) {
      AppendParagraphText(out, *paragraph);
      out.push_back('\n');
      continue;
    }
    // A block that is not a paragraph is a table.
    for (const RtfTableRow& row : std::get<RtfTable>(block).rows) {
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        if (c > 0) out.push_back('\t');
        const auto& paragraphs = row.cells[c].paragraphs;
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
          if (p > 0) out.push_back(' ');
          AppendParagraphText(out, paragraphs[p]);
        }
      }
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace qob
