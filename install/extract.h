#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/byte_source.h"
#include "install/zip_directory.h"
#include "text/error.h"

// Installing a title's archive in this process: entries decoded, checked and written inside the destination folder
// only, each file under a temporary name until complete.
namespace qob {

// An entry left out (refused: unsafe or unsupported) or that could not be written (failed), with the reason.
struct EntryIssue {
  std::string name;  // the entry's decoded name, "/" between folders
  std::string reason;
};

struct InstallResult {
  std::int64_t files_installed = 0;  // regular files and links written
  std::vector<EntryIssue> refused;
  std::vector<EntryIssue> failed;
  std::optional<Error> error;            // set when the archive could not be installed or the install stopped
  bool cancelled = false;                // stopped by the caller's cancel flag
  bool used_external_extractor = false;  // old compression methods went through Info-ZIP unzip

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

// Installs the archive read from source into destination (created when missing). Entries are named as the archive
// says (UTF-8 flag, else code page 850; backslashes separate folders), keep their times, overwrite existing files
// and never write outside destination nor through a link inside it. archive_name names the archive in messages.
InstallResult InstallArchive(ByteSource& source, const std::string& archive_name,
                             const std::filesystem::path& destination, const InstallOptions& options = {});

// The same for an archive file of the host; a missing or unreadable file is the result's error.
InstallResult InstallArchiveFile(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 const InstallOptions& options = {});

// Whether the in-process reader (libarchive) unpacks entries of a ZIP compression method; shrink and implode go
// through Info-ZIP unzip instead (NeedsOldMethodExtractor).
bool LibarchiveReadsMethod(std::uint16_t method);

struct ArchiveTestOptions {
  // Info-ZIP unzip for shrunk or imploded entries; empty: "unzip" searched on PATH.
  std::filesystem::path old_method_extractor;
};

struct ArchiveTestResult {
  std::vector<EntryIssue> refused;   // entries the installer leaves out, with its reasons
  std::vector<EntryIssue> failed;    // entries whose data does not unpack whole with the right CRC
  std::optional<std::string> error;  // the archive could not be read through
  std::int64_t entries_tested = 0;
  bool used_external_extractor = false;

  bool Sound() const { return !error && refused.empty() && failed.empty(); }
};

// Unpacks every entry of source (whose directory is given) as InstallArchive would and checks its CRC, writing
// nothing: the entries are read in the order of their data, so source is read front to back.
ArchiveTestResult TestArchive(ByteSource& source, const ZipDirectory& directory,
                              const ArchiveTestOptions& options = {});

// The first max_bytes bytes of the data of entry (one of directory's entries, read from source), unpacked as the
// installer unpacks it: libarchive, or Info-ZIP unzip for shrink and implode (old_method_extractor as in
// InstallOptions). Never holds more than max_bytes in memory; truncated says more followed. A failure gives the
// reason in words and no bytes.
struct EntryData {
  std::string bytes;
  bool truncated = false;
  std::string failure;  // empty when the bytes were read
};
EntryData ReadEntryData(ByteSource& source, const ZipDirectory& directory, std::size_t entry, std::size_t max_bytes,
                        const std::filesystem::path& old_method_extractor = {});

// The reason of an errno value in words, as the menu shows it.
std::string ErrnoReason(int error);

// Why a ZIP directory could not be read, in the words the installer uses; empty when it was read.
std::string DirectoryReason(const ZipDirectory& directory);

}  // namespace qob
