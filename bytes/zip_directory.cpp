#include "bytes/zip_directory.h"

#include <algorithm>
#include <span>

#include "bytes/byte_order.h"

namespace qob {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;

Error ZipError(const DiscBytes& source, ErrorKind kind, std::string reason) {
  return Error{"cannot read the zip file", source.Path(), std::move(reason), kind};
}

// Replaces the 32-bit fields that say 0xFFFFFFFF with the values of the ZIP64 extra field (id 1), which holds, in
// this order, those of the three whose 32-bit field is all ones.
void ApplyZip64Extra(ZipEntryRecord& entry, const unsigned char* extra, std::size_t length) {
  while (length >= 4) {
    const std::uint16_t id = Le16(extra);
    const std::size_t size = Le16(extra + 2);
    if (size > length - 4) return;
    if (id == 0x0001) {
      const unsigned char* field = extra + 4;
      std::size_t left = size;
      for (std::uint64_t* value : {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset}) {
        if (*value != 0xFFFFFFFFu) continue;
        if (left < 8) return;
        *value = Le64(field);
        field += 8;
        left -= 8;
      }
      return;
    }
    extra += 4 + size;
    length -= 4 + size;
  }
}

// Where the directory lies and how many records it says it holds, from the end record (and the ZIP64 one).
struct DirectoryPlace {
  std::uint64_t start = 0;  // where its bytes are, prefixed bytes accounted for
  std::uint64_t size = 0;
  std::uint64_t shift = 0;  // bytes in front of the archive (a self-extractor's program)
  std::uint64_t count = 0;
  bool count_wraps = true;  // the 16-bit count of an archive of more entries than it holds
};

// The offset of the end record within tail: the last signature whose comment ends no further than the file.
std::optional<std::size_t> FindEndRecord(const std::string& tail) {
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  for (std::size_t i = tail.size() >= kEndSize ? tail.size() - kEndSize + 1 : 0; i-- > 0;) {
    if (Le32(t + i) == kEndSignature && i + kEndSize + Le16(t + i + 20) <= tail.size()) return i;
  }
  return std::nullopt;
}

Result<DirectoryPlace> LocateDirectory(DiscBytes& source) {
  const std::uint64_t size = source.Size();
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
  std::string tail(tail_size, '\0');
  if (auto failure = ReadExactly(source, size - tail_size, tail)) return *failure;
  const std::optional<std::size_t> end_at = FindEndRecord(tail);
  if (!end_at) {
    char head[4] = {};
    if (size >= 4 && !ReadExactly(source, 0, head) && Le32(reinterpret_cast<unsigned char*>(head)) == kLocalSignature) {
      return ZipError(source, ErrorKind::kCutShort, "it has entries but no end of central directory (cut short?)");
    }
    return ZipError(source, ErrorKind::kNotThisFormat, "it is not a zip file");
  }
  const auto* end = reinterpret_cast<const unsigned char*>(tail.data()) + *end_at;
  const std::uint64_t end_offset = size - tail_size + *end_at;
  DirectoryPlace place;
  place.count = Le16(end + 10);
  place.size = Le32(end + 12);
  std::uint64_t offset = Le32(end + 16);
  std::uint64_t directory_end = end_offset;  // where the directory must end
  if ((place.count == 0xFFFF || place.size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) && end_offset >= 20) {
    unsigned char locator[20];
    if (auto failure = ReadExactly(source, end_offset - 20, std::span(reinterpret_cast<char*>(locator), 20))) {
      return *failure;
    }
    if (Le32(locator) == kZip64LocatorSignature) {
      const std::uint64_t record_offset = Le64(locator + 8);
      unsigned char record[56];
      if (record_offset > end_offset - 20 || end_offset - 20 - record_offset < sizeof record) {
        return ZipError(source, ErrorKind::kDamaged, "its zip64 end record lies outside the file");
      }
      if (auto failure = ReadExactly(source, record_offset, std::span(reinterpret_cast<char*>(record), 56))) {
        return *failure;
      }
      if (Le32(record) != kZip64EndSignature) return ZipError(source, ErrorKind::kDamaged, "its zip64 end is damaged");
      place.count = Le64(record + 32);
      place.size = Le64(record + 40);
      offset = Le64(record + 48);
      directory_end = record_offset;
      place.count_wraps = false;
    }
  }
  if (place.size > directory_end || place.count > place.size / kCentralSize + 1) {
    return ZipError(source, ErrorKind::kDamaged, "its central directory is damaged");
  }
  if (place.size > kMaxZipDirectoryBytes) {
    return ZipError(source, ErrorKind::kDamaged, "its central directory is too large");
  }
  // Bytes in front of the archive move every offset by the same amount.
  place.start = directory_end - place.size;
  if (offset > place.start) {
    return ZipError(source, ErrorKind::kDamaged, "its central directory is not where its end record says");
  }
  place.shift = place.start - offset;
  return place;
}

// The record at d (at least kCentralSize bytes, its variable parts checked by the caller).
ZipEntryRecord DecodeCentralRecord(const unsigned char* h) {
  ZipEntryRecord entry;
  entry.made_by = Le16(h + 4);
  entry.flags = Le16(h + 8);
  entry.method = Le16(h + 10);
  entry.dos_time = Le16(h + 12);
  entry.dos_date = Le16(h + 14);
  entry.crc32 = Le32(h + 16);
  entry.compressed_size = Le32(h + 20);
  entry.uncompressed_size = Le32(h + 24);
  entry.external_attributes = Le32(h + 38);
  entry.local_header_offset = Le32(h + 42);
  const std::size_t name_length = Le16(h + 28);
  entry.raw_name.assign(reinterpret_cast<const char*>(h + kCentralSize), name_length);
  ApplyZip64Extra(entry, h + kCentralSize + name_length, Le16(h + 30));
  return entry;
}

}  // namespace

