#pragma once

#include <memory>
#include <vector>

#include "bytes/disc_bytes.h"
#include "disc/image/chd_map.h"

namespace qob::chd {

// The image's logical bytes (its frames one after another), decompressed a hunk at a time as they are read; a few
// hunks are kept, shared by all readers, and a hunk whose check value disagrees is an error of that read.
std::shared_ptr<DiscBytes> MakeFrames(std::shared_ptr<DiscBytes> file, Header header, std::vector<MapEntry> map);

}  // namespace qob::chd
