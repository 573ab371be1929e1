#include "disc/image/iso_index.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "bytes/archive_feed.h"
#include "bytes/byte_order.h"
#include "text/name_fold.h"
#include "text/text_ops.h"

namespace qob {
namespace {

// A tree larger than this is not a disc but a crafted file meant to exhaust memory.
constexpr std::size_t kMaxEntries = 1'000'000;
constexpr std::size_t kMaxPathBytes = 4096;

// "NAME.TXT;1" -> "NAME.TXT" and "README." -> "README", component by component, as the disc's own system showed
// them; libarchive strips most of these already.
std::string CleanPath(std::string_view path) {
  std::string clean;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (const std::size_t semicolon = name.rfind(';');
        semicolon != std::string_view::npos && semicolon + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(semicolon) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      name = name.substr(0, semicolon);
    }
    if (name.size() > 1 && name.back() == '.' && name != "..") name.remove_suffix(1);
    if (!name.empty()) {
      if (!clean.empty()) clean += '/';
      clean += name;
    }
    start = end + 1;
  }
  return clean;
}

// libarchive sizes its buffer for a folder by the length the folder's record declares, so a crafted image of a few
// kilobytes can make it ask for gigabytes. Every folder reachable from a volume descriptor (the ISO 9660 tree and
// the Joliet one) is checked against the image's size first; a folder whose bytes lie past the end of an image cut
// short is left to libarchive, which reports it.
std::optional<Error> CheckFolderSizes(DiscBytes& image) {
  constexpr std::uint64_t kSector = 2048;
  constexpr std::uint64_t kMaxFolderBytes = 256ull << 20;  // all folders of a real disc hold far less
  const std::uint64_t image_size = image.Size();
  const auto too_large = [&image](std::string reason) {
    return Error{"cannot read the file tree of", image.Path(), std::move(reason)};
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pending;  // extent and length of each folder to read
  std::array<char, kSector> descriptor{};
  for (std::uint64_t sector = 16; sector < 16 + 32; ++sector) {
    if (ReadExactly(image, sector * kSector, descriptor)) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(descriptor.data());
    if (std::memcmp(bytes + 1, "CD001", 5) != 0 || bytes[0] == 255) break;
    if (bytes[0] == 1 || bytes[0] == 2) pending.emplace_back(Le32(bytes + 156 + 2), Le32(bytes + 156 + 10));
  }
  std::unordered_set<std::uint32_t> seen;  // a crafted tree may name hundreds of thousands of folders
  std::uint64_t bytes_read = 0;
  std::size_t records = 0;
  std::vector<char> folder;
  while (!pending.empty()) {
    const auto [extent, length] = pending.back();
    pending.pop_back();
    if (length > image_size) {
      return too_large("a folder declares " + std::to_string(length) + " bytes, more than the whole image holds");
    }
    if (!seen.insert(extent).second) continue;
    const std::uint64_t offset = extent * kSector;
    if (offset >= image_size || length == 0) continue;
    bytes_read += length;
    if (bytes_read > kMaxFolderBytes) return too_large("its folders declare more than 256 MiB");
    folder.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, image_size - offset)));
    Result<std::size_t> got = image.ReadAt(offset, folder);
    if (!got) continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(folder.data());
    std::size_t at = 0;
    while (at < *got) {
      const std::size_t record_length = bytes[at];
      if (record_length == 0) {  // records never cross a sector: the rest of this one is padding
        at = (at / kSector + 1) * kSector;
        continue;
      }
      if (record_length < 34 || at + record_length > *got) break;
      const bool is_folder = (bytes[at + 25] & 2) != 0;
      const bool self_or_parent = bytes[at + 32] == 1 && bytes[at + 33] <= 1;
      if (is_folder && !self_or_parent) pending.emplace_back(Le32(bytes + at + 2), Le32(bytes + at + 10));
      if (++records > kMaxEntries) return too_large("more than " + std::to_string(kMaxEntries) + " entries");
      at += record_length;
    }
  }
  return std::nullopt;
}

// The records of one folder of the ISO 9660 tree, as (name, is folder, extent, length); nothing when the folder
// cannot be read whole or holds a record out of form.
struct FolderRecord {
  std::string name;  // as CleanPath gives it
  bool is_folder = false;
  std::uint32_t extent = 0;
  std::uint32_t length = 0;
};

