#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "bytes/disc_bytes.h"

// Random access into one raw deflate stream (a zipped image's member), by access points taken on one pass: at a
// deflate block boundary every kAccessSpan bytes of output, the bit position there and the 32 KiB of output before
// it, which is all inflate needs to start again at that place. The points' windows stay in the index file and are
// read when a point is used, so memory holds only the table.
//
// The index file: a 64-byte header (magic, the key, the span), the windows one after another, the table of points
// (output offset, input offset, bits), then the count of points and a CRC-32 of everything before it. A file that
// fails any check is not used.
namespace qob {

inline constexpr std::uint32_t kInflateWindow = 32768;
inline constexpr std::uint64_t kAccessSpan = std::uint64_t{1} << 20;

// What an index belongs to: the archive as it was when it was indexed, and the member within it.
struct DeflateIndexKey {
  std::uint64_t archive_size = 0;
  std::int64_t archive_time = 0;   // modification time, nanoseconds
  std::uint64_t archive_hash = 0;  // of the archive's first and last bytes (its file stamp's)
  std::uint64_t member_offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  bool operator==(const DeflateIndexKey&) const = default;
};

struct AccessPoint {
  std::uint64_t out = 0;  // offset in the inflated bytes
  std::uint64_t in = 0;   // offset in the compressed bytes of the first whole byte after the point
  std::uint8_t bits = 0;  // bits of the byte before in that belong after the point
};

struct DeflateIndex {
  DeflateIndexKey key;
  std::vector<AccessPoint> points;
  std::shared_ptr<DiscBytes> windows;  // the index file; point i's window at windows_offset + i * kInflateWindow
  std::uint64_t windows_offset = 0;
};

// Called now and then while indexing, with the bytes inflated so far and the member's size.
using InflateProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Inflates all of compressed once, checks its size and CRC-32 against the archive's, and writes the index to the
// file descriptor fd (from its start). A stream cut short or damaged is an error naming where.
std::optional<Error> WriteDeflateIndex(DiscBytes& compressed, std::uint32_t crc, const DeflateIndexKey& key, int fd,
                                       const InflateProgress& progress);

// The index in file, checked against key and against itself (its CRC, its size, points in order and inside the
// member); anything wrong is an error and the caller indexes again.
Result<DeflateIndex> ReadDeflateIndex(std::shared_ptr<DiscBytes> file, const DeflateIndexKey& key);

// The inflated bytes of compressed through index, named path in messages. Reads go on from where an earlier read
// stopped when they can (a few such places are kept, for readers on several threads), else from the nearest point.
std::unique_ptr<DiscBytes> MakeInflatedBytes(std::shared_ptr<DiscBytes> compressed, DeflateIndex index,
                                             std::filesystem::path path);

}  // namespace qob
