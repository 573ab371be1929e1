#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"

// The parts of a CHD image (version 5, "hunks of data") its readers share: the header, which names the codecs and
// the hunks' size, and the map, which says where each hunk lies and how it is stored.
namespace qob::chd {

constexpr std::uint32_t kSectorBytes = 2352;
constexpr std::uint32_t kSubcodeBytes = 96;
// Far above what chdman writes (a CD's hunk is 8 frames, 19,584 bytes), low enough that a crafted header cannot make
// the hunk cache or the map take much memory.
constexpr std::uint32_t kMaxHunkBytes = 1 << 20;

constexpr std::uint32_t MakeTag(std::string_view four) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[3]));
}

// How a hunk is stored, as the map gives it (after its shorthand forms are expanded).
enum HunkKind : std::uint8_t {
  kCodec0 = 0,  // compressed with the header's first codec; 1 to 3 the others
  kUncompressed = 4,
  kSelf = 5,    // a copy of an earlier hunk of the same image
  kParent = 6,  // taken from the parent image
  // Shorthand of the compressed map only.
  kRepeatSmall = 7,
  kRepeatLarge = 8,
  kSelfSame = 9,
  kSelfNext = 10,
  kParentSameHunk = 11,
  kParentSame = 12,
  kParentNext = 13,
};

struct MapEntry {
  std::uint64_t offset = 0;  // in the file; of a kSelf hunk, the earlier hunk that holds the bytes it copies
  std::uint32_t length = 0;
  std::uint16_t crc = 0;
  std::uint8_t kind = kUncompressed;
  bool zero = false;  // an uncompressed map's empty entry: a hunk of zeros
};

struct Header {
  std::uint32_t codecs[4] = {0, 0, 0, 0};
  std::uint64_t logical_bytes = 0;
  std::uint64_t map_offset = 0;
  std::uint64_t meta_offset = 0;
  std::uint32_t hunk_bytes = 0;
  std::uint32_t unit_bytes = 0;
  std::uint64_t hunk_count = 0;
  std::array<unsigned char, 20> raw_sha1{};  // of the logical bytes, as chdman wrote them; all zero when not kept
  std::array<unsigned char, 20> parent_sha1{};
};

// Why an image is refused, as every part of the reader says it.
Error Refused(const std::filesystem::path& path, std::string reason);

// The header of file, checked: a version 5 image, whole (no parent), of a sane hunk size.
Result<Header> ReadHeader(DiscBytes& file);

// The map of file's hunks, plain (an uncompressed image) or compressed, its shorthand forms expanded and every copy
// pointing at a hunk that is no copy; a copy of a later hunk (or of itself) is refused.
Result<std::vector<MapEntry>> ReadMap(DiscBytes& file, const Header& header);

// CRC-16/CCITT (polynomial 0x1021, starting from 0xFFFF, bits not reflected): the check value of the map and of each
// hunk.
std::uint16_t Crc16(std::span<const unsigned char> bytes);

}  // namespace qob::chd