std::optional<std::vector<FolderRecord>> ReadFolderRecords(DiscBytes& image, std::uint32_t extent,
                                                           std::uint32_t length) {
  constexpr std::uint64_t kSector = 2048;
  constexpr std::uint32_t kMaxFolderBytes = 16u << 20;
  const std::uint64_t offset = std::uint64_t{extent} * kSector;
  if (length == 0 || length > kMaxFolderBytes || offset > image.Size() || length > image.Size() - offset) {
    return std::nullopt;
  }
  std::vector<char> folder(length);
  if (ReadExactly(image, offset, folder)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(folder.data());
  std::vector<FolderRecord> records;
  std::size_t at = 0;
  while (at < folder.size()) {
    const std::size_t record_length = bytes[at];
    if (record_length == 0) {  // records never cross a sector: the rest of this one is padding
      at = (at / kSector + 1) * kSector;
      continue;
    }
    // The record must lie whole in the folder before any of its fields is read.
    if (record_length < 34 || at + record_length > folder.size()) return std::nullopt;
    const std::size_t name_length = bytes[at + 32];
    if (33 + name_length > record_length) return std::nullopt;
    const std::uint8_t flags = bytes[at + 25];
    const bool self_or_parent = name_length == 1 && bytes[at + 33] <= 1;
    // Hidden, associated and multi-extent records are left to the whole walk, which knows what to make of them.
    if ((flags & (1 | 4 | 0x80)) != 0) return std::nullopt;
    if (!self_or_parent) {
      const std::string_view raw(folder.data() + at + 33, name_length);
      if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::nullopt;  // not a d-character: how the whole walk decodes it is its own affair
      }
      records.push_back(FolderRecord{CleanPath(raw), (flags & 2) != 0, Le32(bytes + at + 2), Le32(bytes + at + 10)});
    }
    at += record_length;
  }
  return records;
}

constexpr std::string_view kKeptMagic = "QOBTREE1";

// Reads little-endian numbers and strings off the front of bytes; any read past the end leaves ok false.
struct Taker {
  std::string_view bytes;
  bool ok = true;
  std::uint64_t Number(int count) {
    if (bytes.size() < static_cast<std::size_t>(count)) {
      ok = false;
      return 0;
    }
    const std::uint64_t value = LittleEndian(bytes.data(), static_cast<std::size_t>(count));
    bytes.remove_prefix(static_cast<std::size_t>(count));
    return value;
  }
  std::string Text() {
    const std::uint64_t size = Number(4);
    if (!ok || size > kMaxPathBytes || size > bytes.size()) {
      ok = false;
      return {};
    }
    std::string text(bytes.substr(0, static_cast<std::size_t>(size)));
    bytes.remove_prefix(static_cast<std::size_t>(size));
    return text;
  }
};

