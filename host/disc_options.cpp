/*
 * Builds the host's disc options from the cache folder and $QOBMENU_IMAGE_CACHE_MB, and explains a
 * value of that variable the options ignored; both parse it the same way.
 */
#include "host/disc_options.h"

#include <cstdlib>

#include "host/host_paths.h"

namespace qob {

DiscOptions HostDiscOptions() {
  DiscOptions options;
  options.cache_folder = CacheFolder();
  if (const char* limit = std::getenv("QOBMENU_IMAGE_CACHE_MB")) {
    options.image_cache_bytes = ParseImageCacheMegabytes(limit).value_or(kDefaultImageCacheBytes);
  }
  return options;
}

std::optional<std::string> ImageCacheSettingProblem() {
  const char* limit = std::getenv("QOBMENU_IMAGE_CACHE_MB");
  if (limit == nullptr || ParseImageCacheMegabytes(limit)) return std::nullopt;
  std::string shown;
  // At most 40 characters are shown, each outside printable ASCII as '?', so a long or binary
  // value stays one short readable line.
  for (const char* c = limit; *c != '\0' && shown.size() < 40; ++c) shown += (*c >= 0x20 && *c < 0x7F) ? *c : '?';
  return "QOBMENU_IMAGE_CACHE_MB=\"" + shown + "\" is not a whole number of mebibytes; the image cache's bound is " +
         std::to_string(kDefaultImageCacheBytes >> 20) + " MB";
}

}  // namespace qob
