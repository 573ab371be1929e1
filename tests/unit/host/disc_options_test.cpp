/*
 * Checks that the host disc options take the cache folder from XDG_CACHE_HOME and the image cache
 * bound from QOBMENU_IMAGE_CACHE_MB, given in megabytes. It also checks that
 * ImageCacheSettingProblem reports a value it cannot use.
 */
#include "host/disc_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/support/environment_guard.h"

namespace qob {
namespace {

TEST(HostDiscOptions, CacheFolderOfTheHostAndItsBoundFromTheSetting) {
  struct Case {
    std::string setting;  // QOBMENU_IMAGE_CACHE_MB; "-" for unset
    std::uint64_t bytes;
    bool said;  // a setting not used is said so
  };
  // "512" becomes 512 << 20 = 536870912 bytes, and "0" is a valid bound of zero. Empty,
  // non-numeric and negative values fall back to the default and are reported, while an unset
  // variable falls back silently.
  const std::vector<Case> cases = {
      {"-", kDefaultImageCacheBytes, false},
      {"512", std::uint64_t{512} << 20, false},
      {"0", 0, false},
      {"", kDefaultImageCacheBytes, true},
      {"ocho", kDefaultImageCacheBytes, true},
      {"-1", kDefaultImageCacheBytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    testing::EnvironmentGuard guard({{"XDG_CACHE_HOME", "/cache"}, {"QOBMENU_IMAGE_CACHE_MB", c.setting}});
    // The guard sets the variable, so the unset case removes it afterwards. That keeps unset
    // distinct from empty.
    if (c.setting == "-") ::unsetenv("QOBMENU_IMAGE_CACHE_MB");
    const DiscOptions options = HostDiscOptions();
    EXPECT_EQ(options.cache_folder, CacheFolder());
    EXPECT_EQ(options.cache_folder, "/cache/qobmenu");
    EXPECT_EQ(options.image_cache_bytes, c.bytes);
    EXPECT_FALSE(options.progress);
    const std::optional<std::string> problem = ImageCacheSettingProblem();
    EXPECT_EQ(problem.has_value(), c.said);
    if (problem) {
      // The message must quote the value exactly as it was set.
      EXPECT_NE(problem->find("QOBMENU_IMAGE_CACHE_MB=\"" + c.setting + "\""), std::string::npos) << *problem;
      EXPECT_NE(problem->find("8192 MB"), std::string::npos) << *problem;
    }
  }
}

}  // namespace
}  // namespace qob
