#include "catalog/description_files.h"

#include <array>

#include "archive/archive_listing.h"
#include "text/cp437.h"
#include "text/cp850.h"
#include "text/windows1252.h"

namespace qob {
namespace {

// A description line longer than this is junk, not a description: the rest of it is left unread.
constexpr std::size_t kMaxLineBytes = 1024;
// A description of more lines than this is a listing that lost its form: its first lines are kept.
constexpr std::size_t kMaxDescriptionLines = 64;

using ByteTable = std::array<unsigned char, 256>;

// The Windows-1252 byte of each byte of a DOS code page; a blank where Windows-1252 has no such character.
ByteTable MakeTable(char32_t (*to_code_point)(unsigned char)) {
  std::array<std::pair<char32_t, unsigned char>, 128> high{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    high[static_cast<std::size_t>(b - 0x80)] = {Windows1252ToCodePoint(static_cast<unsigned char>(b)),
                                                static_cast<unsigned char>(b)};
  }
  ByteTable table{};
  for (int b = 0; b < 256; ++b) {
    const char32_t point = to_code_point(static_cast<unsigned char>(b));
    unsigned char out = ' ';
    if (b >= 0x20 && b < 0x7F) {
      out = static_cast<unsigned char>(b);
    } else if (b >= 0x80) {
      for (const auto& [code, byte] : high) {
        // The five bytes Windows-1252 leaves undefined stand for themselves there: no DOS character lands on them.
        if (code == point && code >= 0xA0) out = byte;
      }
    }
    table[static_cast<std::size_t>(b)] = out;
  }
  return table;
}

const ByteTable& TableOf(DosCodePage code_page) {
  static const ByteTable cp437 = MakeTable(&Cp437ToCodePoint);
  static const ByteTable cp850 = MakeTable(&Cp850ToCodePoint);
  return code_page == DosCodePage::kCp437 ? cp437 : cp850;
}

bool IsAsciiLetter(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// A letter in code page 850 (and, for these, in 437 alike): ASCII letters and the accented letters both share.
bool IsDosLetter(unsigned char byte) {
  return IsAsciiLetter(byte) || (byte >= 0x80 && byte <= 0x9A) || (byte >= 0xA0 && byte <= 0xA5);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TrimmedBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The text's lines: CR LF, a lone LF or a lone CR end one; a ^Z (DOS's end of text) ends them all; a NUL ends its
// own line's text. Each line is cut to kMaxLineBytes.
template <typename Visit>
void ForEachLine(std::string_view bytes, Visit&& visit) {
  const std::size_t end_of_text = bytes.find('\x1A');
  if (end_of_text != std::string_view::npos) bytes = bytes.substr(0, end_of_text);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    line = line.substr(0, line.find('\0'));
    visit(line.substr(0, kMaxLineBytes));
    start = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
  }
}

// A line that draws a rule or a frame and says nothing ("-----", "=*=*=", a row of box pieces once decoded).
bool SaysNothing(std::string_view decoded) {
  for (char c : decoded) {
    if (std::string_view("-=_*~+|#.:<>/\\ ").find(c) == std::string_view::npos) return false;
  }
  return true;
}

void AddLine(FileDescription& file, std::string_view raw, DosCodePage code_page) {
  if (file.lines.size() >= kMaxDescriptionLines) return;
  std::string line = DosLineToWindows1252(raw, code_page);
  if (!SaysNothing(line)) file.lines.push_back(std::move(line));
}

// The length of a date "MM-DD-YY" or "MM/DD/YY" (or with a four-digit year) at the start of text, separated by
// separator and followed by a blank or the end; 0 when there is none.
std::size_t DateLength(std::string_view text, char separator) {
  const auto digits = [&](std::size_t at, std::size_t count) {
    if (text.size() < at + count) return false;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!IsDigit(text[i])) return false;
    }
    return true;
  };
  if (!digits(0, 2) || text.size() < 8 || text[2] != separator || !digits(3, 2) || text[5] != separator) return 0;
  const std::size_t length = digits(6, 4) ? 10 : digits(6, 2) ? 8 : 0;
  if (length == 0 || (text.size() > length && !IsBlank(text[length]))) return 0;
  return length;
}

