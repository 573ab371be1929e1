#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bytes/disc_bytes.h"

// Compressed CD images in the "hunks of data" layout of version 5 (MAME's chdman): a header, a map of hunks (each
// hunk a run of whole frames, compressed on its own), and metadata that lists the tracks. A frame is a CD sector of
// 2352 bytes followed by its 96 bytes of subcode, 2448 in all.
namespace qob {

inline constexpr std::uint32_t kChdFrameSize = 2448;

// Whether bytes begin with the tag every such image begins with.
bool StartsWithChdTag(std::span<const char> head);

// A track as the image's metadata lists it.
struct ChdTrack {
  int number = 0;
  std::string type;               // MODE1, MODE1_RAW, MODE2_RAW, AUDIO, ...
  std::uint32_t frames = 0;       // in the image, the pregap included when the image holds it
  std::uint32_t pregap = 0;       // frames before the track's first index
  bool pregap_in_image = false;   // the pregap's frames are stored (and counted in frames)
  std::uint64_t first_frame = 0;  // where its frames begin among the image's frames
};

struct ChdImage {
  std::shared_ptr<DiscBytes> frames;  // the image's frames, one after another, decompressed when read
  std::vector<ChdTrack> tracks;
  // The SHA-1 of all the frames' bytes that the header keeps (chdman's "Data SHA1"), all zero when it keeps none:
  // with each hunk's own check value, what tells a sound image from bit rot.
  std::array<unsigned char, 20> data_sha1{};
  bool hunks_checked = false;  // each hunk has a check value (compressed images; an uncompressed one keeps none)
};

// Reads the header, the map and the track list. The frames are decompressed hunk by hunk as they are read, a few
// hunks kept; a hunk whose check value disagrees is an error of that read. An image that needs a parent image, or
// that is compressed with a method the menu cannot undo, is refused here with a message naming what it needs.
Result<ChdImage> OpenChd(std::shared_ptr<DiscBytes> file);

// The user data (2048 bytes a sector) of the image's first data track, audio tracks passed over.
Result<std::unique_ptr<DiscBytes>> OpenChdImage(std::shared_ptr<DiscBytes> file);

}  // namespace qob
