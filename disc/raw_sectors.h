#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"

// Images ripped sector by sector (BIN/CUE): the 2048 user-data bytes of each data sector, as a file system reads
// them, out of 2352-byte raw sectors that also carry sync, header and error-correction bytes.
namespace qob {

inline constexpr std::uint32_t kUserDataSize = 2048;

// Where the user data sits in each sector of a track.
struct SectorLayout {
  std::uint32_t sector_size = kUserDataSize;  // 2048 (user data only) or 2352 (raw)
  std::uint32_t data_offset = 0;              // 0; 16 for MODE1/2352 (sync + header); 24 for MODE2/2352 form 1
};

// The layout of a cue sheet's track mode ("MODE1/2352"), or nothing when the menu cannot read such a track.
std::optional<SectorLayout> LayoutOfTrackMode(std::string_view mode);

// The user data of the sectors of raw from byte start on, as one run of bytes: 2048 of every sector. A last
// sector cut short is left out.
std::unique_ptr<DiscBytes> MakeSectorBytes(std::shared_ptr<DiscBytes> raw, std::uint64_t start, SectorLayout layout);

// Whether bytes begin with the sync pattern of a raw data sector (00, ten FF, 00).
bool StartsWithSectorSync(std::span<const char> bytes);

// A .bin given alone, recognised by its first sector's sync pattern: its mode byte tells MODE1 from MODE2 form 1.
Result<std::unique_ptr<DiscBytes>> OpenRawSectors(std::shared_ptr<DiscBytes> raw);

struct CueTrack {
  int number = 0;
  std::string mode;                       // as written, upper case: "MODE1/2352", "AUDIO", ...
  std::string file;                       // the FILE line in force, as written
  std::string file_type;                  // its type, upper case: "BINARY", "WAVE", "MP3", ...
  std::uint64_t index1_frame = 0;         // INDEX 01, in sectors (75 a second) from the start of its file
  int session = 1;                        // from REM SESSION
  std::optional<std::uint64_t> lead_out;  // REM LEAD-OUT after this track: the length of its session's lead-out
};

// The tracks of a cue sheet's text, in order; lines the menu does not need are passed over.
Result<std::vector<CueTrack>> ParseCueSheet(std::string_view text, const std::filesystem::path& cue_path);

// The file system of a cue sheet's disc as user-data bytes: the first data track of its last session holding one
// (a CD-Extra's data follows its music), its .bin found beside the .cue by the file name the sheet gives, any
// folders written before it ignored (letter case ignored when the exact name is absent). Audio tracks are passed
// over whatever their files (BINARY, WAVE, MP3...). A missing .bin is named in the error, as is a track mode the
// menu cannot read.
Result<std::unique_ptr<DiscBytes>> OpenCueSheet(const std::filesystem::path& cue_path, std::string_view text);

// Whether a program that mounts cue sheets of one session of binary files, data first (DOSBox), reads this one.
bool CueSheetIsPlain(const std::vector<CueTrack>& tracks);

}  // namespace qob
