// ARC (SEA's ARC and its kin): its headers read here, as public descriptions of the format lay them out; its data
// unpacked by Debian's nomarch from a copy of the chosen entries (program_archives.h).
#include <array>
#include <cstring>

#include "archive/entry_reasons.h"
#include "archive/kind_parts.h"
#include "bytes/byte_order.h"

namespace qob {
namespace {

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

// CRC-16 of ARC (polynomial 0xA001, reflected, starting at 0) of bytes, continued from crc; zlib has none.
std::uint32_t UpdateCrc16(std::uint32_t crc, const void* bytes, std::size_t size) {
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
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ at[i]) & 0xFF] ^ ((crc & 0xFFFF) >> 8);
  return crc;
}

// An entry's header in the copy, named number: the source's own fields, with a name of ours.
std::optional<Error> ArcCopyHeader(DiscBytes&, const ArchiveEntry& entry, std::size_t number, std::string& header) {
  header = "\x1A";
  header.push_back(static_cast<char>(entry.method == 1 ? 2 : entry.method));  // old stored: stored, full header
  std::string padded = std::to_string(number);
  padded.resize(13, '\0');
  header += padded;
  Put32(header, static_cast<std::uint32_t>(entry.compressed_size));
  Put16(header, entry.dos_date);
  Put16(header, entry.dos_time);
  Put16(header, entry.crc32 & 0xFFFF);
  Put32(header, static_cast<std::uint32_t>(entry.uncompressed_size));
  return std::nullopt;
}

// nomarch unpacks into its working folder (ProgramRoute::run_in_out_folder).
std::vector<std::string> ArcArguments(const std::filesystem::path& copy, const std::filesystem::path&) {
  return {copy.string()};
}

}  // namespace

const ProgramRoute kArcProgram = {"nomarch",    "copy.arc", nullptr,    ArcCopyHeader, std::string_view("\x1A\0", 2),
                                  ArcArguments, true,       UpdateCrc16};

bool LooksLikeArc(std::span<const unsigned char> head, DiscBytes&) {
  return LooksLikeArcHeader(head.data(), head.size());
}

// Each entry a marker byte 0x1A, a method, a name of 12 characters, sizes, DOS date and time and a CRC-16, then its
// data; a method of 0 ends the archive.
Result<std::vector<ArchiveEntry>> ReadArcEntries(DiscBytes& source, std::string_view, const ArchiveKindRow& row) {
  std::vector<ArchiveEntry> entries;
  std::optional<Error> error;
  const std::uint64_t size = source.Size();
  std::uint64_t at = 0;
  while (at < size) {
    unsigned char h[kArcHeader] = {};
    const std::optional<std::size_t> got = ReadSome(source, at, h, sizeof h, error);
    if (!got) return *error;
    if (*got >= 2 && h[0] == 0x1A && h[1] == 0) break;
    if (!LooksLikeArcHeader(h, *got)) {
      return DirectoryError(source, row, at == 0 ? ErrorKind::kNotThisFormat : ErrorKind::kDamaged);
    }
    const std::size_t header_size = h[1] == 1 ? kArcOldHeader : kArcHeader;
    if (*got < header_size) return DirectoryError(source, row, ErrorKind::kCutShort);
    ArchiveEntry entry;
    entry.raw_name = reinterpret_cast<const char*>(h + 2);
    entry.method = h[1];
    entry.compressed_size = Le32(h + 15);
    entry.dos_date = Le16(h + 19);
    entry.dos_time = Le16(h + 21);
    entry.crc32 = Le16(h + 23);  // ARC's CRC-16
    entry.uncompressed_size = h[1] == 1 ? entry.compressed_size : Le32(h + 25);
    entry.local_header_offset = at;
    entry.local_header_size = header_size;
    if (entry.compressed_size > size - at - header_size) return DirectoryError(source, row, ErrorKind::kCutShort);
    at += header_size + entry.compressed_size;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ArcMethodName(std::uint16_t method) {
  static constexpr const char* kArcMethods[] = {"",         "stored",   "stored",   "packed",   "squeezed",
                                                "crunched", "crunched", "crunched", "crunched", "squashed"};
  return method >= 1 && method <= 9 ? kArcMethods[method] : "method " + std::to_string(method);
}

bool ArcMethodUnpacked(const ArchiveEntry& entry) {
  return entry.method >= 1 && entry.method <= 9;  // stored, packed, squeezed, crunched, squashed
}

}  // namespace qob
