#pragma once

#include <filesystem>

#include "disc/disc.h"

namespace qob {

// A folder of the host that only this user may enter, made on demand and removed with everything in it when the
// object ends: where an archive inside an image is copied for an external extractor, which needs a file name.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The folder, made under the system's temporary folder the first time; an error when it cannot be made.
  Result<std::filesystem::path> Path();

 private:
  std::filesystem::path path_;
};

// Copies a file of the disc to the host file target (replaced when it exists), reading the disc a block at a time.
std::optional<Error> CopyDiscFile(const Disc& disc, const DiscEntry& entry, const std::filesystem::path& target);

}  // namespace qob
