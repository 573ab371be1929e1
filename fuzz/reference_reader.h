#pragma once

// The catalog line reader written the slow, literal way: a remainder text R that is cut and searched with
// plain string operations, step by step. The real reader keeps offsets into one buffer and is tuned for speed;
// this one is the yardstick it is compared against (unit test and fuzz target).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qob::reference {

struct Record {
  // FileName, Title, Version, Subtitle, SystemCode, Description, Folder, Topic.
  std::array<std::string, 8> text{"*", "*", "*", "*", "*", "*", "*", "*"};
  std::string unzipped = "*";
  std::string zipped = "*";
};

// 1-based position of s in r, 0 when absent.
inline std::size_t Position(const std::string& r, std::string_view s) {
  std::size_t at = r.find(s);
  return at == std::string::npos ? 0 : at + 1;
}

inline std::string Trim(std::string text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Bytes to kilobytes; an empty result means "too large to check here" (more than 18 digits).
inline std::string Kilobytes(const std::string& field) {
  std::string t = Trim(field);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  while (i < t.size() && t[i] == '0') ++i;
  std::uint64_t whole = 0;
  int digits = 0;
  bool positive = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    whole = whole * 10 + static_cast<std::uint64_t>(t[i] - '0');
    positive = true;
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) positive = positive || t[i] != '0';
  }
  if (negative || !positive) return "n/d";
  if (digits > 18) return "";
  return " " + std::to_string(whole / 1024);
}

inline Record ReadLine(std::string_view line) {
  struct Step {
    std::size_t advance;
    std::string_view separator;
    int field;  // -1: not stored, 8: unzipped, 9: zipped
  };
  static constexpr Step kSteps[] = {{2, "\";\"", 0},  {3, "\";\"", 1}, {3, "\";\"", 2}, {3, "\";\"", 3},
                                    {3, "\";\"", -1}, {3, "\";\"", 4}, {3, "\";\"", 5}, {3, "\";", -1},
                                    {2, ";\"", -1},   {2, "\";", 6},   {3, "\";", -1},  {2, ";", -1},
                                    {1, ";", 8},      {1, ";", 9}};
  Record record;
  std::string r(line);
  std::size_t p = Position(r, ";\"");
  for (const Step& step : kSteps) {
    std::size_t from = p + step.advance - 1;
    r = from < r.size() ? r.substr(from) : std::string();
    p = Position(r, step.separator);
    if (p == 0 || step.field < 0) continue;
    std::string text = r.substr(0, p - 1);
    if (step.field == 4) {
      record.text[4] = Trim(text);
    } else if (step.field == 8) {
      record.unzipped = Kilobytes(text);
    } else if (step.field == 9) {
      record.zipped = Kilobytes(text);
    } else {
      record.text[static_cast<std::size_t>(step.field)] = text;
    }
  }
  r = p < r.size() ? r.substr(p) : std::string();
  p = Position(r, "] ");
  if (p > 0) {
    std::string topic = r.substr(p + 1);
    record.text[7] = topic.empty() ? topic : topic.substr(0, topic.size() - 1);
  }
  return record;
}

}  // namespace qob::reference
