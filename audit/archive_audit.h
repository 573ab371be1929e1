#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/entry_reads.h"
#include "audit/checksums.h"
#include "bytes/disc_bytes.h"

// One archive checked as the installer would read it, without writing anything, and its checksums, all from one
// read of its bytes.
namespace qob {

// What stands in the way of installing an archive whole, worst first.
enum class ArchiveFault {
  kNone,
  kMissing,     // no such file on the disc (or it is a folder, or lies outside the disc)
  kUnreadable,  // the disc would not give its bytes
  kNotZip,      // no ZIP end record and no ZIP entry at its start (or not the archive its name promises)
  kCut,         // ZIP entries but no complete directory: cut short
  kDamaged,     // a directory that does not hold together
  kEntries,     // a sound directory, but entries that would not install (CRC, encrypted, method, refused)
};

// A compression method used by an archive's entries.
struct MethodUse {
  std::uint16_t method = 0;
  std::int64_t entries = 0;
  bool installable = false;  // this program unpacks it (old methods: when Info-ZIP unzip is there)
};

struct ArchiveAudit {
  ArchiveKind kind = ArchiveKind::kZip;  // what the file holds (a plain file: no archive, installed as it is)
  ArchiveFault fault = ArchiveFault::kNone;
  std::string reason;  // the fault in words (empty for kNone and kEntries)
  std::uint64_t size = 0;
  std::int64_t entries = 0;
  std::uint64_t packed_total = 0;    // compressed sizes of the entries, as the directory gives them
  std::uint64_t unpacked_total = 0;  // uncompressed sizes
  std::int64_t encrypted = 0;
  std::vector<MethodUse> methods;   // by method number
  std::vector<EntryIssue> refused;  // entries the installer leaves out (encrypted, unsupported method, unsafe name)
  std::vector<EntryIssue> failed;   // entries whose data does not unpack with the right CRC
  std::optional<FileChecksums> checksums;  // of the whole file, when it could be read through
  std::uint64_t bytes_read = 0;            // fetched from the disc, in all
  std::uint64_t bytes_read_again = 0;      // of them, fetched a second time

  bool Sound() const { return fault == ArchiveFault::kNone; }
};

struct ArchiveAuditOptions {
  // Info-ZIP unzip for shrunk or imploded entries; empty: "unzip" searched on PATH.
  std::filesystem::path old_method_extractor;
  // arj for an ARJ archive, nomarch for an ARC; empty: searched on PATH.
  std::filesystem::path archive_program;
  // The file's name on the disc, whose extension says what a file without a signature should be; empty: the
  // source's own file name.
  std::string archive_name;
};

// Reads source once, front to back (the headers of a kind other than ZIP are read apart first): its directory, every
// entry unpacked and its CRC checked (as the installer unpacks it: libarchive, Info-ZIP unzip for the old methods), and
// its CRC-32, MD5 and SHA-1.
ArchiveAudit AuditArchive(DiscBytes& source, const ArchiveAuditOptions& options = {});

// A word for a fault, for tables ("sound", "missing", "not-zip", "cut", ...).
std::string FaultWord(ArchiveFault fault);

}  // namespace qob
