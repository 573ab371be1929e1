#include "archive/other_archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <ctime>
#include <span>

#include "bytes/byte_order.h"
#include "archive/old_methods.h"
#include "text/cp850.h"
#include "text/name_fold.h"
#include "text/utf8.h"

namespace qob {
namespace {

// Reads up to size bytes at offset; how many came (fewer at the end), or none when the source failed (error set).
std::optional<std::size_t> ReadSome(DiscBytes& source, std::uint64_t offset, void* buffer, std::size_t size,
                                    std::optional<Error>& error) {
  Result<std::size_t> got = source.ReadAt(offset, std::span<char>(static_cast<char*>(buffer), size));
  if (!got) {
    error = got.error();
    return std::nullopt;
  }
  return *got;
}

ZipDirectory Failed(ArchiveKind kind, ZipDirectoryFailure failure, std::optional<Error> error = std::nullopt) {
  ZipDirectory directory;
  directory.kind = kind;
  directory.failure = error ? ZipDirectoryFailure::ReadError : failure;
  directory.read_error = std::move(error);
  return directory;
}

// A DOS date and time of a moment, in local time, as the other kinds' listings show them.
void SetDosTime(ZipEntryRecord& record, std::time_t when) {
  std::tm parts{};
  if (localtime_r(&when, &parts) == nullptr || parts.tm_year < 80) return;
  record.dos_date = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
  record.dos_time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
}

// The entries of an archive libarchive reads, by walking its headers and skipping the data.
ZipDirectory ReadLibarchiveDirectory(DiscBytes& source, ArchiveKind kind) {
  ZipDirectory directory;
  directory.kind = kind;
  Utf8NamesOnThisThread names;
  ArchiveFeed feed(source);  // a sector a read: the headers are all that is wanted
  if (!OpenWithLibarchive(kind, feed)) return Failed(kind, ZipDirectoryFailure::Damaged, feed.ReadError());
  struct archive* handle = feed.Handle();
  for (;;) {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(handle, &header);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      return Failed(kind, ZipDirectoryFailure::Damaged, feed.ReadError());
    }
    ZipEntryRecord record;
    const char* name = archive_entry_pathname(header);
    if (name == nullptr) name = archive_entry_pathname_utf8(header);
    record.raw_name = DecodeOtherName(name != nullptr ? name : "");
    record.flags = 0x0800;  // the name is UTF-8 by now
    if (archive_entry_is_encrypted(header)) record.flags |= 0x0001;
    // Unix type and permission bits, where the plan looks for them. A hard link is written nowhere: it takes a type
    // the plan refuses.
    std::uint32_t mode = archive_entry_mode(header);
    if (archive_entry_hardlink(header) != nullptr) mode = S_IFSOCK;
    record.made_by = 3 << 8;
    record.external_attributes = mode << 16;
    record.uncompressed_size =
        archive_entry_size_is_set(header) ? static_cast<std::uint64_t>(archive_entry_size(header)) : 0;
    if (archive_entry_mtime_is_set(header)) SetDosTime(record, archive_entry_mtime(header));
    // The walk visits the entries in the order of this number: the archive's own order.
    record.local_header_offset = directory.entries.size();
    directory.entries.push_back(std::move(record));
    if (archive_read_data_skip(handle) == ARCHIVE_FATAL) {
      return Failed(kind, ZipDirectoryFailure::Damaged, feed.ReadError());
    }
  }
  return directory;
}

constexpr std::size_t kArjMaxHeader = 2600;
constexpr std::size_t kArjFirstFixed = 30;  // the first header's fields up to the host data

// An ARJ header at offset: its basic header (CRC checked) and where its data begin. None when there is none there or
// its CRC is wrong; an end header has an empty basic header.
struct ArjHeader {
  std::string basic;
  std::uint64_t data_offset = 0;
};
std::optional<ArjHeader> ReadArjHeader(DiscBytes& source, std::uint64_t offset, std::uint64_t size,
                                       std::optional<Error>& error) {
  unsigned char head[4];
  const std::optional<std::size_t> got = ReadSome(source, offset, head, sizeof head, error);
  if (!got || *got < sizeof head || head[0] != 0x60 || head[1] != 0xEA) return std::nullopt;
  ArjHeader header;
  const std::size_t length = Le16(head + 2);
  if (length == 0) {
    header.data_offset = offset + 4;
    return header;
  }
  if (length > kArjMaxHeader || length < kArjFirstFixed || offset + 4 + length + 4 > size) return std::nullopt;
  header.basic.resize(length + 4);
  const std::optional<std::size_t> basic =
      ReadSome(source, offset + 4, header.basic.data(), header.basic.size(), error);
  if (!basic || *basic < header.basic.size()) return std::nullopt;
  const auto* crc = reinterpret_cast<const unsigned char*>(header.basic.data() + length);
  if (UpdateCrc32(0, header.basic.data(), length) != Le32(crc)) return std::nullopt;
  header.basic.resize(length);
  // Extended headers, each with its own size and CRC, until one of size 0.
  std::uint64_t at = offset + 4 + length + 4;
  for (;;) {
    unsigned char ext[2];
    const std::optional<std::size_t> got_ext = ReadSome(source, at, ext, sizeof ext, error);
    if (!got_ext || *got_ext < sizeof ext) return std::nullopt;
    at += 2;
    if (Le16(ext) == 0) break;
    at += Le16(ext) + 4u;
  }
  header.data_offset = at;
  return header;
}

// ARJ's file types: binary and text files, the archive's own header, folders and volume labels.
enum ArjFileType : unsigned char { kArjBinary = 0, kArjText = 1, kArjMain = 2, kArjFolder = 3 };

// The entries of an ARJ archive by its headers, as the public description of the format (ARJ's TECHNOTE) lays
// them out: a main header, then a header and the data of each file, then a header of size 0.
ZipDirectory ReadArjDirectory(DiscBytes& source) {
  ZipDirectory directory;
  directory.kind = ArchiveKind::kArj;
  std::optional<Error> error;
  const std::uint64_t size = source.Size();
  std::optional<ArjHeader> main = ReadArjHeader(source, 0, size, error);
  if (error) return Failed(ArchiveKind::kArj, ZipDirectoryFailure::ReadError, error);
  if (!main || main->basic.size() < kArjFirstFixed || static_cast<unsigned char>(main->basic[6]) != kArjMain) {
    return Failed(ArchiveKind::kArj, ZipDirectoryFailure::NotZip);
  }
  std::uint64_t at = main->data_offset;
  for (;;) {
    std::optional<ArjHeader> header = ReadArjHeader(source, at, size, error);
    if (error) return Failed(ArchiveKind::kArj, ZipDirectoryFailure::ReadError, error);
    // A file that ends where a header should be is cut short; a header that does not hold together is damage.
    if (!header)
      return Failed(ArchiveKind::kArj, at >= size ? ZipDirectoryFailure::Truncated : ZipDirectoryFailure::Damaged);
    if (header->basic.empty()) break;
    const auto* b = reinterpret_cast<const unsigned char*>(header->basic.data());
    const std::size_t first_size = b[0];
    if (first_size < kArjFirstFixed || first_size >= header->basic.size()) {
      return Failed(ArchiveKind::kArj, ZipDirectoryFailure::Damaged);
    }
    ZipEntryRecord record;
    const std::string_view rest(header->basic.data() + first_size, header->basic.size() - first_size);
    record.raw_name = std::string(rest.substr(0, rest.find('\0')));
    const unsigned char host_os = b[3];
    const unsigned char arj_flags = b[4];
    record.method = b[5];
    const unsigned char type = b[6];
    record.dos_time = Le16(b + 8);
    record.dos_date = Le16(b + 10);
    // arj on Unix (host 2) stores the time as Unix seconds, not as DOS date and time.
    if (host_os == 2) SetDosTime(record, static_cast<std::time_t>(Le32(b + 8)));
    record.compressed_size = Le32(b + 12);
    record.uncompressed_size = Le32(b + 16);
    record.crc32 = Le32(b + 20);
    if ((arj_flags & 0x01) != 0) record.flags |= 0x0001;  // garbled: ARJ's encryption
    // Names made on Unix (host 2) that are well-formed UTF-8 are taken as such; DOS and Windows names are code
    // page 850, as ZIP names without their flag.
    if (host_os == 2 && IsValidUtf8(record.raw_name)) record.flags |= 0x0800;
    if (type == kArjFolder) {
      record.external_attributes = 0x10;
    } else if (type != kArjBinary && type != kArjText) {
      record.made_by = 3 << 8;
      record.external_attributes = static_cast<std::uint32_t>(S_IFSOCK) << 16;  // a volume label: refused
    }
    record.local_header_offset = at;
    record.local_header_size = header->data_offset - at;
    if (header->data_offset > size || record.compressed_size > size - header->data_offset) {
      return Failed(ArchiveKind::kArj, ZipDirectoryFailure::Truncated);
    }
    at = header->data_offset + record.compressed_size;
    directory.entries.push_back(std::move(record));
  }
  return directory;
}

constexpr std::size_t kArcHeader = 29;     // marker, method, 13 name bytes, sizes, date, time, CRC
constexpr std::size_t kArcOldHeader = 25;  // method 1 has no unpacked size

bool LooksLikeArcHeader(const unsigned char* h, std::size_t got) {
  if (got < 2 || h[0] != 0x1A || h[1] < 1 || h[1] > 9) return false;
  if (got < 15) return false;
  const auto* nul = static_cast<const unsigned char*>(std::memchr(h + 2, 0, 13));
  if (nul == nullptr || nul == h + 2) return false;
  for (const unsigned char* c = h + 2; c < nul; ++c) {
    if (*c < 0x20) return false;
  }
  return true;
}

// The entries of an ARC archive (SEA's ARC and its kin; the layout public descriptions give): each a marker byte
// 0x1A, a method, a name of 12 characters, sizes, DOS date and time and a CRC-16, then its data; a method of 0 ends
// the archive.
ZipDirectory ReadArcDirectory(DiscBytes& source) {
  ZipDirectory directory;
  directory.kind = ArchiveKind::kArc;
  std::optional<Error> error;
  const std::uint64_t size = source.Size();
  std::uint64_t at = 0;
  while (at < size) {
    unsigned char h[kArcHeader] = {};
    const std::optional<std::size_t> got = ReadSome(source, at, h, sizeof h, error);
    if (!got) return Failed(ArchiveKind::kArc, ZipDirectoryFailure::ReadError, error);
    if (*got >= 2 && h[0] == 0x1A && h[1] == 0) break;
    if (!LooksLikeArcHeader(h, *got)) {
      return Failed(ArchiveKind::kArc, at == 0 ? ZipDirectoryFailure::NotZip : ZipDirectoryFailure::Damaged);
    }
    const std::size_t header_size = h[1] == 1 ? kArcOldHeader : kArcHeader;
    if (*got < header_size) return Failed(ArchiveKind::kArc, ZipDirectoryFailure::Truncated);
    ZipEntryRecord record;
    record.raw_name = reinterpret_cast<const char*>(h + 2);
    record.method = h[1];
    record.compressed_size = Le32(h + 15);
    record.dos_date = Le16(h + 19);
    record.dos_time = Le16(h + 21);
    record.crc32 = Le16(h + 23);
    record.uncompressed_size = h[1] == 1 ? record.compressed_size : Le32(h + 25);
    record.local_header_offset = at;
    record.local_header_size = header_size;
    if (record.compressed_size > size - at - header_size)
      return Failed(ArchiveKind::kArc, ZipDirectoryFailure::Truncated);
    at += header_size + record.compressed_size;
    directory.entries.push_back(std::move(record));
  }
  return directory;
}

bool LooksLikeArc(DiscBytes& source) {
  unsigned char h[kArcHeader] = {};
  std::optional<Error> error;
  const std::optional<std::size_t> got = ReadSome(source, 0, h, sizeof h, error);
  return got && LooksLikeArcHeader(h, *got);
}

// The file itself as the one entry of a title that is no archive.
ZipDirectory PlainFileDirectory(DiscBytes& source, std::string_view name) {
  ZipDirectory directory;
  directory.kind = ArchiveKind::kPlainFile;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  ZipEntryRecord record;
  record.raw_name = DecodeOtherName(name);
  record.flags = 0x0800;
  record.uncompressed_size = record.compressed_size = source.Size();
  SetDosTime(record, std::time(nullptr));  // the time it is installed with
  directory.entries.push_back(std::move(record));
  return directory;
}

}  // namespace

