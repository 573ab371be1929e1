#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qob::testing {

// Sets environment variables (and, when given, the current folder) for one test and puts the test program's own
// back when it ends, unset ones unset again.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const std::vector<std::pair<std::string, std::string>>& variables,
                            const std::optional<std::filesystem::path>& folder = std::nullopt) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (folder) {
      folder_ = std::filesystem::current_path();
      std::filesystem::current_path(*folder);
    }
  }
  ~EnvironmentGuard() {
    std::error_code ec;
    if (folder_) std::filesystem::current_path(*folder_, ec);
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  std::optional<std::filesystem::path> folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qob::testing
