#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"
#include "disc/image/sectors.h"

// Cue sheets (.cue): a text naming the disc's data files (.bin, ripped sector by sector, or audio files) and the
// tracks and sessions in them.
namespace qob {

struct CueTrack {
  int number = 0;
  std::string mode;                       // as written, upper case: "MODE1/2352", "AUDIO", ...
  std::string file;                       // the FILE line in force, as written
  std::string file_type;                  // its type, upper case: "BINARY", "WAVE", "MP3", ...
  std::uint64_t index1_frame = 0;         // INDEX 01, in sectors (75 a second) from the start of its file
  int session = 1;                        // from REM SESSION
  std::optional<std::uint64_t> lead_out;  // REM LEAD-OUT after this track: the length of its session's lead-out
};

// A cue sheet is a few kilobytes; a larger file is no cue sheet.
inline constexpr std::uint64_t kMaxCueSheetBytes = 1 << 20;

// Whether a file beginning with head reads as a cue sheet: its first word is one a cue sheet begins with.
bool LooksLikeCueSheet(std::span<const char> head);

// The layout of a cue sheet's track mode ("MODE1/2352"), or nothing when the menu cannot read such a track.
std::optional<SectorLayout> LayoutOfTrackMode(std::string_view mode);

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