const char* KindWord(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kZip:
      return "ZIP";
    case ArchiveKind::kLzh:
      return "LZH";
    case ArchiveKind::kRar:
      return "RAR";
    case ArchiveKind::kSevenZip:
      return "7Z";
    case ArchiveKind::kCab:
      return "CAB";
    case ArchiveKind::kArj:
      return "ARJ";
    case ArchiveKind::kArc:
      return "ARC";
    case ArchiveKind::kPlainFile:
      break;
  }
  return "";
}

ArchiveKind KindByName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) {
    return ArchiveKind::kPlainFile;
  }
  const std::string_view extension = name.substr(dot + 1);
  struct Extension {
    std::string_view text;
    ArchiveKind kind;
  };
  static constexpr Extension kExtensions[] = {
      {"ZIP", ArchiveKind::kZip}, {"LZH", ArchiveKind::kLzh},     {"LHA", ArchiveKind::kLzh},
      {"RAR", ArchiveKind::kRar}, {"7Z", ArchiveKind::kSevenZip}, {"CAB", ArchiveKind::kCab},
      {"ARJ", ArchiveKind::kArj}, {"ARC", ArchiveKind::kArc},
  };
  for (const Extension& known : kExtensions) {
    if (SameNameIgnoringCase(extension, known.text)) return known.kind;
  }
  return ArchiveKind::kPlainFile;
}

