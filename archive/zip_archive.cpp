// ZIP, the kind most titles come in: its central directory read by bytes/ (the one reader of it), its entries
// unpacked by libarchive's seekable ZIP reader, or by Info-ZIP unzip for the PKZIP 1.x methods (old_methods.h).
#include "archive/kind_parts.h"
#include "archive/old_methods.h"

namespace qob {

Result<std::vector<ArchiveEntry>> ReadZipEntries(DiscBytes& source, std::string_view, const ArchiveKindRow&) {
  return ReadZipCentralDirectory(source);
}

std::string ZipMethodName(std::uint16_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduced";
    case 6:
      return "imploded";
    case 8:
      return "deflated";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "lzma";
    case 93:
      return "zstd";
    case 95:
      return "xz";
    case 98:
      return "ppmd";
    default:
      return "method " + std::to_string(method);
  }
}

bool LibarchiveReadsMethod(std::uint16_t method) {
  switch (method) {
    case 0:   // stored
    case 8:   // deflate
    case 9:   // deflate64
    case 12:  // bzip2
    case 14:  // lzma
    case 93:  // zstd
    case 95:  // xz
    case 98:  // ppmd
      return true;
    default:
      return false;
  }
}

bool NeedsOldMethodExtractor(const ArchiveEntry& entry) {
  return entry.method == 1 || entry.method == 6;
}

bool ZipMethodUnpacked(const ArchiveEntry& entry) {
  return LibarchiveReadsMethod(entry.method) || NeedsOldMethodExtractor(entry);
}

}  // namespace qob
