#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// The entry walk's two readers that write nothing: checking every entry, and reading one.
namespace qob {

// An entry left out (refused: unsafe or unsupported) or that could not be read or written (failed), with the reason.
struct EntryIssue {
  std::string name;  // the entry's decoded name, "/" between folders
  std::string reason;
};

struct ArchiveTestOptions {
  // Info-ZIP unzip for shrunk or imploded entries; empty: "unzip" searched on PATH.
  std::filesystem::path old_method_extractor;
  // arj for an ARJ archive, nomarch for an ARC; empty: searched on PATH.
  std::filesystem::path archive_program;
};

struct ArchiveTestResult {
  std::vector<EntryIssue> refused;  // entries the installer leaves out, with its reasons
  std::vector<EntryIssue> failed;   // entries whose data does not unpack whole with the right CRC
  std::optional<Error> error;       // the archive could not be read through
  std::int64_t entries_tested = 0;
  bool used_external_extractor = false;

  bool Sound() const { return !error && refused.empty() && failed.empty(); }
};

// Unpacks every entry of source (whose directory is given) as InstallArchive would and checks its CRC, writing
// nothing: the entries are read in the order of their data, so source is read front to back.
ArchiveTestResult TestArchive(DiscBytes& source, const ArchiveDirectory& directory,
                              const ArchiveTestOptions& options = {});

// The first max_bytes bytes of the data of entry (one of directory's entries, read from source), unpacked as the
// installer unpacks it, and refused where the installer refuses it: libarchive, or Info-ZIP unzip for shrink and
// implode (old_method_extractor as in InstallOptions). Never holds more than max_bytes in memory; truncated says more
// followed. A failure gives no bytes.
struct EntryData {
  std::string bytes;
  bool truncated = false;
  std::optional<Error> failure;  // set when the bytes could not be read
};
EntryData ReadEntryData(DiscBytes& source, const ArchiveDirectory& directory, std::size_t entry, std::size_t max_bytes,
                        const std::filesystem::path& old_method_extractor = {});

}  // namespace qob
