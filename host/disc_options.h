#pragma once

#include "disc/archived/image_archive.h"

namespace qob {

// How discs are opened on this host: archived images keep their indexes and unpacked copies in CacheFolder()'s
// "images" folder, bounded by $QOBMENU_IMAGE_CACHE_MB mebibytes (8 GiB when unset or not a whole number). No
// progress is reported: the caller that shows it sets options.progress.
DiscOptions HostDiscOptions();

}  // namespace qob
