#include "audit/archive_audit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "audit/single_read.h"
#include "host/host_paths.h"
#include "install/old_methods.h"

namespace qob {
namespace {

bool UnzipAvailable(const std::filesystem::path& given) {
  if (!given.empty()) return true;
  const char* path_variable = std::getenv("PATH");
  return FindProgramOnPath("unzip", path_variable != nullptr ? path_variable : "").has_value();
}

}  // namespace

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

ArchiveAudit AuditArchive(ByteSource& source, const ArchiveAuditOptions& options) {
  ArchiveAudit audit;
  audit.size = source.Size();
  SingleReadSource reader(source);
  const auto unreadable = [&audit, &reader](int error) {
    audit.fault = ArchiveFault::kUnreadable;
    audit.reason = std::string("cannot be read: ") + std::strerror(error != 0 ? error : EIO);
    audit.checksums.reset();
    audit.bytes_read = reader.BytesRead();
    audit.bytes_read_again = reader.BytesReadAgain();
    return audit;
  };
  if (!reader.LoadTail()) return unreadable(errno);

  const ZipDirectory directory = ReadZipDirectory(reader);
  reader.EndDirectoryPhase();
  switch (directory.failure) {
    case ZipDirectoryFailure::None:
      break;
    case ZipDirectoryFailure::ReadError:
      return unreadable(directory.read_errno);
    case ZipDirectoryFailure::NotZip:
      audit.fault = ArchiveFault::kNotZip;
      audit.reason = "no ZIP directory and no ZIP entry at its start";
      break;
    case ZipDirectoryFailure::Truncated:
      audit.fault = ArchiveFault::kCut;
      audit.reason = "ZIP entries but no complete directory after them: cut short";
      break;
    case ZipDirectoryFailure::Damaged:
      audit.fault = ArchiveFault::kDamaged;
      audit.reason = "damaged ZIP directory";
      break;
  }

  if (directory.failure == ZipDirectoryFailure::None) {
    const bool unzip = UnzipAvailable(options.old_method_extractor);
    for (const ZipEntryRecord& entry : directory.entries) {
      ++audit.entries;
      audit.packed_total += entry.compressed_size;
      audit.unpacked_total += entry.uncompressed_size;
      if (entry.Encrypted()) ++audit.encrypted;
      auto use = std::find_if(audit.methods.begin(), audit.methods.end(),
                              [&entry](const MethodUse& m) { return m.method == entry.method; });
      if (use == audit.methods.end()) {
        use = audit.methods.insert(audit.methods.end(), MethodUse{entry.method, 0, false});
        use->installable = LibarchiveReadsMethod(entry.method) || (NeedsOldMethodExtractor(entry) && unzip);
      }
      ++use->entries;
    }
    std::sort(audit.methods.begin(), audit.methods.end(),
              [](const MethodUse& a, const MethodUse& b) { return a.method < b.method; });
    ArchiveTestOptions test_options;
    test_options.old_method_extractor = options.old_method_extractor;
    ArchiveTestResult test = TestArchive(reader, directory, test_options);
    audit.refused = std::move(test.refused);
    audit.failed = std::move(test.failed);
    if (test.error) {
      audit.fault = ArchiveFault::kDamaged;
      audit.reason = "cannot be read through: " + *test.error;
    } else if (!audit.refused.empty() || !audit.failed.empty()) {
      audit.fault = ArchiveFault::kEntries;
    }
  }

  errno = 0;
  audit.checksums = reader.Finish();
  const int error = errno;
  audit.bytes_read = reader.BytesRead();
  audit.bytes_read_again = reader.BytesReadAgain();
  if (!audit.checksums) return unreadable(error);
  return audit;
}

}  // namespace qob
