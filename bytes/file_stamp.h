#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/error.h"

// What tells one state of a file from another without reading it whole, and the one hash the program keeps names
// and stamps by (64-bit FNV-1a: fast, and no adversary gains by a collision of cache names).
namespace qob {

inline constexpr std::uint64_t kFnv1aStart = 0xcbf29ce484222325u;

// FNV-1a of bytes, continued from hash.
inline std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aStart) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// A hash as 16 hexadecimal digits.
std::string HexOf(std::uint64_t value);

// How many bytes at each end of a file a stamp hashes.
inline constexpr std::size_t kStampHeadBytes = 64 * 1024;

// A file's size, its modification time and a hash of its first and its last kStampHeadBytes. The ends are where the
// containers keep what tells one content from another: a CHD's header (with the SHA-1 of its data), an ISO's volume
// descriptor, a ZIP's central directory (every member's CRC-32) and a 7z's end header. So two archives of equal size
// and time whose first bytes agree (streamed ZIPs of different images) are told apart; a change inside the data that
// leaves size, time and both ends as they were is not, which is why an integrity check reads the image itself.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t time = 0;  // nanoseconds since 1970, as the host says
  std::uint64_t hash = 0;
  // The first bytes hashed, for a caller that reads something of them (a volume label).
  std::string head;

  bool SameAs(const FileStamp& other) const { return size == other.size && time == other.time && hash == other.hash; }
};

// The stamp of file (links followed), read with one open, one fstat and two reads.
Result<FileStamp> StampOfFile(const std::filesystem::path& file);

}  // namespace qob
