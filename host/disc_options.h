#pragma once

#include <optional>
#include <string>

#include "disc/archived/image_archive.h"

namespace qob {

// How discs are opened on this host: archived images keep their indexes and unpacked copies in CacheFolder()'s
// "images" folder, bounded by $QOBMENU_IMAGE_CACHE_MB mebibytes (8 GiB when unset or not a whole number). No
// progress is reported: the caller that shows it sets options.progress.
DiscOptions HostDiscOptions();

// Why $QOBMENU_IMAGE_CACHE_MB is not used, when it is set to anything but a whole number of mebibytes: one line for
// the person to see ("... is not a whole number of mebibytes; the bound is 8192 MB"); nothing when unset or sound.
std::optional<std::string> ImageCacheSettingProblem();

}  // namespace qob
