// ARJ: its headers read here, as the public description of the format (ARJ's TECHNOTE) lays them out; its data
// unpacked by Debian's arj from a copy of the chosen entries (program_archives.h).
#include <sys/stat.h>

#include <ctime>

#include "archive/entry_reasons.h"
#include "archive/kind_parts.h"
#include "bytes/byte_order.h"
#include "text/utf8.h"

namespace qob {
namespace {

constexpr std::size_t kArjMaxHeader = 2600;
constexpr std::size_t kArjFirstFixed = 30;  // the first header's fields up to the host data

// ARJ's file types: binary and text files, the archive's own header, folders and volume labels.
enum ArjFileType : unsigned char { kArjBinary = 0, kArjText = 1, kArjMain = 2, kArjFolder = 3 };

// An ARJ header: its basic header (CRC checked) and where its data begin. An end header has an empty basic header.
struct ArjHeader {
  std::string basic;
  std::uint64_t data_offset = 0;
};

// Where the data after the extended headers at at begin (each with its own size and CRC, until one of size 0).
std::optional<std::uint64_t> PastExtendedHeaders(DiscBytes& source, std::uint64_t at, std::optional<Error>& error) {
  for (;;) {
    unsigned char ext[2];
    const std::optional<std::size_t> got = ReadSome(source, at, ext, sizeof ext, error);
    if (!got || *got < sizeof ext) return std::nullopt;
    at += 2;
    if (Le16(ext) == 0) return at;
    at += Le16(ext) + 4u;
  }
}

// The ARJ header at offset; none when there is none there or its CRC is wrong.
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
  const std::optional<std::uint64_t> data = PastExtendedHeaders(source, offset + 4 + length + 4, error);
  if (!data) return std::nullopt;
  header.data_offset = *data;
  return header;
}

// The entry of a file header whose basic header b (first_size bytes of fixed fields, then the name) lies at at.
ArchiveEntry EntryOf(const ArjHeader& header, std::size_t first_size, std::uint64_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(header.basic.data());
  ArchiveEntry entry;
  const std::string_view rest(header.basic.data() + first_size, header.basic.size() - first_size);
  entry.raw_name = std::string(rest.substr(0, rest.find('\0')));
  const unsigned char host_os = b[3];
  const unsigned char arj_flags = b[4];
  entry.method = b[5];
  const unsigned char type = b[6];
  entry.dos_time = Le16(b + 8);
  entry.dos_date = Le16(b + 10);
  // arj on Unix (host 2) stores the time as Unix seconds, not as DOS date and time.
  if (host_os == 2) SetDosTime(entry, static_cast<std::time_t>(Le32(b + 8)));
  entry.compressed_size = Le32(b + 12);
  entry.uncompressed_size = Le32(b + 16);
  entry.crc32 = Le32(b + 20);
  if ((arj_flags & 0x01) != 0) MarkEncrypted(entry);  // garbled: ARJ's encryption
  // Names made on Unix (host 2) that are well-formed UTF-8 are taken as such; DOS and Windows names are code page
  // 850, as ZIP names without their flag.
  if (host_os == 2 && IsValidUtf8(entry.raw_name)) MarkUtf8Name(entry);
  if (type == kArjFolder) {
    MarkDosFolder(entry);
  } else if (type != kArjBinary && type != kArjText) {
    SetUnixMode(entry, S_IFSOCK);  // a volume label: a type the plan refuses
  }
  entry.local_header_offset = at;
  entry.local_header_size = header.data_offset - at;
  return entry;
}

// An ARJ header: its id, size, the basic header and its CRC-32, and no extended header.
std::string ArjHeaderBytes(const std::string& basic) {
  std::string header("\x60\xEA", 2);
  Put16(header, static_cast<std::uint32_t>(basic.size()));
  header += basic;
  Put32(header, UpdateCrc32(0, basic.data(), basic.size()));
  Put16(header, 0);
  return header;
}

// A main header of our own for the copy: the source's may carry volumes, protection or a security envelope.
std::string ArjCopyStart() {
  std::string basic;
  basic.push_back(30);                       // size of the fixed part
  basic.push_back(11);                       // made by version
  basic.push_back(1);                        // needed to extract
  basic.push_back(0);                        // host: MS-DOS
  basic.push_back(0);                        // flags
  basic.push_back(0);                        // security version
  basic.push_back(2);                        // file type: the main header
  basic.push_back(0);                        // reserved
  Put32(basic, 0);                           // created
  Put32(basic, 0);                           // modified
  Put32(basic, 0);                           // archive size
  Put32(basic, 0);                           // security envelope position
  Put16(basic, 0);                           // file spec position
  Put16(basic, 0);                           // security envelope length
  Put16(basic, 0);                           // encryption version, last chapter
  basic += std::string("copy.arj\0\0", 10);  // name and comment
  return ArjHeaderBytes(basic);
}

// An entry's header in the copy, named number: the fixed part of the source's header as it is, but for the flags
// that tie it to other volumes.
std::optional<Error> ArjCopyHeader(DiscBytes& source, const ArchiveEntry& entry, std::size_t number,
                                   std::string& header) {
  std::optional<Error> error;
  unsigned char first_size = 0;
  if (!ReadSome(source, entry.local_header_offset + 4, &first_size, 1, error)) return SourceReadError(*error);
  std::string basic(first_size, '\0');
  const std::optional<std::size_t> got =
      ReadSome(source, entry.local_header_offset + 4, basic.data(), basic.size(), error);
  if (!got) return SourceReadError(*error);
  if (*got < basic.size() || basic.size() < kArjFirstFixed) return EndsEarlyError();
  basic[4] = static_cast<char>(basic[4] & ~0x0C);  // not continued from or into another volume
  basic += std::to_string(number);
  basic.push_back('\0');
  basic.push_back('\0');  // no comment
  header = ArjHeaderBytes(basic);
  return std::nullopt;
}

// arj: "e" unpacks without folders (the names are numbers), "-y" answers every question, "-+" ignores ARJ_SW.
std::vector<std::string> ArjArguments(const std::filesystem::path& copy, const std::filesystem::path& out_folder) {
  return {"e", "-+", "-y", copy.string(), out_folder.string() + "/"};
}

}  // namespace

