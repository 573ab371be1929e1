/*
 * Scans the folder once, keeping the smallest matching name in byte order; an error while listing
 * ends the scan with whatever matched so far.
 */
#include "bytes/folder_lookup.h"

#include <system_error>

#include "text/name_fold.h"

namespace qob {

std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& folder, std::string_view name) {
  std::optional<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameNameIgnoringCase(entry, name) && (!found || entry < *found)) found = std::move(entry);
  }
  return found;
}

}  // namespace qob
