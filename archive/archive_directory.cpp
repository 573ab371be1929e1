#include "archive/archive_directory.h"

namespace qob {

ZipDirectory ReadZipDirectory(DiscBytes& source) {
  ZipDirectory directory;
  Result<std::vector<ZipEntryRecord>> entries = ReadZipCentralDirectory(source);
  if (entries) {
    directory.entries = std::move(*entries);
    return directory;
  }
  switch (entries.error().kind) {
    case ErrorKind::kNotThisFormat:
      directory.failure = ZipDirectoryFailure::NotZip;
      break;
    case ErrorKind::kCutShort:
      directory.failure = ZipDirectoryFailure::Truncated;
      break;
    case ErrorKind::kDamaged:
      directory.failure = ZipDirectoryFailure::Damaged;
      break;
    default:
      directory.failure = ZipDirectoryFailure::ReadError;
      directory.read_error = entries.error();
  }
  return directory;
}

}  // namespace qob
