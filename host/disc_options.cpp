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

}  // namespace qob