// Where the file libarchive has just reached lies in image: libarchive has moved up to the file's first byte, and that
// is where the file lies, provided its bytes are stored as they are. The first block read through libarchive must
// equal the bytes found there. Nothing for a file stored otherwise.
std::optional<std::uint64_t> FileOffset(struct archive* handle, DiscBytes& image, std::uint64_t size,
                                        std::vector<char>& check) {
  const long long position = archive_filter_bytes(handle, 0);
  if (size == 0) return 0;
  if (position < 0 || size > 0xFFFFFFFFu) return std::nullopt;
  const auto at = static_cast<std::uint64_t>(position);
  // Past the end of an image cut short: where it would lie is all there is to know; reading it fails.
  if (at >= image.Size()) return at;
  const void* block = nullptr;
  size_t block_size = 0;
  la_int64_t block_offset = 0;
  if (archive_read_data_block(handle, &block, &block_size, &block_offset) == ARCHIVE_OK && block_offset == 0 &&
      block_size > 0) {
    const std::size_t compare = std::min<std::size_t>(block_size, 2048);
    check.resize(compare);
    Result<std::size_t> got = image.ReadAt(at, check);
    if (got && *got == compare && std::memcmp(check.data(), block, compare) == 0) return at;
    return std::nullopt;
  }
  if (at + size > image.Size()) return at;  // begins before the cut, ends after it
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> PlainFoldersHolding(DiscBytes& image, std::string_view file_name) {
  std::array<char, 2048> descriptor{};
  if (ReadExactly(image, 16 * 2048, descriptor)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(descriptor.data());
  if (bytes[0] != 1 || std::memcmp(bytes + 1, "CD001", 5) != 0) return std::nullopt;
  if (Le16(bytes + 128) != 2048) return std::nullopt;
  std::optional<std::vector<FolderRecord>> root =
      ReadFolderRecords(image, Le32(bytes + 156 + 2), Le32(bytes + 156 + 10));
  if (!root) return std::nullopt;
  const auto holds = [&](const std::vector<FolderRecord>& records) {
    return std::any_of(records.begin(), records.end(), [&](const FolderRecord& record) {
      return !record.is_folder && SameNameIgnoringCase(record.name, file_name);
    });
  };
  std::vector<std::string> holders;
  if (holds(*root)) holders.emplace_back();
  for (const FolderRecord& record : *root) {
    if (!record.is_folder) continue;
    std::optional<std::vector<FolderRecord>> below = ReadFolderRecords(image, record.extent, record.length);
    if (!below) return std::nullopt;
    if (holds(*below)) holders.push_back(record.name);
  }
  return holders;
}

std::string EncodeIsoIndex(const IsoIndex& index) {
  std::string out(kKeptMagic);
  PutLittleEndian(out, index.entries.size(), 4);
  for (const IsoEntry& entry : index.entries) {
    PutLittleEndian(out, entry.path.size(), 4);
    out += entry.path;
    PutLittleEndian(out, entry.size, 8);
    PutLittleEndian(
        out,
        (entry.is_file ? 1u : 0u) | (entry.is_folder ? 2u : 0u) | (entry.is_link ? 4u : 0u) | (entry.offset ? 8u : 0u),
        1);
    PutLittleEndian(out, entry.offset.value_or(0), 8);
    PutLittleEndian(out, entry.link_target.size(), 4);
    out += entry.link_target;
  }
  PutLittleEndian(out, crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()), 4);
  return out;
}

std::optional<IsoIndex> DecodeIsoIndex(std::string_view bytes) {
  if (bytes.size() < kKeptMagic.size() + 8 || !bytes.starts_with(kKeptMagic)) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Taker check{bytes.substr(body.size())};
  if (check.Number(4) != crc32_z(0, reinterpret_cast<const Bytef*>(body.data()), body.size())) return std::nullopt;
  Taker take{body.substr(kKeptMagic.size())};
  const std::uint64_t count = take.Number(4);
  if (count > kMaxEntries) return std::nullopt;
  IsoIndex index;
  for (std::uint64_t i = 0; i < count && take.ok; ++i) {
    IsoEntry entry;
    entry.path = take.Text();
    entry.size = take.Number(8);
    const std::uint64_t flags = take.Number(1);
    const std::uint64_t offset = take.Number(8);
    entry.link_target = take.Text();
    entry.is_file = (flags & 1) != 0;
    entry.is_folder = (flags & 2) != 0;
    entry.is_link = (flags & 4) != 0;
    if ((flags & 8) != 0) entry.offset = offset;
    if (flags > 15 || entry.path.empty()) take.ok = false;
    index.entries.push_back(std::move(entry));
  }
  if (!take.ok || !take.bytes.empty()) return std::nullopt;
  return index;
}

std::optional<std::uint64_t> IsoVolumeSize(DiscBytes& image) {
  std::array<char, 2048> descriptor{};
  if (ReadExactly(image, 16 * 2048, descriptor)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(descriptor.data());
  if (bytes[0] != 1 || std::memcmp(bytes + 1, "CD001", 5) != 0) return std::nullopt;
  const std::uint64_t blocks = Le32(bytes + 80);
  const std::uint64_t block_size = Le16(bytes + 128);
  return blocks * block_size;
}

Result<IsoIndex> ReadIsoIndex(DiscBytes& image, IsoNames names) {
  ArchiveFeed feed(image);
  struct archive* handle = feed.Handle();
  if (handle == nullptr) return Error{"cannot read", image.Path(), "out of memory"};
  archive_read_support_format_iso9660(handle);
  if (names == IsoNames::kPlain) archive_read_set_options(handle, "iso9660:!joliet,iso9660:!rockridge");
  if (std::optional<Error> failure = CheckFolderSizes(image)) return *failure;
  if (feed.Open() != ARCHIVE_OK) {
    if (feed.ReadError()) return *feed.ReadError();
    return Error{"cannot open", image.Path(), "not a disc image (no ISO 9660 file system found)"};
  }
  IsoIndex index;
  std::vector<char> check;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(handle, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      // Nothing read yet: not an image at all. Else a damaged or cut tree: keep what was read.
      std::string said = archive_error_string(handle) != nullptr ? archive_error_string(handle) : "";
      // libarchive ends some texts with a line break, which would split a message line.
      while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back())) != 0) said.pop_back();
      Error error = feed.ReadError() ? *feed.ReadError()
                                     : Error{"cannot read the file tree of", image.Path(),
                                             said.empty() ? std::string("unknown error") : said};
      if (index.entries.empty()) return error;
      index.stopped = std::move(error);
      break;
    }
    if (index.entries.size() >= kMaxEntries) {
      return Error{"cannot read the file tree of", image.Path(),
                   "more than " + std::to_string(kMaxEntries) + " entries"};
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* name = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
    if (name == nullptr || std::strlen(name) > kMaxPathBytes) continue;
    IsoEntry found;
    found.path = CleanPath(name);
    if (found.path.empty()) continue;
    const mode_t type = archive_entry_filetype(entry);
    found.is_folder = type == AE_IFDIR;
    found.is_file = type == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
    if (type == AE_IFLNK) {
      const char* target_utf8 = archive_entry_symlink_utf8(entry);
      const char* target = target_utf8 != nullptr ? target_utf8 : archive_entry_symlink(entry);
      found.is_link = target != nullptr && std::strlen(target) <= kMaxPathBytes;
      if (found.is_link) found.link_target = target;
    }
    found.size = archive_entry_size(entry) > 0 ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
    if (found.is_file) found.offset = FileOffset(handle, image, found.size, check);
    index.entries.push_back(std::move(found));
  }
  return index;
}

std::string IsoVolumeLabel(std::string_view head) {
  constexpr std::size_t kDescriptor = 16 * 2048;
  if (head.size() < kDescriptor + 72 || head[kDescriptor] != 1 || head.substr(kDescriptor + 1, 5) != "CD001") return {};
  return std::string(TrimBlanks(head.substr(kDescriptor + 40, 32)));
}

}  // namespace qob
