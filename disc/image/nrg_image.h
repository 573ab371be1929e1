#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "bytes/disc_bytes.h"
#include "disc/image/image_tracks.h"

// Nero's images: the disc's sectors first, then a chain of chunks describing its tracks and sessions, found
// through a footer in the file's last bytes ("NERO" and a 32-bit offset, or "NER5" and a 64-bit one).
namespace qob {

// Whether file ends with a Nero footer.
bool LooksLikeNrg(DiscBytes& file);

// The tracks a Nero image describes: disc-at-once (DAOI, DAOX, with the cue sheet's addresses from CUES, CUEX) or
// track-at-once (ETNF, ETN2), in sessions by SINF. A chain that leaves the file, or a chunk too large to be a
// description, is an error naming the image.
Result<std::vector<ImageTrack>> ReadNrgTracks(const std::filesystem::path& image, std::shared_ptr<DiscBytes> file);

}  // namespace qob
