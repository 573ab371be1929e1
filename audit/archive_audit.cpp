#include "audit/archive_audit.h"

#include <unistd.h>

#include <algorithm>

#include "archive/archive_kinds.h"
#include "archive/entry_walk.h"
#include "archive/old_methods.h"
#include "archive/program_archives.h"
#include "audit/single_read.h"

namespace qob {

std::string FaultWord(ArchiveFault fault) {
  switch (fault) {
    case ArchiveFault::kNone:
      return "sound";
    case ArchiveFault::kMissing:
      return "missing";
    case ArchiveFault::kUnreadable:
      return "unreadable";
    case ArchiveFault::kNotZip:
      return "not-zip";
    case ArchiveFault::kCut:
      return "cut";
    case ArchiveFault::kDamaged:
      return "damaged";
    case ArchiveFault::kEntries:
      return "bad-entries";
  }
  return "unknown";
}

namespace {

// The fault of a directory that could not be read, in audit's words; false when it is the source's read error.
bool DirectoryFault(const ArchiveDirectory& directory, ArchiveAudit& audit) {
  const std::string word(KindWord(directory.kind));
  switch (directory.error->kind) {
    case ErrorKind::kNotThisFormat:
      audit.fault = ArchiveFault::kNotZip;
      audit.reason = directory.IsZip() ? "no ZIP directory and no ZIP entry at its start"
                                       : "not an archive of the kind its name says (" + word + ")";
      return true;
    case ErrorKind::kCutShort:
      audit.fault = ArchiveFault::kCut;
      audit.reason = directory.IsZip() ? "ZIP entries but no complete directory after them: cut short" : "cut short";
      return true;
    case ErrorKind::kDamaged:
      audit.fault = ArchiveFault::kDamaged;
      audit.reason = "damaged " + word + " directory";
      return true;
    default:
      return false;
  }
}

}  // namespace

ArchiveAudit AuditArchive(DiscBytes& source, const ArchiveAuditOptions& options) {
  ArchiveAudit audit;
  audit.size = source.Size();
  SingleReadSource reader(source);
  const auto unreadable = [&audit, &reader](const Error& error) {
    audit.fault = ArchiveFault::kUnreadable;
    audit.reason = "cannot be read: " + error.reason;
    audit.checksums.reset();
    audit.bytes_read = reader.BytesRead();
    audit.bytes_read_again = reader.BytesReadAgain();
    return audit;
  };
  if (auto failure = reader.LoadTail()) return unreadable(*failure);

  const std::string name = options.archive_name.empty() ? source.Path().filename().string() : options.archive_name;
  // A kind signed at its start has its headers read apart, so that the single read is the one of the entries' data.
  const ArchiveDirectory directory =
      KindByLeadingBytes(source) ? ReadArchiveDirectory(source, name) : ReadArchiveDirectory(reader, name);
  reader.EndDirectoryPhase();
  audit.kind = directory.kind;
  if (directory.error) {
    if (!DirectoryFault(directory, audit)) return unreadable(*directory.error);
  } else {
    const bool unzip = !FindUnzip(options.old_method_extractor).empty();
    // The kind's program (arj, nomarch), when it needs one, found and runnable.
    const std::filesystem::path found = FindArchiveProgram(directory.kind, options.archive_program);
    const bool program = ProgramOf(directory.kind).empty() || (!found.empty() && ::access(found.c_str(), X_OK) == 0);
    for (const ArchiveEntry& entry : directory.entries) {
      ++audit.entries;
      audit.packed_total += entry.compressed_size;
      audit.unpacked_total += entry.uncompressed_size;
      if (entry.Encrypted()) ++audit.encrypted;
      auto use = std::find_if(audit.methods.begin(), audit.methods.end(),
                              [&entry](const MethodUse& m) { return m.method == entry.method; });
      if (use == audit.methods.end()) {
        use = audit.methods.insert(audit.methods.end(), MethodUse{entry.method, 0, false});
        use->installable = directory.IsZip()
                               ? LibarchiveReadsMethod(entry.method) || (NeedsOldMethodExtractor(entry) && unzip)
                               : MethodUnpacked(directory.kind, entry) && program;
      }
      ++use->entries;
    }
    std::sort(audit.methods.begin(), audit.methods.end(),
              [](const MethodUse& a, const MethodUse& b) { return a.method < b.method; });
    ArchiveTestOptions test_options;
    test_options.old_method_extractor = options.old_method_extractor;
    test_options.archive_program = options.archive_program;
    ArchiveTestResult test = TestArchive(reader, directory, test_options);
    audit.refused = std::move(test.refused);
    audit.failed = std::move(test.failed);
    if (test.error) {
      audit.fault = ArchiveFault::kDamaged;
      audit.reason = "cannot be read through: " + test.error->reason;
    } else if (!audit.refused.empty() || !audit.failed.empty()) {
      audit.fault = ArchiveFault::kEntries;
    }
  }

  Result<FileChecksums> checksums = reader.Finish();
  audit.bytes_read = reader.BytesRead();
  audit.bytes_read_again = reader.BytesReadAgain();
  if (!checksums) return unreadable(checksums.error());
  audit.checksums = std::move(*checksums);
  return audit;
}

}  // namespace qob
