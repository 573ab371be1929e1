#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "disc/disc_bytes.h"

namespace qob {

// An installation as this host runs it: the archive's file, the folder it is unpacked into, and the archive's
// name for messages.
struct HostInstallPaths {
  std::filesystem::path archive;
  std::filesystem::path destination;
  std::string archive_name;
  // The archive's bytes when they come from somewhere other than the file `archive` (an archive inside a disc
  // image); `archive` then only names it.
  std::shared_ptr<DiscBytes> source;
};

// zip_path (as MakeZipPath writes it, relative to current_folder) and destino (as typed) mapped to this host by
// MapDiscPathToHost and MapDestinationToHost; a relative result is taken from current_folder.
HostInstallPaths MapInstallToHost(std::string_view destino, std::string_view zip_path,
                                  const std::filesystem::path& current_folder, const std::filesystem::path& home);
}  // namespace qob