Result<std::vector<ZipEntryRecord>> ReadZipCentralDirectory(DiscBytes& source) {
  Result<DirectoryPlace> place = LocateDirectory(source);
  if (!place) return place.error();
  std::string directory(static_cast<std::size_t>(place->size), '\0');
  if (auto failure = ReadExactly(source, place->start, directory)) return *failure;
  const Error damaged = ZipError(source, ErrorKind::kDamaged, "its central directory is damaged");
  const auto* d = reinterpret_cast<const unsigned char*>(directory.data());
  std::vector<ZipEntryRecord> entries;
  entries.reserve(static_cast<std::size_t>(place->count));
  std::size_t at = 0;
  // Every record the directory's bytes hold is read, whatever the count says: zip programs without ZIP64 wrote the
  // count of an archive past 65,535 entries cut to 16 bits, and such an archive must not lose entries unseen. What
  // follows the records inside the directory (a digital signature) ends them.
  for (std::uint64_t n = 0;; ++n) {
    if (directory.size() - at < 4 || Le32(d + at) != kCentralSignature) {
      if (n == place->count || (place->count_wraps && n > place->count && (n - place->count) % 0x10000 == 0)) break;
      return damaged;
    }
    if (directory.size() - at < kCentralSize) return damaged;
    const unsigned char* h = d + at;
    const std::size_t variable = std::size_t{Le16(h + 28)} + Le16(h + 30) + Le16(h + 32);
    if (directory.size() - at - kCentralSize < variable) return damaged;
    ZipEntryRecord entry = DecodeCentralRecord(h);
    entry.local_header_offset += place->shift;
    if (entry.local_header_offset >= place->start) return damaged;
    entries.push_back(std::move(entry));
    at += kCentralSize + variable;
  }
  return entries;
}

bool EndsAsZip(DiscBytes& source) {
  return LocateDirectory(source).ok();
}

std::optional<std::uint64_t> ReadLocalHeaderSize(DiscBytes& source, std::uint64_t offset) {
  char header[kLocalHeaderFixedSize];
  if (ReadExactly(source, offset, header)) return std::nullopt;
  const auto* h = reinterpret_cast<const unsigned char*>(header);
  if (Le32(h) != kLocalSignature) return std::nullopt;
  return kLocalHeaderFixedSize + Le16(h + 26) + Le16(h + 28);
}

void ReadLocalHeaderSizes(DiscBytes& source, std::vector<ZipEntryRecord>& entries) {
  std::vector<ZipEntryRecord*> in_data_order;
  in_data_order.reserve(entries.size());
  for (ZipEntryRecord& entry : entries) in_data_order.push_back(&entry);
  std::stable_sort(in_data_order.begin(), in_data_order.end(), [](const ZipEntryRecord* a, const ZipEntryRecord* b) {
    return a->local_header_offset < b->local_header_offset;
  });
  for (ZipEntryRecord* entry : in_data_order)
    entry->local_header_size = ReadLocalHeaderSize(source, entry->local_header_offset);
}

Result<std::uint64_t> ZipEntryDataOffset(DiscBytes& source, const ZipEntryRecord& entry) {
  const std::optional<std::uint64_t> header = ReadLocalHeaderSize(source, entry.local_header_offset);
  if (!header) return ZipError(source, ErrorKind::kDamaged, "the header of " + entry.raw_name + " is damaged");
  const std::uint64_t data = entry.local_header_offset + *header;
  if (data > source.Size() || entry.compressed_size > source.Size() - data) {
    return ZipError(source, ErrorKind::kCutShort, entry.raw_name + " reaches past the end of the file (cut short?)");
  }
  return data;
}

}  // namespace qob
