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

// How many of a file's first bytes a stamp hashes.
inline constexpr std::size_t kStampHeadBytes = 64 * 1024;

// A file's size, its modification time and a hash of its first kStampHeadBytes.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t time = 0;  // nanoseconds since 1970, as the host says
  std::uint64_t head_hash = 0;
  // The first bytes hashed, for a caller that reads something of them (a volume label).
  std::string head;

  bool SameAs(const FileStamp& other) const {
    return size == other.size && time == other.time && head_hash == other.head_hash;
  }
};

// The stamp of file (links followed), read with one open, one fstat and one read.
Result<FileStamp> StampOfFile(const std::filesystem::path& file);

}  // namespace qob
