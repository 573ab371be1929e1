#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc/disc_bytes.h"
#include "text/error.h"

// The central directory of a ZIP archive, read as stored: the raw name bytes and the flags of every entry, which
// the installer needs to decode names (the UTF-8 flag is per entry) and to choose who unpacks them. The same records
// carry the entries of the other kinds of archive (archive/other_archives.h), in the fields that kind has.
namespace qob {

// What a title's file holds, as its bytes show (its name only where the bytes say nothing).
enum class ArchiveKind { kZip, kLzh, kRar, kSevenZip, kCab, kArj, kArc, kPlainFile };

struct ZipEntryRecord {
  std::string raw_name;  // as stored, code page unknown until the flags are read
  std::uint16_t made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;  // from the start of the source, prefixed bytes accounted for
  // The bytes of the local header (30, its name and its extra field, which may be longer than the directory's), once
  // read by ReadLocalHeaderSizes.
  std::optional<std::uint64_t> local_header_size;

  bool Utf8Name() const { return (flags & 0x0800) != 0; }
  bool Encrypted() const { return (flags & 0x0001) != 0; }
  // The Unix file type bits (S_IFMT) when the entry was made on Unix, else 0.
  std::uint32_t UnixType() const { return (made_by >> 8) == 3 ? (external_attributes >> 16) & 0170000u : 0; }
  std::uint32_t UnixPermissions() const { return (made_by >> 8) == 3 ? (external_attributes >> 16) & 0777u : 0; }
};

enum class ZipDirectoryFailure { None, ReadError, NotZip, Truncated, Damaged };

struct ZipDirectory {
  ArchiveKind kind = ArchiveKind::kZip;  // for NotZip: the kind the file's name promised
  std::vector<ZipEntryRecord> entries;   // in directory order
  ZipDirectoryFailure failure = ZipDirectoryFailure::None;
  std::optional<Error> read_error;  // for ReadError: what the source said
};

// Reads the end record (ZIP64 too) and the central directory; an archive with bytes before it (a self-extractor)
// has its offsets moved by that much. Every record the directory's bytes hold is read: a count that disagrees is
// damage, unless it is the record count cut to 16 bits. Never reads more than the directory and the last 64 KiB.
ZipDirectory ReadZipDirectory(DiscBytes& source);

// The fixed part of a local header, all that is sure of one before it is read.
inline constexpr std::uint64_t kLocalHeaderFixedSize = 30;

// The bytes the local header at offset takes, by its own name and extra lengths; none when there is no local header
// there or it cannot be read.
std::optional<std::uint64_t> ReadLocalHeaderSize(DiscBytes& source, std::uint64_t offset);

// Reads the local header size of every entry of directory, in the order of their data (30 bytes each).
void ReadLocalHeaderSizes(DiscBytes& source, ZipDirectory& directory);

}  // namespace qob
