#pragma once

#include <optional>
#include <vector>

#include "bytes/disc_bytes.h"
#include "bytes/zip_directory.h"
#include "text/error.h"

// The directory of a title's archive: the ZIP central directory's records, which also carry the entries of the other
// kinds of archive (archive/other_archives.h) in the fields that kind has.
namespace qob {

// What a title's file holds, as its bytes show (its name only where the bytes say nothing).
enum class ArchiveKind { kZip, kLzh, kRar, kSevenZip, kCab, kArj, kArc, kPlainFile };

enum class ZipDirectoryFailure { None, ReadError, NotZip, Truncated, Damaged };

struct ZipDirectory {
  ArchiveKind kind = ArchiveKind::kZip;  // for NotZip: the kind the file's name promised
  std::vector<ZipEntryRecord> entries;   // in directory order
  ZipDirectoryFailure failure = ZipDirectoryFailure::None;
  std::optional<Error> read_error;  // for ReadError: what the source said
};

// The ZIP central directory of source (ReadZipCentralDirectory) as an archive's directory.
ZipDirectory ReadZipDirectory(DiscBytes& source);

// ReadLocalHeaderSizes of every entry of directory.
inline void ReadLocalHeaderSizes(DiscBytes& source, ZipDirectory& directory) {
  ReadLocalHeaderSizes(source, directory.entries);
}

}  // namespace qob
