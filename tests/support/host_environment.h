#pragma once
// The host as the launcher and the installer see it in a test: PATH, HOME and the current folder set for the
// test and put back after it, executable bits for stand-in programs, and waiting for what a started program writes.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/environment_guard.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {

inline constexpr std::filesystem::perms kExecutable =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec;

// Waits, without any claim about how long things take, until done() holds; the limit only stops a broken test.
template <typename Condition>
bool WaitUntil(Condition done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline bool WaitForFile(const std::filesystem::path& file) {
  return WaitUntil([&file] { return std::filesystem::exists(file); });
}

// Sets PATH, HOME and the current folder as the launcher reads them, and puts the test's own back afterwards.
class ScopedHostEnvironment {
 public:
  ScopedHostEnvironment(const std::string& path, const std::filesystem::path& home, const std::filesystem::path& folder)
      : guard_({{"PATH", path}, {"HOME", home.string()}}, folder) {}

 private:
  EnvironmentGuard guard_;
};

}  // namespace qob::testing