const ProgramRoute kArjProgram = {
    "arj",        "copy.arj", ArjCopyStart, ArjCopyHeader, std::string_view("\x60\xEA\0\0", 4),
    ArjArguments, false,      UpdateCrc32};

bool LooksLikeArj(std::span<const unsigned char> head, DiscBytes& source) {
  std::optional<Error> ignored;
  return head.size() >= 4 && ReadArjHeader(source, 0, source.Size(), ignored).has_value();
}

// A main header, then a header and the data of each file, then a header of size 0.
Result<std::vector<ArchiveEntry>> ReadArjEntries(DiscBytes& source, std::string_view, const ArchiveKindRow& row) {
  std::optional<Error> error;
  const std::uint64_t size = source.Size();
  std::optional<ArjHeader> main = ReadArjHeader(source, 0, size, error);
  if (error) return *error;
  if (!main || main->basic.size() < kArjFirstFixed || static_cast<unsigned char>(main->basic[6]) != kArjMain) {
    return DirectoryError(source, row, ErrorKind::kNotThisFormat);
  }
  std::vector<ArchiveEntry> entries;
  std::uint64_t at = main->data_offset;
  for (;;) {
    std::optional<ArjHeader> header = ReadArjHeader(source, at, size, error);
    if (error) return *error;
    // A file that ends where a header should be is cut short; a header that does not hold together is damage.
    if (!header) return DirectoryError(source, row, at >= size ? ErrorKind::kCutShort : ErrorKind::kDamaged);
    if (header->basic.empty()) break;
    const std::size_t first_size = static_cast<unsigned char>(header->basic[0]);
    if (first_size < kArjFirstFixed || first_size >= header->basic.size()) {
      return DirectoryError(source, row, ErrorKind::kDamaged);
    }
    ArchiveEntry entry = EntryOf(*header, first_size, at);
    if (header->data_offset > size || entry.compressed_size > size - header->data_offset) {
      return DirectoryError(source, row, ErrorKind::kCutShort);
    }
    at = header->data_offset + entry.compressed_size;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ArjMethodName(std::uint16_t method) {
  return method == 0 ? "stored" : "arj " + std::to_string(method);
}

bool ArjMethodUnpacked(const ArchiveEntry& entry) {
  return entry.method <= 4;  // stored, the three LZ77 and Huffman levels, and the fastest
}

}  // namespace qob
