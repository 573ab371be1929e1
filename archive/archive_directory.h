#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"
#include "bytes/zip_directory.h"
#include "text/error.h"

// The directory of a title's archive, whatever its kind: the kind its bytes show and its entries in directory order.
namespace qob {

// What a title's file holds, as its bytes show (its name only where the bytes say nothing). Each kind is one row of
// the table in archive/archive_kinds.h.
enum class ArchiveKind { kZip, kLzh, kRar, kSevenZip, kCab, kArj, kArc, kPlainFile };

// One entry of an archive. A ZIP central-directory record is the richest entry of the kinds a title comes in: every
// other kind's header (name, method, sizes, DOS date and time, CRC, attributes, where its header lies) has a field
// in it. So a ZIP's records are its entries as read, with no copy, and bytes/'s functions on ZIP records (local
// header sizes, where the data begin) apply to them directly; the other kinds fill the fields they have, through the
// helpers below where ZIP's encoding of a field is not obvious.
using ArchiveEntry = ZipEntryRecord;

// The entry's name is UTF-8 (ZIP's general-purpose flag 11).
inline void MarkUtf8Name(ArchiveEntry& entry) {
  entry.flags |= 0x0800;
}
// The entry's data are encrypted (ZIP's flag 0; ARJ's garbling).
inline void MarkEncrypted(ArchiveEntry& entry) {
  entry.flags |= 0x0001;
}
// The entry's Unix type and permission bits (st_mode), as ZIP keeps them for an entry made on Unix.
inline void SetUnixMode(ArchiveEntry& entry, std::uint32_t mode) {
  entry.made_by = 3 << 8;
  entry.external_attributes = mode << 16;
}
// The entry is a folder by its DOS attributes, as ZIP keeps them for an entry made on DOS.
inline void MarkDosFolder(ArchiveEntry& entry) {
  entry.external_attributes = 0x10;
}
// The entry's DOS date and time of a moment, in local time; left as they are before 1980, which DOS cannot say.
void SetDosTime(ArchiveEntry& entry, std::time_t when);

struct ArchiveDirectory {
  ArchiveKind kind = ArchiveKind::kZip;  // when the file is not the archive its name promised: the promised kind
  std::vector<ArchiveEntry> entries;     // in directory order; none when error is set
  // Set when the directory could not be read. Its kind says why: ErrorKind::kNotThisFormat (not the archive its
  // name promised), kCutShort, kDamaged; any other is the source's own read error. DirectoryReason words it.
  std::optional<Error> error;

  bool IsZip() const { return kind == ArchiveKind::kZip; }
};

// The directory of a title's file, whatever it holds: the kinds told by their leading bytes first, then a ZIP by its
// central directory (a self-extractor's stub may come before it), then the kinds whose leading bytes could be
// mistaken (ARC), each read by its kind's reader; a file of none of them whose name promises an archive is an error
// of ErrorKind::kNotThisFormat, the directory's kind the promised one; any other file is a title that is no archive,
// its one entry the file itself. name: the file's name on the disc.
ArchiveDirectory ReadArchiveDirectory(DiscBytes& source, std::string_view name);

}  // namespace qob
