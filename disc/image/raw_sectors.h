#pragma once

#include <memory>

#include "bytes/disc_bytes.h"

// A raw .bin given alone, without its cue sheet (a disc ripped sector by sector, 2352 bytes a sector): known by the
// sync pattern its first sector begins with.
namespace qob {

// The user data of the raw sectors: the first sector's mode byte tells MODE1 from MODE2 form 1.
Result<std::unique_ptr<DiscBytes>> OpenRawSectors(std::shared_ptr<DiscBytes> raw);

}  // namespace qob
