#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "disc/disc.h"
#include "disc/disc_bytes.h"

namespace qob {

// An archive of a disc opened for the installer, or why it is not there to read.
struct DiscArchive {
  std::shared_ptr<DiscBytes> source;  // null when the archive cannot be read; then reason says why
  std::string name;                   // the archive's file name as the disc gives it, for messages
  std::string reason;
};

// The archive that zip_path (relative to the disc's menu folder, as the menu builds it) names on the disc, read
// straight from the disc: from an image no copy is made. A path that climbs above the disc, leads nowhere or to a
// folder gives no source.
DiscArchive OpenDiscArchive(const Disc& disc, std::string_view zip_path);

}  // namespace qob
