#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qob {

enum class RtfTokenKind : std::uint8_t {
  kEnd,            // no input left
  kGroupStart,     // "{"
  kGroupEnd,       // "}"
  kControlWord,    // "\word" with an optional number; `text` holds the letters
  kControlSymbol,  // "\" and one other character, held in `symbol`
  kHexByte,        // "\'hh"; the byte in `byte`
  kText,           // a run of plain bytes without CR and LF; `text` holds them
  kBinary,         // the data of "\binN"; `text` holds the bytes
};

struct RtfToken {
  RtfTokenKind kind = RtfTokenKind::kEnd;
  std::string_view text;
  bool has_parameter = false;
  std::int32_t parameter = 0;
  char symbol = 0;
  unsigned char byte = 0;
};

// Splits rich-text bytes into tokens; every call consumes at least one byte until the end, so a caller's loop
// always finishes. Malformed input yields odd tokens, never an error.
class RtfTokenizer {
 public:
  static constexpr std::size_t kMaxWordLetters = 32;

  explicit RtfTokenizer(std::string_view input) : input_(input) {}

  // The next token; kEnd once the input is exhausted.
  RtfToken Next();

  std::size_t position() const { return pos_; }

 private:
  RtfToken ReadControl();
  RtfToken ReadControlWord();

  std::string_view input_;
  std::size_t pos_ = 0;
};

}  // namespace qob
