/*
 * Builds the 256-entry lookup table of the map's canonical Huffman code from the code lengths in
 * the bits, refusing lengths that do not form a code.
 */
#include "disc/image/chd_huffman.h"

namespace qob::chd {

std::optional<std::string> KindDecoder::ReadTree(BitReader& bits) {
  std::array<std::size_t, kSymbols> lengths{};
  std::size_t symbol = 0;
  while (symbol < kSymbols) {
    std::size_t length = static_cast<std::size_t>(bits.Read(4));
    // A nibble other than 1 is a length. The nibble 1 escapes: a second 1 means length 1, and any
    // other value repeats for the third nibble plus 3 symbols, so nibbles 1, 5, 2 give five
    // symbols of length 5.
    if (length != 1) {
      lengths[symbol++] = length;
      continue;
    }
    length = static_cast<std::size_t>(bits.Read(4));
    if (length == 1) {
      lengths[symbol++] = 1;
      continue;
    }
    const std::size_t repeat = static_cast<std::size_t>(bits.Read(4)) + 3;
    if (symbol + repeat > kSymbols) return "the map's code table is damaged";
    for (std::size_t i = 0; i < repeat; ++i) lengths[symbol++] = length;
  }
  if (bits.overflow()) return "the map is cut short";
  std::array<std::uint32_t, 33> start{};
  for (std::size_t length : lengths) {
    if (length > kMaxBits) return "the map's code table is damaged";
    ++start[length];
  }
  std::uint32_t next = 0;
  // Two symbols of length 1 leave total 2 there, giving codes 0 and 1. An odd total above length 1
  // cannot pair into shorter codes.
  for (std::size_t length = 32; length > 0; --length) {
    const std::uint32_t total = next + start[length];
    if (length != 1 && (total & 1) != 0) return "the map's code table is damaged";
    start[length] = next;
    next = total >> 1;
  }
  table_.fill(Entry{});
  for (std::size_t s = 0; s < kSymbols; ++s) {
    const std::size_t length = lengths[s];
    if (length == 0) continue;
    const std::uint32_t code = start[length]++;
    if (code >= (1u << length)) return "the map's code table is damaged";
    // Every 8-bit peek beginning with the code maps to the symbol, so a 3-bit code fills 32
    // entries.
    const std::uint32_t first = code << (kMaxBits - length);
    const std::uint32_t count = 1u << (kMaxBits - length);
    for (std::uint32_t i = 0; i < count; ++i) {
      table_[first + i] = Entry{static_cast<std::uint8_t>(s), static_cast<int>(length)};
    }
  }
  return std::nullopt;
}

}  // namespace qob::chd
