/*
 * Walks a RAR 4 archive's blocks forward from the marker, decoding each file block's sizes, CRC-32
 * and method and stepping over every other block by its header and data sizes. At calls Next until
 * the wanted position is reached and keeps the last file found; each Next moves next_block_ past
 * what it read, so the source is read strictly in order. Any failure sets failed_, after which
 * every At returns none.
 */
#include "bytes/rar4_headers.h"

#include <array>
#include <cstring>
#include <span>

#include "bytes/byte_order.h"

namespace qob {
namespace {

constexpr std::array<unsigned char, 7> kMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::uint8_t kFileBlock = 0x74;
constexpr std::uint8_t kSubBlock = 0x7A;  // laid out as a file header, its data after it
constexpr std::uint8_t kEndBlock = 0x7B;
constexpr std::uint16_t kLongBlock = 0x8000;  // a data size follows the base header
constexpr std::uint16_t kLargeFile = 0x0100;  // the sizes' high halves follow the attributes
// The base header (CRC, type, flags, size), and a file header's fields up to its name with the sizes' high halves.
constexpr std::size_t kBaseHeader = 7;
constexpr std::size_t kFileHeader = 40;

}  // namespace

std::optional<Rar4File> Rar4FileHeaders::At(std::size_t position) {
  // seen_ counts headers returned: At(2) from seen_ 0 reads three headers. Asking again for the
  // same position returns the kept header; an earlier position yields none, as seen_ is past
  // position + 1.
  while (!failed_ && seen_ <= position) {
    last_ = Next();
    if (!last_) failed_ = true;
  }
  if (failed_ || seen_ != position + 1) return std::nullopt;
  return last_;
}

std::optional<Rar4File> Rar4FileHeaders::Next() {
  std::array<unsigned char, kFileHeader> head{};
  // A failed read counts as zero bytes, which the length checks below then reject.
  const auto read = [&](std::uint64_t at, std::size_t size) -> std::size_t {
    Result<std::size_t> got = source_.ReadAt(at, std::span<char>(reinterpret_cast<char*>(head.data()), size));
    return got ? *got : 0;
  };
  if (next_block_ == 0) {
    if (read(0, kMarker.size()) < kMarker.size() || std::memcmp(head.data(), kMarker.data(), kMarker.size()) != 0)
      return std::nullopt;
    next_block_ = kMarker.size();
  }
  const std::uint64_t size = source_.Size();
  while (next_block_ < size) {
    // Cleared so that bytes left from a longer earlier read never pass as fields of a shorter one.
    head.fill(0);
    const std::size_t got = read(next_block_, head.size());
    if (got < kBaseHeader) return std::nullopt;
    const std::uint8_t type = head[2];
    const std::uint16_t flags = Le16(&head[3]);
    const std::uint16_t header_size = Le16(&head[5]);
    if (type == kEndBlock || header_size < kBaseHeader) return std::nullopt;
    std::uint64_t data_size = 0;
    std::optional<Rar4File> file;
    if (type == kFileBlock || type == kSubBlock) {
      // Without kLargeFile the header lacks the sizes' high halves and is 8 bytes shorter, so 32
      // bytes must be there.
      const std::size_t fixed = kFileHeader - ((flags & kLargeFile) ? 0 : 8);
      if (header_size < fixed || got < fixed) return std::nullopt;
      file.emplace();
      file->packed_size = Le32(&head[7]);
      file->unpacked_size = Le32(&head[11]);
      file->crc32 = Le32(&head[16]);
      file->method = head[25];
      if (flags & kLargeFile) {
        file->packed_size |= static_cast<std::uint64_t>(Le32(&head[32])) << 32;
        file->unpacked_size |= static_cast<std::uint64_t>(Le32(&head[36])) << 32;
      }
      data_size = file->packed_size;
    } else if (flags & kLongBlock) {
      if (got < kBaseHeader + 4) return std::nullopt;
      data_size = Le32(&head[7]);
    }
    // The first test keeps header_size + data_size from overflowing; together they keep the next
    // block inside the file.
    if (data_size > size || header_size + data_size > size - next_block_) return std::nullopt;
    next_block_ += header_size + data_size;
    // Sub-blocks and other blocks are stepped over; only a file block counts toward seen_ and ends
    // the call.
    if (type == kFileBlock) {
      ++seen_;
      return file;
    }
  }
  return std::nullopt;
}

}  // namespace qob
