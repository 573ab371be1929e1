#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The catalog's text is 8-bit Windows-1252 on every host; these helpers never consult the host's locale.
namespace qob {

// Unicode code point of one Windows-1252 byte; the five bytes the code page leaves undefined map to themselves.
char32_t Windows1252ToCodePoint(unsigned char byte);

// Decodes Windows-1252 bytes to UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

// Encodes UTF-8 to Windows-1252; characters the code page lacks become '?'. Invalid UTF-8 bytes become '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

namespace detail {
inline constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (std::size_t c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  for (std::size_t c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) table[c] = static_cast<unsigned char>(c + 32);  // 0xD7 is the multiplication sign
  }
  table[0x8A] = 0x9A;  // Š
  table[0x8C] = 0x9C;  // Œ
  table[0x8E] = 0x9E;  // Ž
  table[0x9F] = 0xFF;  // Ÿ
  return table;
}

}  // namespace detail

// The small letter of each Windows-1252 byte (capitals A-Z, À-Þ, Š, Œ, Ž, Ÿ fold; accents are kept).
inline constexpr std::array<unsigned char, 256> kFoldCaseTable = detail::MakeFoldTable();

// The capital of each small letter, 0 for a byte that has none; with kFoldCaseTable, the two bytes that match a
// letter when case is ignored.
inline constexpr std::array<unsigned char, 256> kCapitalTable = [] {
  std::array<unsigned char, 256> capitals{};
  for (std::size_t c = 0; c < 256; ++c) {
    if (kFoldCaseTable[c] != c) capitals[kFoldCaseTable[c]] = static_cast<unsigned char>(c);
  }
  return capitals;
}();

inline unsigned char FoldCase(unsigned char byte) {
  return kFoldCaseTable[byte];
}

// The small base letter of each Windows-1252 byte, for the search that forgives missing accents: a letter whose
// Unicode canonical decomposition is an ASCII letter plus marks folds to that letter, small (Á, á, Â, Å -> a;
// Ç -> c; Ñ, ñ -> n; Ü -> u; Ÿ, ý -> y; Š -> s; Ž -> z). Letters of their own that decompose to nothing (Æ, Œ, Ø, ß,
// Ð, Þ) and every other byte fold as kFoldCaseTable does. One byte in, one byte out, so a search compares through
// this table exactly as the case-insensitive search compares through kFoldCaseTable.
inline constexpr std::array<unsigned char, 256> kFoldAccentsTable = [] {
  std::array<unsigned char, 256> table = kFoldCaseTable;
  auto base = [&table](char letter, std::initializer_list<int> bytes) {
    for (int b : bytes) table[static_cast<std::size_t>(b)] = static_cast<unsigned char>(letter);
  };
  base('a', {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5});
  base('c', {0xC7, 0xE7});
  base('e', {0xC8, 0xC9, 0xCA, 0xCB, 0xE8, 0xE9, 0xEA, 0xEB});
  base('i', {0xCC, 0xCD, 0xCE, 0xCF, 0xEC, 0xED, 0xEE, 0xEF});
  base('n', {0xD1, 0xF1});
  base('o', {0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6});
  base('u', {0xD9, 0xDA, 0xDB, 0xDC, 0xF9, 0xFA, 0xFB, 0xFC});
  base('y', {0xDD, 0xFD, 0xFF, 0x9F});
  base('s', {0x8A, 0x9A});
  base('z', {0x8E, 0x9E});
  return table;
}();

inline unsigned char FoldAccents(unsigned char byte) {
  return kFoldAccentsTable[byte];
}

// Collation weight of a byte for the title list order: letters compare by their base letter first,
// case and accents ignored, so "árbol" sorts between "arado" and "barco"; Ñ sorts after N.
std::uint16_t PrimarySortWeight(unsigned char byte);

}  // namespace qob