std::optional<ArchiveKind> KindByLeadingBytes(DiscBytes& source) {
  unsigned char h[32] = {};
  std::optional<Error> error;
  const std::optional<std::size_t> got = ReadSome(source, 0, h, sizeof h, error);
  if (!got) return std::nullopt;
  const std::string_view head(reinterpret_cast<const char*>(h), *got);
  if (head.starts_with(std::string_view("7z\xBC\xAF\x27\x1C", 6))) return ArchiveKind::kSevenZip;
  if (head.starts_with(std::string_view("Rar!\x1A\x07", 6))) return ArchiveKind::kRar;
  if (head.starts_with(std::string_view("MSCF\0\0\0\0", 8))) return ArchiveKind::kCab;
  // An LHA header: its size, a checksum, then the method "-lh5-", "-lz4-", ... and a header level of 0 to 3.
  if (*got >= 22 && h[2] == '-' && h[3] == 'l' && (h[4] == 'h' || h[4] == 'z') && h[6] == '-' && h[20] <= 3) {
    return ArchiveKind::kLzh;
  }
  if (*got >= 4 && h[0] == 0x60 && h[1] == 0xEA) {
    std::optional<Error> ignored;
    if (ReadArjHeader(source, 0, source.Size(), ignored)) return ArchiveKind::kArj;
  }
  return std::nullopt;
}

