#include "text/windows1252.h"

#include <array>
#include <initializer_list>

#include "text/utf8.h"

namespace qob {
namespace {

constexpr std::array<char16_t, 32> kHighControlBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Weights are twice the base letter's code, leaving room for Ñ to sort after N as in Spanish.
constexpr std::array<std::uint16_t, 256> MakePrimaryTable() {
  std::array<std::uint16_t, 256> table{};
  const std::array<unsigned char, 256>& fold = kFoldCaseTable;
  for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<std::uint16_t>(fold[i] * 2);
  auto base = [&table](unsigned char letter, std::initializer_list<std::size_t> variants) {
    for (std::size_t v : variants) table[v] = static_cast<std::uint16_t>(letter * 2);
  };
  base('a', {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5});
  base('c', {0xC7, 0xE7});
  base('e', {0xC8, 0xC9, 0xCA, 0xCB, 0xE8, 0xE9, 0xEA, 0xEB});
  base('i', {0xCC, 0xCD, 0xCE, 0xCF, 0xEC, 0xED, 0xEE, 0xEF});
  table[0xD1] = table[0xF1] = 'n' * 2 + 1;
  base('o', {0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD8, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF8});
  base('u', {0xD9, 0xDA, 0xDB, 0xDC, 0xF9, 0xFA, 0xFB, 0xFC});
  base('y', {0xDD, 0xFD, 0xFF, 0x9F});
  base('s', {0x8A, 0x9A});
  base('z', {0x8E, 0x9E});
  return table;
}

constexpr std::array<std::uint16_t, 256> kPrimary = MakePrimaryTable();

}  // namespace

char32_t Windows1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControlBlock[byte - 0x80];
  return byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) AppendUtf8(out, Windows1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      cp = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F, length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07, length = 4;
    }
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += length;
    char encoded = '?';
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      encoded = static_cast<char>(cp);
    } else {
      for (std::size_t k = 0; k < kHighControlBlock.size(); ++k) {
        if (kHighControlBlock[k] == cp) encoded = static_cast<char>(0x80 + k);
      }
    }
    out.push_back(encoded);
  }
  return out;
}

std::uint16_t PrimarySortWeight(unsigned char byte) {
  return kPrimary[byte];
}

}  // namespace qob
