#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/entry_reads.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// Installing a title's archive in this process: entries decoded, checked and written inside the destination folder
// only, each file under a temporary name until complete.
namespace qob {

struct InstallResult {
  std::int64_t files_installed = 0;  // regular files and links written
  std::vector<EntryIssue> refused;
  std::vector<EntryIssue> failed;
  std::optional<Error> error;            // set when the archive could not be installed or the install stopped
  bool cancelled = false;                // stopped by the caller's cancel flag
  bool used_external_extractor = false;  // old ZIP methods went through Info-ZIP unzip, ARJ through arj, ARC nomarch

  // Everything in the archive installed.
  bool Complete() const { return !error && !cancelled && refused.empty() && failed.empty(); }
};

struct InstallProgress {
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;  // uncompressed bytes of the entries to write
  std::int64_t files_done = 0;
};

// Writes bytes to an open file: the seam through which tests make the disk fill up.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Writes all size bytes; 0, or the errno value of the failure.
  virtual int WriteAll(int fd, const void* data, std::size_t size);
};

struct InstallOptions {
  // Called on the installing thread after each block written; keep it short.
  std::function<void(const InstallProgress&)> on_progress;
  // Checked between blocks and between entries; when set, the current file's temporary copy is removed and the
  // installation stops with cancelled set.
  const std::atomic<bool>* cancel = nullptr;
  FileWriter* writer = nullptr;  // nullptr: the plain writer
  // Info-ZIP unzip for archives with shrunk or imploded entries; empty: "unzip" searched on PATH.
  std::filesystem::path old_method_extractor;
};

// Installs the archive read from source into destination (created when missing): a ZIP, LZH, RAR, 7z, CAB, ARJ or
// ARC archive (recognised by its bytes), or a file that is no archive, copied in as it is (ReadArchiveDirectory).
// Entries are named as the archive says (UTF-8 flag, else code page 850; backslashes separate folders), keep their
// times, overwrite existing files (but never a hidden one, "." first, that this installation did not write: that entry
// is refused) and never write outside destination nor through a link inside it. archive_name names the archive in
// messages.
InstallResult InstallArchive(DiscBytes& source, const std::string& archive_name,
                             const std::filesystem::path& destination, const InstallOptions& options = {});

// Whether the disc's extractor (unzip32, an unzip) can install the file: a ZIP archive, sound or not. A title of
// another kind, or no archive, is installed in this process (InstallArchive) even where unzip32 is.
bool ForTheDiscExtractor(DiscBytes& source, const std::string& archive_name);

// The same for an archive file of the host; a missing or unreadable file is the result's error.
InstallResult InstallArchiveFile(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 const InstallOptions& options = {});

}  // namespace qob
