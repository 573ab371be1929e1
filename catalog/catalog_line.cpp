#include "catalog/catalog_line.h"

#include <algorithm>
#include <cstring>

#include "catalog/text_ops.h"

namespace qob {
namespace {

// 1-based position of sep in line[from...], 0 when it does not occur there.
std::size_t FindFrom(std::string_view line, std::size_t from, std::string_view sep) {
  const char* begin = line.data() + from;
  const char* end = line.data() + line.size();
  const char* cursor = begin;
  while (static_cast<std::size_t>(end - cursor) >= sep.size()) {
    auto* hit = static_cast<const char*>(std::memchr(cursor, sep[0], static_cast<std::size_t>(end - cursor)));
    if (hit == nullptr || static_cast<std::size_t>(end - hit) < sep.size()) return 0;
    // Separators are at most three characters: comparing them by hand saves a library call per field.
    if (sep.size() == 1 || (hit[1] == sep[1] && (sep.size() == 2 || hit[2] == sep[2]))) {
      return static_cast<std::size_t>(hit - begin) + 1;
    }
    cursor = hit + 1;
  }
  return 0;
}

enum class Store : std::uint8_t { Nothing, Text, TrimmedText, Unzipped, Zipped };

struct Step {
  std::uint8_t advance;
  std::string_view separator;
  Store store;
  TextField field;
};

constexpr std::string_view kQuoteSemicolonQuote = "\";\"";
constexpr std::string_view kQuoteSemicolon = "\";";
constexpr std::string_view kSemicolonQuote = ";\"";
constexpr std::string_view kSemicolon = ";";
constexpr std::string_view kTopicMarker = "] ";

// The advance is the length of the separator the previous step looked for, so R starts at the next field's text.
constexpr Step kSteps[] = {
    {2, kQuoteSemicolonQuote, Store::Text, TextField::FileName},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Title},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Version},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Subtitle},
    {3, kQuoteSemicolonQuote, Store::Nothing, TextField::FileName},
    {3, kQuoteSemicolonQuote, Store::TrimmedText, TextField::SystemCode},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Description},
    {3, kQuoteSemicolon, Store::Nothing, TextField::FileName},
    {2, kSemicolonQuote, Store::Nothing, TextField::FileName},
    {2, kQuoteSemicolon, Store::Text, TextField::Folder},
    {3, kQuoteSemicolon, Store::Nothing, TextField::FileName},
    {2, kSemicolon, Store::Nothing, TextField::FileName},
    {1, kSemicolon, Store::Unzipped, TextField::FileName},
    {1, kSemicolon, Store::Zipped, TextField::FileName},
};

FieldSpan SpanOf(std::size_t offset, std::size_t length) {
  return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)};
}

}  // namespace

SizeKb SizeToKilobytes(std::string_view field) {
  std::string_view text = TrimBlanks(field);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t whole = 0;
  bool positive = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Saturate rather than wrap: a huge size stays huge and never turns negative.
    if (__builtin_mul_overflow(whole, std::uint64_t{10}, &whole) || __builtin_add_overflow(whole, digit, &whole)) {
      whole = SizeKb::kMissing;
    }
    positive = positive || digit != 0;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) positive = positive || text[i] != '0';
  }
  if (negative || !positive) return {SizeKb::kNotAvailable};
  // The fraction never changes the whole kilobytes: n + f < 1024 * (n / 1024 + 1) for f < 1.
  return {whole / 1024};
}

ParsedCatalogLine ParseCatalogLine(std::string_view line) {
  line = line.substr(0, std::min<std::size_t>(line.size(), FieldSpan::kAbsent - 1));
  ParsedCatalogLine parsed;
  std::size_t r = 0;  // where the remainder R begins in the line; R always runs to the line's end
  std::size_t p = FindFrom(line, 0, kSemicolonQuote);
  for (const Step& step : kSteps) {
    r = std::min(line.size(), r + p + step.advance - 1);
    p = FindFrom(line, r, step.separator);
    if (p == 0) continue;
    std::string_view text = line.substr(r, p - 1);
    switch (step.store) {
      case Store::Nothing:
        break;
      case Store::Text:
        parsed.text[static_cast<int>(step.field)] = SpanOf(r, p - 1);
        break;
      case Store::TrimmedText: {
        std::string_view trimmed = TrimBlanks(text);
        std::size_t offset = trimmed.empty() ? r : static_cast<std::size_t>(trimmed.data() - line.data());
        parsed.text[static_cast<int>(step.field)] = SpanOf(offset, trimmed.size());
        break;
      }
      case Store::Unzipped:
        parsed.unzipped = SizeToKilobytes(text);
        break;
      case Store::Zipped:
        parsed.zipped = SizeToKilobytes(text);
        break;
    }
  }
  r = std::min(line.size(), r + p);
  p = FindFrom(line, r, kTopicMarker);
  if (p > 0) {
    std::size_t topic = r + p + 1;
    std::size_t length = line.size() - topic;
    // The closing quote is the line's last character; a line that ends right after "] " has an empty topic.
    parsed.text[static_cast<int>(TextField::Topic)] = SpanOf(topic, length == 0 ? 0 : length - 1);
  }
  return parsed;
}

}  // namespace qob
