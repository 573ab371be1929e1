#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "bytes/disc_bytes.h"

// The sectors every CD image format holds in some form: 2048 bytes of user data each, alone or inside a raw
// 2352-byte sector that also carries sync, header and error-correction bytes (and 96 of subchannel after it in some
// images). A file system is read from the user data alone.
namespace qob {

inline constexpr std::uint32_t kUserDataSize = 2048;
inline constexpr std::uint32_t kRawSectorSize = 2352;

// Where the user data sits in each sector of a track.
struct SectorLayout {
  std::uint32_t sector_size = kUserDataSize;  // 2048 (user data only), 2336, 2352 (raw) or 2448 (raw + subchannel)
  std::uint32_t data_offset = 0;              // 0; 8 for MODE2 without sync and header; 16 MODE1 raw; 24 MODE2 form 1
};

// What every raw data sector begins with: 00, ten FF, 00.
inline constexpr std::array<unsigned char, 12> kSectorSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

inline constexpr SectorLayout kMode1Raw{kRawSectorSize, 16};
inline constexpr SectorLayout kMode2Form1Raw{kRawSectorSize, 24};

// A binary-coded decimal byte's value (0x59 is 59), as sector headers and tables of contents write minutes, seconds
// and frames.
inline int FromBcd(unsigned char value) {
  return (value >> 4) * 10 + (value & 0x0F);
}

// The user data of the sectors of raw from byte start on, as one run of bytes: 2048 of every sector. A last
// sector cut short is left out.
std::unique_ptr<DiscBytes> MakeSectorBytes(std::shared_ptr<DiscBytes> raw, std::uint64_t start, SectorLayout layout);

// Whether bytes begin with the sync pattern of a raw data sector (00, ten FF, 00).
bool StartsWithSectorSync(std::span<const char> bytes);

// The layout of data sectors of sector_size bytes at byte offset of file: 2048 bytes are user data alone, 2336 a
// MODE2 sector without its header; 2352 (raw) and 2448 (raw with subchannel) carry a header whose mode byte tells
// where the user data begins. Nothing for a size the menu cannot read or raw sectors without a sync pattern.
std::optional<SectorLayout> LayoutOfSectors(DiscBytes& file, std::uint64_t offset, std::uint32_t sector_size);

// The disc address a raw sector's header at byte offset of file gives; nothing without a sync pattern there.
std::optional<std::int64_t> RawSectorAddress(DiscBytes& file, std::uint64_t offset);

}  // namespace qob
