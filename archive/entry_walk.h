#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_directory.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// The one walk from an archive's bytes to its entries, for installing, checking and reading one entry alike: the
// directory's entries planned (names decoded and checked, what is refused), then visited and each handed to a
// visitor by one of five roads, chosen by the kind's row of the table of kinds (archive_kinds.h):
//   - a ZIP through libarchive's seekable ZIP reader, in the order of the entries' data;
//   - a ZIP with shrunk or imploded entries through Info-ZIP unzip, every entry unpacked in a private folder
//     (OldMethodRoute::kUnpack; kTest instead copies those entries aside and tests them with "unzip -t");
//   - LZH, RAR, 7z and CAB through libarchive's reader of the kind, in the archive's order;
//   - ARJ and ARC through their program (arj, nomarch) in a private folder (program_archives.h);
//   - a title that is no archive: the file read as it is.
namespace qob {

enum class EntryKind { kFile, kFolder, kLink };

struct PlannedEntry {
  const ArchiveEntry* record = nullptr;  // in the directory planned
  std::size_t position = 0;              // in the directory
  std::string name;                      // decoded, "/" between folders, no trailing "/"
  // The folders and the name it is written under inside the destination; empty when its path is refused.
  std::vector<std::string> components;
  EntryKind kind = EntryKind::kFile;
  std::string refusal;  // why it is left out, in words; empty when it is read
};

// The directory's entries in directory order, each with its refusal: an unsafe path, a type other than file, folder
// or link, encryption, a method nobody here unpacks, data shared with an entry before it, or data that overlap
// another entry's (by the local header sizes where they were read, else by the fixed part of a local header; the
// walk checks again by the local headers themselves). The last two concern ZIP, whose directory may point anywhere;
// the other kinds' entries are read header after header and cannot share or overlap.
std::vector<PlannedEntry> PlanEntries(const ArchiveDirectory& directory);

// The bytes of one entry, a block at a time.
class BlockReader {
 public:
  virtual ~BlockReader() = default;
  // The next block: true with block set (valid until the next call); false at the end or on a failure.
  virtual bool Next(std::string_view& block) = 0;
  // Why the bytes stopped short, in words; empty when they did not.
  const std::string& Failure() const { return failure_; }
  // After a failure: whether nothing past it can be read either.
  bool Fatal() const { return fatal_; }

 protected:
  std::string failure_;
  bool fatal_ = false;
};

// What a walk hands its entries to. Each On* but the two reports returns false to stop the walk (the visitor keeps
// its own reason: cancelled, a full disk).
class EntryVisitor {
 public:
  virtual ~EntryVisitor() = default;
  virtual bool OnFolder(const PlannedEntry& entry) = 0;
  // Reads blocks as far as it wants; when they fail, the walk reports it (OnEntryFailed) once this returns.
  virtual bool OnFile(const PlannedEntry& entry, std::time_t mtime, BlockReader& blocks) = 0;
  // target stays inside the destination: a link that leads out is refused instead.
  virtual bool OnLink(const PlannedEntry& entry, const std::string& target) = 0;
  // An entry left out, or one whose data could not be read, with the reason in words.
  virtual void OnRefused(const PlannedEntry& entry, const std::string& reason) = 0;
  virtual void OnEntryFailed(const PlannedEntry& entry, const std::string& reason) = 0;
};

enum class OldMethodRoute {
  // When an entry visited needs the old methods, every entry visited is unpacked by unzip into a private folder and
  // handed on from there.
  kUnpack,
  // Old-method entries are copied aside as the reader passes them and tested by "unzip -t" at the end, so the source
  // is read front to back once; the visitor never sees their data.
  kTest,
};

struct WalkOptions {
  // Info-ZIP unzip for shrunk or imploded entries; empty: "unzip" searched on PATH (FindUnzip).
  std::filesystem::path old_method_extractor;
  // Checked between entries; when set the walk stops with cancelled.
  const std::atomic<bool>* cancel = nullptr;
  // The directory position of the one entry to visit; none: every entry.
  std::optional<std::size_t> only;
  OldMethodRoute old_methods = OldMethodRoute::kUnpack;
  // The kind of archive the entries were planned from (ArchiveDirectory::kind): its row's road is taken.
  ArchiveKind kind = ArchiveKind::kZip;
  // arj or nomarch, whichever kind needs; empty: searched on PATH (FindArchiveProgram).
  std::filesystem::path archive_program;
};

struct WalkOutcome {
  std::optional<Error> error;  // the walk stopped: the archive cannot be read on, unzip cannot run
  bool cancelled = false;
  bool used_external_extractor = false;  // unzip, arj or nomarch
  std::int64_t entries_read = 0;         // entries found where the directory puts them
};

// Walks the entries planned from the directory of source: refusals reported first, in directory order, then the
// entries in the order of their data; an entry the reader never reaches is reported missing. archive_name names the
// archive in the outcome's error.
WalkOutcome WalkEntries(DiscBytes& source, const std::string& archive_name, const std::vector<PlannedEntry>& planned,
                        EntryVisitor& visitor, const WalkOptions& options = {});

}  // namespace qob
