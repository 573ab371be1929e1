#include "archive/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "archive/little_endian.h"

namespace qob {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;

// Replaces the 32-bit fields that say 0xFFFFFFFF with the values of the ZIP64 extra field (id 1).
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

// Fills size bytes at offset: true when read whole; false when the source ends first (error left empty) or fails
// (error set).
bool ReadWhole(DiscBytes& source, std::uint64_t offset, void* buffer, std::size_t size, std::optional<Error>& error) {
  Result<std::size_t> got = source.ReadAt(offset, std::span<char>(static_cast<char*>(buffer), size));
  if (!got) {
    error = got.error();
    return false;
  }
  return *got == size;
}

}  // namespace

ZipDirectory ReadZipDirectory(DiscBytes& source) {
  ZipDirectory result;
  std::optional<Error> read_error;
  const auto fail = [&result, &read_error](ZipDirectoryFailure failure) {
    result.entries.clear();
    result.failure = read_error ? ZipDirectoryFailure::ReadError : failure;
    result.read_error = read_error;
    return result;
  };
  const std::uint64_t size = source.Size();
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
  std::string tail(tail_size, '\0');
  if (!ReadWhole(source, size - tail_size, tail.data(), tail_size, read_error)) {
    return fail(ZipDirectoryFailure::Truncated);
  }
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  // The end record is the last signature whose comment reaches no further than the end of the file.
  std::size_t end_at = std::string::npos;
  for (std::size_t i = tail_size >= kEndSize ? tail_size - kEndSize + 1 : 0; i-- > 0;) {
    if (Le32(t + i) == kEndSignature && i + kEndSize + Le16(t + i + 20) <= tail_size) {
      end_at = i;
      break;
    }
  }
  if (end_at == std::string::npos) {
    unsigned char head[4] = {};
    if (size >= 4 && ReadWhole(source, 0, head, 4, read_error) && Le32(head) == kLocalSignature) {
      return fail(ZipDirectoryFailure::Truncated);  // entries but no end: cut short
    }
    return fail(ZipDirectoryFailure::NotZip);
  }
  const std::uint64_t end_offset = size - tail_size + end_at;
  std::uint64_t count = Le16(t + end_at + 10);
  std::uint64_t directory_size = Le32(t + end_at + 12);
  std::uint64_t directory_offset = Le32(t + end_at + 16);
  std::uint64_t directory_end = end_offset;  // where the directory must end
  bool count_wraps = true;                   // the 16-bit count of an archive of more entries than it holds
  if ((count == 0xFFFF || directory_size == 0xFFFFFFFFu || directory_offset == 0xFFFFFFFFu) && end_offset >= 20) {
    unsigned char locator[20];
    if (ReadWhole(source, end_offset - 20, locator, sizeof locator, read_error) &&
        Le32(locator) == kZip64LocatorSignature) {
      const std::uint64_t record_offset = Le64(locator + 8);
      unsigned char record[56];
      if (!ReadWhole(source, record_offset, record, sizeof record, read_error) || Le32(record) != kZip64EndSignature) {
        return fail(ZipDirectoryFailure::Damaged);
      }
      count = Le64(record + 32);
      directory_size = Le64(record + 40);
      directory_offset = Le64(record + 48);
      directory_end = record_offset;
      count_wraps = false;
    }
  }
  if (read_error) return fail(ZipDirectoryFailure::ReadError);
  if (directory_size > directory_end || count > directory_size / kCentralSize + 1) {
    return fail(ZipDirectoryFailure::Damaged);
  }
  // Bytes in front of the archive (a self-extractor's program) move every offset by the same amount.
  const std::uint64_t directory_start = directory_end - directory_size;
  if (directory_offset > directory_start) return fail(ZipDirectoryFailure::Damaged);
  const std::uint64_t shift = directory_start - directory_offset;

  std::string directory(static_cast<std::size_t>(directory_size), '\0');
  if (!ReadWhole(source, directory_start, directory.data(), directory.size(), read_error)) {
    return fail(ZipDirectoryFailure::Damaged);
  }
  const auto* d = reinterpret_cast<const unsigned char*>(directory.data());
  std::size_t at = 0;
  result.entries.reserve(static_cast<std::size_t>(count));
  // Every record the directory's bytes hold is read, whatever the count says: zip programs without ZIP64 wrote the
  // count of an archive past 65,535 entries cut to 16 bits, and such an archive must not lose entries unseen. What
  // follows the records inside the directory (a digital signature) ends them.
  for (std::uint64_t n = 0;; ++n) {
    const bool more = directory.size() - at >= 4 && Le32(d + at) == kCentralSignature;
    if (!more) {
      if (n == count || (count_wraps && n > count && (n - count) % 0x10000 == 0)) break;
      return fail(ZipDirectoryFailure::Damaged);
    }
    if (directory.size() - at < kCentralSize) return fail(ZipDirectoryFailure::Damaged);
    const unsigned char* h = d + at;
    const std::size_t name_length = Le16(h + 28);
    const std::size_t extra_length = Le16(h + 30);
    const std::size_t comment_length = Le16(h + 32);
    if (directory.size() - at - kCentralSize < name_length + extra_length + comment_length) {
      return fail(ZipDirectoryFailure::Damaged);
    }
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
    entry.raw_name.assign(reinterpret_cast<const char*>(h + kCentralSize), name_length);
    ApplyZip64Extra(entry, h + kCentralSize + name_length, extra_length);
    entry.local_header_offset += shift;
    if (entry.local_header_offset >= directory_start) return fail(ZipDirectoryFailure::Damaged);
    result.entries.push_back(std::move(entry));
    at += kCentralSize + name_length + extra_length + comment_length;
  }
  return result;
}

std::optional<std::uint64_t> ReadLocalHeaderSize(DiscBytes& source, std::uint64_t offset) {
  unsigned char header[kLocalHeaderFixedSize];
  std::optional<Error> ignored;
  if (!ReadWhole(source, offset, header, sizeof header, ignored) || Le32(header) != kLocalSignature) {
    return std::nullopt;
  }
  return kLocalHeaderFixedSize + Le16(header + 26) + Le16(header + 28);
}

void ReadLocalHeaderSizes(DiscBytes& source, ZipDirectory& directory) {
  std::vector<ZipEntryRecord*> in_data_order;
  in_data_order.reserve(directory.entries.size());
  for (ZipEntryRecord& entry : directory.entries) in_data_order.push_back(&entry);
  std::stable_sort(in_data_order.begin(), in_data_order.end(), [](const ZipEntryRecord* a, const ZipEntryRecord* b) {
    return a->local_header_offset < b->local_header_offset;
  });
  for (ZipEntryRecord* entry : in_data_order)
    entry->local_header_size = ReadLocalHeaderSize(source, entry->local_header_offset);
}

}  // namespace qob
