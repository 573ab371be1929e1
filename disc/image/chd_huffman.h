#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The bit reader and the Huffman decoder of a CHD image's compressed map (after libchdr's bitstream and Huffman
// files, one concern each).
namespace qob::chd {

// Bits read from the most significant bit of each byte on; reading past the end gives zeros and marks the reader.
class BitReader {
 public:
  explicit BitReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint32_t Peek(int count) const {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t bit = position_ + static_cast<std::uint64_t>(i);
      const std::uint64_t byte = bit / 8;
      const std::uint32_t b =
          byte < bytes_.size() ? (static_cast<std::uint32_t>(bytes_[byte]) >> (7 - bit % 8)) & 1u : 0u;
      value = (value << 1) | b;
    }
    return value;
  }
  void Skip(int count) {
    position_ += static_cast<std::uint64_t>(count);
    if (position_ > bytes_.size() * 8) overflow_ = true;
  }
  std::uint64_t Read(int count) {
    // Fields up to 48 bits wide (an offset); two peeks of at most 32.
    std::uint64_t value = 0;
    while (count > 0) {
      const int now = std::min(count, 24);
      value = (value << now) | Peek(now);
      Skip(now);
      count -= now;
    }
    return value;
  }
  bool overflow() const { return overflow_; }

 private:
  std::span<const unsigned char> bytes_;
  std::uint64_t position_ = 0;
  bool overflow_ = false;
};

// The canonical Huffman code of the map's hunk kinds: 16 symbols, codes of at most 8 bits. The code lengths come
// first, 4 bits each with a run-length escape; codes are then given out from the longest length down, each length
// starting where the longer ones left off, halved.
class KindDecoder {
 public:
  // Reads the code lengths and gives out the codes; the reason when they are damaged.
  std::optional<std::string> ReadTree(BitReader& bits);

  // The next symbol, or nothing for a code the table does not hold.
  std::optional<std::uint8_t> Decode(BitReader& bits) const {
    const Entry entry = table_[bits.Peek(static_cast<int>(kMaxBits))];
    if (entry.length == 0) return std::nullopt;
    bits.Skip(entry.length);
    return entry.symbol;
  }

 private:
  static constexpr std::size_t kSymbols = 16;
  static constexpr std::size_t kMaxBits = 8;
  struct Entry {
    std::uint8_t symbol = 0;
    int length = 0;
  };
  std::array<Entry, 1 << kMaxBits> table_{};
};

}  // namespace qob::chd
