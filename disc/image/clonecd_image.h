#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"
#include "disc/image/image_tracks.h"

// CloneCD's images: a control file (in the manner of an .ini) holding the disc's table of contents, beside it a file of
// the raw 2352-byte sectors of every session one after the other and one of their subchannel (not needed here).
namespace qob {

// One [Entry N] of the table of contents: a track (point 1 to 99) or a session's marks (0xA0 to 0xA2, the last
// its lead-out).
struct CloneCdEntry {
  int session = 1;
  int point = 0;
  int control = 0;
  std::int64_t address = 0;  // PLBA, or PMin/PSec/PFrame less the two seconds of lead-in
};

struct CloneCdSheet {
  std::vector<CloneCdEntry> entries;
  std::map<int, int> track_modes;  // [TRACK N] MODE=: 0 audio, 1 MODE1, 2 MODE2
};

// Whether a file beginning with head is a CloneCD control file by its first line, [CloneCD].
bool StartsAsCloneCd(std::span<const char> head);

// The control file's entries and track modes; lines it does not need are passed over.
Result<CloneCdSheet> ParseCloneCdSheet(std::string_view text, const std::filesystem::path& ccd);

// The tracks of the disc whose control file is ccd (its bytes in file), with its sectors in the file of the same name
// and the extension img_extension beside it.
Result<std::vector<ImageTrack>> ReadCloneCdTracks(const std::filesystem::path& ccd, DiscBytes& file,
                                                  std::string_view img_extension);

}  // namespace qob
