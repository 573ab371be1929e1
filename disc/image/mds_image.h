#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"
#include "disc/image/image_tracks.h"

// Alcohol's images: a descriptor (beginning "MEDIA DESCRIPTOR") holding sessions and their tracks, and the sectors
// in a data file beside it of 2048, 2352 or 2448 (with subchannel) bytes a sector.
namespace qob {

// One track block of a descriptor: a track (point 1 to 99) or a session's marks (0xA0 to 0xA2).
struct MdsTrack {
  int session = 1;
  int point = 0;
  int mode = 0;  // 0xA9 audio, 0xAA MODE1, 0xAB MODE2, 0xAC MODE2 form 1, 0xAD MODE2 form 2
  std::uint32_t sector_size = 0;
  std::int64_t address = 0;       // its first sector on the disc
  std::uint64_t file_offset = 0;  // where that sector lies in its data file
  std::optional<std::uint64_t> sectors;
  std::string file_name;  // as the descriptor names it; "*" stands for the descriptor's own name
};

// Whether bytes begin as a descriptor does.
bool LooksLikeMds(std::span<const char> head);

// The track blocks of a descriptor's bytes, named mds in messages; every offset it holds is checked against its size.
Result<std::vector<MdsTrack>> ParseMds(std::string_view bytes, const std::filesystem::path& mds);

// The tracks of the disc whose descriptor is mds (its bytes in file), their data files found beside it; a track
// that names none has its sectors in the file of the descriptor's name and the extension mdf_extension.
Result<std::vector<ImageTrack>> ReadMdsTracks(const std::filesystem::path& mds, DiscBytes& file,
                                              std::string_view mdf_extension);

}  // namespace qob
