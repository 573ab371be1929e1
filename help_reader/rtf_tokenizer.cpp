#include "help_reader/rtf_tokenizer.h"

#include <algorithm>
#include <limits>

namespace qob {
namespace {

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RtfToken RtfTokenizer::Next() {
  // Line ends carry no meaning in the format: writers wrap long lines anywhere.
  while (pos_ < input_.size() && (input_[pos_] == '\r' || input_[pos_] == '\n')) ++pos_;
  RtfToken token;
  if (pos_ >= input_.size()) return token;
  const char c = input_[pos_];
  if (c == '{') {
    ++pos_;
    token.kind = RtfTokenKind::kGroupStart;
    return token;
  }
  if (c == '}') {
    ++pos_;
    token.kind = RtfTokenKind::kGroupEnd;
    return token;
  }
  if (c == '\\') return ReadControl();
  const std::size_t start = pos_;
  while (pos_ < input_.size()) {
    const char d = input_[pos_];
    if (d == '\\' || d == '{' || d == '}' || d == '\r' || d == '\n') break;
    ++pos_;
  }
  token.kind = RtfTokenKind::kText;
  token.text = input_.substr(start, pos_ - start);
  return token;
}

RtfToken RtfTokenizer::ReadControl() {
  ++pos_;  // the backslash
  RtfToken token;
  if (pos_ >= input_.size()) return token;  // a lone backslash at the very end means nothing
  const char c = input_[pos_];
  if (IsLetter(c)) return ReadControlWord();
  ++pos_;
  if (c == '\'') {
    // Only real hex digits belong to the escape, so a damaged "\'" never swallows a brace or a backslash.
    int value = 0;
    int digits = 0;
    while (digits < 2 && pos_ < input_.size() && HexValue(input_[pos_]) >= 0) {
      value = value * 16 + HexValue(input_[pos_]);
      ++pos_;
      ++digits;
    }
    if (digits == 0) {
      token.kind = RtfTokenKind::kText;  // nothing to show; the caller simply moves on
      return token;
    }
    token.kind = RtfTokenKind::kHexByte;
    token.byte = static_cast<unsigned char>(value);
    return token;
  }
  token.kind = RtfTokenKind::kControlSymbol;
  // A backslash before a line end is an old spelling of \par.
  token.symbol = (c == '\r') ? '\n' : c;
  return token;
}

RtfToken RtfTokenizer::ReadControlWord() {
  RtfToken token;
  token.kind = RtfTokenKind::kControlWord;
  const std::size_t start = pos_;
  while (pos_ < input_.size() && IsLetter(input_[pos_])) ++pos_;
  // An overlong word keeps only its first letters; no known word is that long, so it is simply unknown.
  token.text = input_.substr(start, std::min(pos_ - start, kMaxWordLetters));

  bool negative = false;
  if (pos_ + 1 < input_.size() && input_[pos_] == '-' && IsDigit(input_[pos_ + 1])) {
    negative = true;
    ++pos_;
  }
  if (pos_ < input_.size() && IsDigit(input_[pos_])) {
    token.has_parameter = true;
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (pos_ < input_.size() && IsDigit(input_[pos_])) {
      value = std::min<std::int64_t>(value * 10 + (input_[pos_] - '0'), kLimit);
      ++pos_;
    }
    if (negative) value = -value;
    token.parameter = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  if (pos_ < input_.size() && input_[pos_] == ' ') ++pos_;

  if (token.text == "bin") {
    // The data may hold any byte; only what is really there is taken, nothing is reserved for it.
    const std::size_t wanted = token.parameter > 0 ? static_cast<std::size_t>(token.parameter) : 0;
    const std::size_t length = std::min(wanted, input_.size() - pos_);
    token.kind = RtfTokenKind::kBinary;
    token.text = input_.substr(pos_, length);
    pos_ += length;
  }
  return token;
}

}  // namespace qob
