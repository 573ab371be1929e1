#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes/disc_bytes.h"
#include "text/error.h"

// The central directory of a ZIP file, read as stored: the one reader of it, for title archives and zipped disc
// images alike. Raw name bytes and flags are kept, since the installer decodes names by the per-entry UTF-8 flag and
// chooses who unpacks an entry by its method.
namespace qob {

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

// A directory larger than this would list millions of entries: no archive of a disc does, and reading it would only
// cost memory.
inline constexpr std::uint64_t kMaxZipDirectoryBytes = std::uint64_t{64} << 20;

// The entries of the ZIP file source, in directory order. The end record is the last one whose comment reaches no
// further than the end of the file (a signature inside a comment is not taken); ZIP64 sizes, offsets and counts are
// read; an archive with bytes before it (a self-extractor) has its offsets moved by that much. Every record the
// directory's bytes hold is read: a count that disagrees is damage, unless it is the record count cut to 16 bits.
// Reads the last 64 KiB and the directory, nothing else. Errors: ErrorKind::kNotThisFormat when source is no ZIP,
// kCutShort when its end is missing or lies past the end of the file, kDamaged for a broken directory, else the
// source's own read error.
Result<std::vector<ZipEntryRecord>> ReadZipCentralDirectory(DiscBytes& source);

// Whether source ends as a ZIP file does: an end record whose directory lies inside the file. Reads the last 64 KiB
// (and a ZIP64 end record); bytes before the archive do not matter.
bool EndsAsZip(DiscBytes& source);

// The fixed part of a local header, all that is sure of one before it is read.
inline constexpr std::uint64_t kLocalHeaderFixedSize = 30;

// The bytes the local header at offset takes, by its own name and extra lengths; none when there is no local header
// there or it cannot be read.
std::optional<std::uint64_t> ReadLocalHeaderSize(DiscBytes& source, std::uint64_t offset);

// Reads the local header size of every entry, in the order of their data (30 bytes each).
void ReadLocalHeaderSizes(DiscBytes& source, std::vector<ZipEntryRecord>& entries);

// Where entry's data begins, after its local header; an error when there is no local header there or the data would
// reach past the end of source.
Result<std::uint64_t> ZipEntryDataOffset(DiscBytes& source, const ZipEntryRecord& entry);

}  // namespace qob
