#include "tools/qobcat/terminal_text.h"

#include "text/utf8.h"

namespace qob {
namespace {

// How long the UTF-8 sequence a lead byte begins says it is; 0 for a byte that begins none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string TerminalText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        AppendEscaped(out, byte);
      } else {
        out += utf8[i];
      }
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(byte);
    const bool whole = length > 0 && i + length <= utf8.size() && IsValidUtf8(utf8.substr(i, length));
    // U+0080 to U+009F: C2 80 to C2 9F.
    const bool c1 = whole && byte == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
    if (!whole || c1) {
      for (std::size_t k = 0; k < (c1 ? 2 : 1); ++k) AppendEscaped(out, static_cast<unsigned char>(utf8[i + k]));
      i += c1 ? 2 : 1;
      continue;
    }
    out.append(utf8.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace qob