// The text of a file line after its name, by the first form it fits: PCBoard's size and date, a download counter,
// a date, or nothing before the text.
std::string_view DescriptionAfterName(std::string_view rest) {
  rest = TrimmedBlanks(rest);
  // PCBoard: a size in bytes, then a date MM-DD-YY.
  std::size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  if (digits > 0 && digits < rest.size() && IsBlank(rest[digits])) {
    const std::string_view after_size = TrimmedBlanks(rest.substr(digits));
    if (const std::size_t date = DateLength(after_size, '-'); date > 0) return after_size.substr(date);
  }
  // A download counter: "[12]", "[ 3]", "[00]".
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = 1;
    while (close < rest.size() && (IsDigit(rest[close]) || rest[close] == ' ')) ++close;
    if (close > 1 && close < rest.size() && rest[close] == ']') return rest.substr(close + 1);
  }
  // A date MM/DD/YY.
  if (const std::size_t date = DateLength(rest, '/'); date > 0) return rest.substr(date);
  return rest;
}

// The first word of a line, or a name in double quotes; rest is what follows it.
std::string_view NameOfLine(std::string_view line, std::string_view& rest) {
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      rest = {};
      return {};
    }
    rest = line.substr(close + 1);
    return line.substr(1, close - 1);
  }
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  rest = line.substr(end);
  return line.substr(0, end);
}

std::string NameToUtf8(std::string_view name, DosCodePage code_page) {
  return code_page == DosCodePage::kCp437 ? Cp437ToUtf8(name) : Cp850ToUtf8(name);
}

}  // namespace

DosCodePage ChooseDescriptionCodePage(std::string_view bytes) {
  for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte != 0xB5 && byte != 0xD6 && byte != 0xE0 && byte != 0xE9) continue;
    if (IsDosLetter(static_cast<unsigned char>(bytes[i - 1])) &&
        IsDosLetter(static_cast<unsigned char>(bytes[i + 1]))) {
      return DosCodePage::kCp850;
    }
  }
  // The box rule the read-me viewer applies to a .DIZ, for every description text alike.
  return ChooseCodePage("FILE_ID.DIZ", bytes) == TextCodePage::kCp437 ? DosCodePage::kCp437 : DosCodePage::kCp850;
}

std::string DosLineToWindows1252(std::string_view line, DosCodePage code_page) {
  const ByteTable& table = TableOf(code_page);
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    const auto byte = static_cast<char>(table[static_cast<unsigned char>(c)]);
    if (byte == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(byte);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<FileDescription> ParseFilesBbs(std::string_view bytes) {
  const DosCodePage code_page = ChooseDescriptionCodePage(bytes);
  std::vector<FileDescription> files;
  // Set while the lines read belong to the last file line: a blank-led line after a banner adds to nothing.
  bool continuing = false;
  ForEachLine(bytes, [&](std::string_view line) {
    if (TrimmedBlanks(line).empty()) return;
    const char first = line.front();
    if (IsBlank(first) || first == '|' || first == '+') {
      if (!continuing) return;
      std::string_view text = TrimmedBlanks(line);
      if (!text.empty() && (text.front() == '|' || text.front() == '+')) text.remove_prefix(1);
      AddLine(files.back(), text, code_page);
      return;
    }
    std::string_view rest;
    const std::string_view name = NameOfLine(line, rest);
    continuing = !name.empty();
    if (!continuing) return;
    files.push_back(FileDescription{NameToUtf8(name, code_page), {}});
    AddLine(files.back(), DescriptionAfterName(rest), code_page);
  });
  return files;
}

std::vector<FileDescription> ParseDescriptIon(std::string_view bytes) {
  const DosCodePage code_page = ChooseDescriptionCodePage(bytes);
  std::vector<FileDescription> files;
  ForEachLine(bytes, [&](std::string_view line) {
    line = line.substr(0, line.find('\x04'));
    std::string_view rest;
    const std::string_view name = NameOfLine(TrimmedBlanks(line), rest);
    if (name.empty()) return;
    files.push_back(FileDescription{NameToUtf8(name, code_page), {}});
    AddLine(files.back(), TrimmedBlanks(rest), code_page);
  });
  return files;
}

std::vector<std::string> ParseFileIdDiz(std::string_view bytes) {
  const DosCodePage code_page = ChooseDescriptionCodePage(bytes);
  FileDescription diz;
  ForEachLine(bytes, [&](std::string_view line) { AddLine(diz, line, code_page); });
  return std::move(diz.lines);
}

std::string TitleOfDescription(const std::vector<std::string>& lines, std::size_t max_length) {
  if (lines.empty()) return {};
  const std::string& first = lines.front();
  if (first.size() <= max_length) return first;
  std::size_t cut = first.rfind(' ', max_length);
  if (cut == std::string::npos || cut == 0) return first.substr(0, max_length);
  while (cut > 0 && first[cut - 1] == ' ') --cut;
  return first.substr(0, cut);
}

std::string JoinDescription(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text.push_back(' ');
    text += line;
  }
  return text;
}

}  // namespace qob