bool ReadByLibarchive(ArchiveKind kind) {
  return kind == ArchiveKind::kLzh || kind == ArchiveKind::kRar || kind == ArchiveKind::kSevenZip ||
         kind == ArchiveKind::kCab;
}

std::string ProgramOf(ArchiveKind kind) {
  if (kind == ArchiveKind::kArj) return "arj";
  if (kind == ArchiveKind::kArc) return "nomarch";
  return {};
}

std::string DecodeOtherName(std::string_view raw) {
  return IsValidUtf8(raw) ? std::string(raw) : Cp850ToUtf8(raw);
}

Utf8NamesOnThisThread::Utf8NamesOnThisThread() {
  utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8_ != nullptr) previous_ = ::uselocale(utf8_);
}

Utf8NamesOnThisThread::~Utf8NamesOnThisThread() {
  if (utf8_ == nullptr) return;
  ::uselocale(previous_);
  ::freelocale(utf8_);
}

bool OpenWithLibarchive(ArchiveKind kind, ArchiveFeed& feed) {
  struct archive* handle = feed.Handle();
  if (handle == nullptr) return false;
  switch (kind) {
    case ArchiveKind::kLzh:
      archive_read_support_format_lha(handle);
      // LHA headers of DOS give no code page; libarchive fails on a name it cannot convert, so it is told the DOS
      // one and gives the names in the thread's locale (UTF-8, Utf8NamesOnThisThread).
      archive_read_set_format_option(handle, "lha", "hdrcharset", "CP850");
      break;
    case ArchiveKind::kRar:
      archive_read_support_format_rar(handle);
      archive_read_support_format_rar5(handle);
      break;
    case ArchiveKind::kSevenZip:
      archive_read_support_format_7zip(handle);
      break;
    case ArchiveKind::kCab:
      archive_read_support_format_cab(handle);
      break;
    default:
      return false;
  }
  return feed.Open() == ARCHIVE_OK;
}

std::uint16_t UpdateCrc16(std::uint16_t crc, const void* bytes, std::size_t size) {
  static constexpr std::array<std::uint16_t, 256> kTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xA001u ^ (c >> 1) : c >> 1;
      table[n] = static_cast<std::uint16_t>(c);
    }
    return table;
  }();
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) crc = static_cast<std::uint16_t>(kTable[(crc ^ at[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

ZipDirectory ReadArchiveDirectory(DiscBytes& source, std::string_view name) {
  const std::optional<ArchiveKind> signed_kind = KindByLeadingBytes(source);
  if (signed_kind == ArchiveKind::kArj) return ReadArjDirectory(source);
  if (signed_kind) return ReadLibarchiveDirectory(source, *signed_kind);
  ZipDirectory zip = ReadZipDirectory(source);
  if (zip.failure != ZipDirectoryFailure::NotZip) return zip;
  if (LooksLikeArc(source)) return ReadArcDirectory(source);
  const ArchiveKind promised = KindByName(name);
  if (promised != ArchiveKind::kPlainFile) {
    zip.kind = promised;
    return zip;
  }
  return PlainFileDirectory(source, name);
}

}  // namespace qob
