// Fuzzes the archive check of qobcat verify: any bytes as an archive, read once through the ZIP directory reader
// and libarchive's seekable reader (or another kind's headers). Nothing may crash, and the checksums of the one read
// must be those of the whole input, however the reader jumped about.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "audit/archive_audit.h"
#include "audit/checksums.h"
#include "bytes/disc_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<qob::DiscBytes> source = qob::MakeMemoryBytes(std::string(bytes));
  qob::ArchiveAuditOptions options;
  options.old_method_extractor = "/nonexistent/unzip";  // old methods are tried, no program is run
  options.archive_program = "/nonexistent/arj";         // nor for ARJ and ARC
  const qob::ArchiveAudit audit = qob::AuditArchive(*source, options);
  if (!audit.checksums) std::abort();  // memory never fails to give its bytes
  const qob::FileChecksums whole = qob::ChecksumsOf(data, size);
  if (audit.checksums->sha1 != whole.sha1 || audit.checksums->crc32 != whole.crc32) std::abort();
  if (audit.bytes_read < size) std::abort();
  return 0;
}
