#include "disc/image/chd_map.h"

#include <algorithm>
#include <optional>

#include "bytes/byte_order.h"
#include "disc/image/chd_huffman.h"
#include "disc/image/chd_image.h"

namespace qob::chd {
namespace {

constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint64_t kMaxHunks = 1 << 20;
// The code table of the map's kinds: 16 lengths of 4 bits, each 8 bits at most with its escape.
constexpr std::uint64_t kMostCodeTableBits = 16 * 8;

Result<std::vector<MapEntry>> ReadPlainMap(DiscBytes& file, const Header& header) {
  const std::uint64_t bytes = header.hunk_count * 4;
  if (header.map_offset + bytes > file.Size()) return Refused(file.Path(), "its map is cut short");
  std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
  if (auto failure =
          ReadExactly(file, header.map_offset, std::span<char>(reinterpret_cast<char*>(raw.data()), raw.size()))) {
    return *failure;
  }
  std::vector<MapEntry> map(static_cast<std::size_t>(header.hunk_count));
  for (std::size_t i = 0; i < map.size(); ++i) {
    const std::uint64_t index = BigEndian(&raw[i * 4], 4);
    map[i].kind = kUncompressed;
    map[i].offset = index * header.hunk_bytes;
    map[i].length = header.hunk_bytes;
    map[i].zero = index == 0;
  }
  return map;
}

// The compressed map's own header: its size, where the first hunk lies, its check value and the widths of its fields.
struct CompressedMapHead {
  std::uint64_t map_bytes = 0;
  std::uint64_t first_offset = 0;
  std::uint16_t crc = 0;
  int length_bits = 0;
  int self_bits = 0;
  int parent_bits = 0;
};

// The kind of every hunk, repeats expanded: a kind, or a repeat of the last kind with its count in the next symbols.
std::optional<std::vector<std::uint8_t>> ReadKinds(BitReader& bits, const KindDecoder& decoder, std::size_t count) {
  std::vector<std::uint8_t> kinds(count);
  std::uint8_t last = 0;
  std::uint64_t repeat = 0;
  for (std::size_t hunk = 0; hunk < count; ++hunk) {
    if (repeat > 0) {
      kinds[hunk] = last;
      --repeat;
      continue;
    }
    std::optional<std::uint8_t> symbol = decoder.Decode(bits);
    if (!symbol || bits.overflow()) return std::nullopt;
    if (*symbol == kRepeatSmall || *symbol == kRepeatLarge) {
      std::optional<std::uint8_t> high = decoder.Decode(bits);
      if (!high) return std::nullopt;
      if (*symbol == kRepeatSmall) {
        repeat = 2 + *high;
      } else {
        std::optional<std::uint8_t> low = decoder.Decode(bits);
        if (!low) return std::nullopt;
        repeat = 2 + 16 + (static_cast<std::uint64_t>(*high) << 4) + *low;
      }
      kinds[hunk] = last;
    } else {
      kinds[hunk] = last = *symbol;
    }
  }
  return kinds;
}

// The map's entries, one hunk at a time in order, from its kind and the fields after the kinds: shorthand forms
// refer to the hunk before.
class EntryReader {
 public:
  EntryReader(BitReader& bits, const CompressedMapHead& head, const Header& header)
      : bits_(bits), head_(head), header_(header), offset_(head.first_offset) {}

  // The entry of hunk, whose kind is kind; false for a kind no map holds.
  bool Read(std::size_t hunk, std::uint8_t kind, MapEntry& entry) {
    const std::uint64_t units_per_hunk = header_.hunk_bytes / header_.unit_bytes;
    switch (kind) {
      case kCodec0:
      case kCodec0 + 1:
      case kCodec0 + 2:
      case kCodec0 + 3:
      case kUncompressed:
        entry.offset = offset_;
        entry.length =
            kind == kUncompressed ? header_.hunk_bytes : static_cast<std::uint32_t>(bits_.Read(head_.length_bits));
        entry.crc = static_cast<std::uint16_t>(bits_.Read(16));
        offset_ += entry.length;
        break;
      case kSelf:
        entry.offset = last_self_ = bits_.Read(head_.self_bits);
        break;
      case kSelfNext:
        ++last_self_;
        [[fallthrough]];
      case kSelfSame:
        kind = kSelf;
        entry.offset = last_self_;
        break;
      case kParent:
        entry.offset = last_parent_ = bits_.Read(head_.parent_bits);
        break;
      case kParentSameHunk:
        kind = kParent;
        entry.offset = last_parent_ = hunk * units_per_hunk;
        break;
      case kParentNext:
        last_parent_ += units_per_hunk;
        [[fallthrough]];
      case kParentSame:
        kind = kParent;
        entry.offset = last_parent_;
        break;
      default:
        return false;
    }
    entry.kind = kind;
    return true;
  }

 private:
  BitReader& bits_;
  const CompressedMapHead& head_;
  const Header& header_;
  std::uint64_t offset_;
  std::uint64_t last_self_ = 0;
  std::uint64_t last_parent_ = 0;
};

// The map's check value covers each hunk as 12 bytes: kind, length (24 bits), offset (48), check value (16).
void AppendCheckRow(const MapEntry& entry, std::vector<unsigned char>& check) {
  check.push_back(entry.kind);
  for (int i = 0; i < 3; ++i) check.push_back(static_cast<unsigned char>(entry.length >> (16 - 8 * i)));
  for (int i = 0; i < 6; ++i) check.push_back(static_cast<unsigned char>(entry.offset >> (40 - 8 * i)));
  check.push_back(static_cast<unsigned char>(entry.crc >> 8));
  check.push_back(static_cast<unsigned char>(entry.crc));
}

Result<CompressedMapHead> ReadCompressedMapHead(DiscBytes& file, const Header& header) {
  std::array<unsigned char, 16> raw{};
  if (ReadExactly(file, header.map_offset, std::span<char>(reinterpret_cast<char*>(raw.data()), raw.size()))) {
    return Refused(file.Path(), "its map is cut short");
  }
  CompressedMapHead head{BigEndian(&raw[0], 4),
                         BigEndian(&raw[4], 6),
                         static_cast<std::uint16_t>(BigEndian(&raw[10], 2)),
                         raw[12],
                         raw[13],
                         raw[14]};
  if (head.length_bits > 32 || head.self_bits > 32 || head.parent_bits > 48) {
    return Refused(file.Path(), "its map is damaged");
  }
  // The most the map can need: the code table, then at most a code of 8 bits and the widest of the fields for
  // every hunk. A map that claims more is damaged or crafted, and is refused before it is read into memory.
  const std::uint64_t widest =
      std::max({std::uint64_t{16} + static_cast<std::uint64_t>(head.length_bits),
                static_cast<std::uint64_t>(head.self_bits), static_cast<std::uint64_t>(head.parent_bits)});
  const std::uint64_t most = (kMostCodeTableBits + header.hunk_count * (8 + widest) + 7) / 8;
  if (head.map_bytes > most) {
    return Refused(file.Path(), "its map is damaged: it claims " + std::to_string(head.map_bytes) +
                                    " bytes, more than " + std::to_string(header.hunk_count) + " hunks can need (" +
                                    std::to_string(most) + ")");
  }
  if (header.map_offset + 16 + head.map_bytes > file.Size()) return Refused(file.Path(), "its map is cut short");
  return head;
}

Result<std::vector<MapEntry>> ReadCompressedMap(DiscBytes& file, const Header& header) {
  Result<CompressedMapHead> head = ReadCompressedMapHead(file, header);
  if (!head) return head.error();
  std::vector<unsigned char> raw(static_cast<std::size_t>(head->map_bytes));
  if (auto failure =
          ReadExactly(file, header.map_offset + 16, std::span<char>(reinterpret_cast<char*>(raw.data()), raw.size()))) {
    return *failure;
  }
  BitReader bits(raw);
  KindDecoder decoder;
  if (auto damaged = decoder.ReadTree(bits)) return Refused(file.Path(), *damaged);
  const std::size_t count = static_cast<std::size_t>(header.hunk_count);
  std::optional<std::vector<std::uint8_t>> kinds = ReadKinds(bits, decoder, count);
  if (!kinds) return Refused(file.Path(), "its map is damaged");
  std::vector<unsigned char> check;
  check.reserve(count * 12);
  std::vector<MapEntry> map(count);
  EntryReader entries(bits, *head, header);
  for (std::size_t hunk = 0; hunk < count; ++hunk) {
    if (!entries.Read(hunk, (*kinds)[hunk], map[hunk])) {
      return Refused(file.Path(), "its map is damaged (hunk " + std::to_string(hunk) + " has an unknown kind)");
    }
    AppendCheckRow(map[hunk], check);
  }
  if (bits.overflow() || Crc16(check) != head->crc) return Refused(file.Path(), "its map is damaged");
  // A copy of a copy is made a copy of the hunk that holds the bytes, once, here: followed one step at a time on
  // every read, a long chain would cost the square of its length. Only earlier hunks may be copied (chdman never
  // points forward), so each copy's source is resolved before it and no chain can loop.
  for (std::size_t hunk = 0; hunk < count; ++hunk) {
    MapEntry& entry = map[hunk];
    if (entry.kind != kSelf) continue;
    if (entry.offset >= hunk) {
      return Refused(file.Path(), "its map is damaged (hunk " + std::to_string(hunk) + " copies a later one)");
    }
    const MapEntry& source = map[static_cast<std::size_t>(entry.offset)];
    if (source.kind == kSelf) entry.offset = source.offset;
  }
  return map;
}

}  // namespace

Error Refused(const std::filesystem::path& path, std::string reason) {
  return Error{"cannot open the CHD image", path, std::move(reason)};
}

// Every hunk read is checked, so the CRC goes eight bytes a step: table k holds what a byte followed by k zero bytes
// adds, and the register's two bytes fold into the first two of the eight.
std::uint16_t Crc16(std::span<const unsigned char> bytes) {
  using Tables = std::array<std::array<std::uint16_t, 256>, 8>;
  static const Tables tables = [] {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i << 8;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
      t[0][i] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::size_t i = 0; i < 256; ++i) {
        const std::uint16_t before = t[k - 1][i];
        t[k][i] = static_cast<std::uint16_t>((before << 8) ^ t[0][before >> 8]);
      }
    }
    return t;
  }();
  std::uint16_t crc = 0xFFFF;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    const unsigned char* b = bytes.data() + i;
    crc = static_cast<std::uint16_t>(tables[7][b[0] ^ (crc >> 8)] ^ tables[6][b[1] ^ (crc & 0xFF)] ^ tables[5][b[2]] ^
                                     tables[4][b[3]] ^ tables[3][b[4]] ^ tables[2][b[5]] ^ tables[1][b[6]] ^
                                     tables[0][b[7]]);
  }
  for (; i < bytes.size(); ++i) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ tables[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

Result<Header> ReadHeader(DiscBytes& file) {
  std::array<unsigned char, kHeaderSize> raw{};
  const std::span<char> bytes(reinterpret_cast<char*>(raw.data()), raw.size());
  Result<std::size_t> got = file.ReadAt(0, bytes);
  if (!got) return got.error();
  if (*got < 16 || !StartsWithChdTag(bytes)) return Refused(file.Path(), "it does not begin with the CHD tag");
  const std::uint32_t length = static_cast<std::uint32_t>(BigEndian(&raw[8], 4));
  const std::uint32_t version = static_cast<std::uint32_t>(BigEndian(&raw[12], 4));
  if (version != 5) {
    return Refused(file.Path(),
                   "it is of version " + std::to_string(version) +
                       "; the menu reads version 5 (chdman of 2012 on; `chdman copy` converts older ones)");
  }
  if (length != kHeaderSize || *got < kHeaderSize) return Refused(file.Path(), "its header is cut short or damaged");
  Header header;
  for (std::size_t i = 0; i < 4; ++i) header.codecs[i] = static_cast<std::uint32_t>(BigEndian(&raw[16 + 4 * i], 4));
  header.logical_bytes = BigEndian(&raw[32], 8);
  header.map_offset = BigEndian(&raw[40], 8);
  header.meta_offset = BigEndian(&raw[48], 8);
  header.hunk_bytes = static_cast<std::uint32_t>(BigEndian(&raw[56], 4));
  header.unit_bytes = static_cast<std::uint32_t>(BigEndian(&raw[60], 4));
  std::copy(raw.begin() + 64, raw.begin() + 84, header.raw_sha1.begin());
  std::copy(raw.begin() + 104, raw.begin() + 124, header.parent_sha1.begin());
  if (std::any_of(header.parent_sha1.begin(), header.parent_sha1.end(), [](unsigned char b) { return b != 0; })) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string sha1;
    for (unsigned char b : header.parent_sha1) {
      sha1 += kHex[b >> 4];
      sha1 += kHex[b & 15];
    }
    return Refused(file.Path(), "it holds only the differences from a parent CHD image (SHA-1 " + sha1 +
                                    "), which the menu does not read; make a whole image of it with "
                                    "`chdman copy -i IMAGE -ip PARENT -o WHOLE`");
  }
  if (header.hunk_bytes == 0 || header.hunk_bytes > kMaxHunkBytes || header.unit_bytes == 0 ||
      header.hunk_bytes % header.unit_bytes != 0) {
    return Refused(file.Path(), "its hunk size (" + std::to_string(header.hunk_bytes) + " bytes in units of " +
                                    std::to_string(header.unit_bytes) + ") is damaged or too large");
  }
  header.hunk_count = header.logical_bytes / header.hunk_bytes + (header.logical_bytes % header.hunk_bytes ? 1 : 0);
  if (header.hunk_count > kMaxHunks) {
    return Refused(file.Path(), "it claims " + std::to_string(header.logical_bytes) + " bytes, more than a disc holds");
  }
  const std::uint64_t size = file.Size();
  if (header.map_offset < kHeaderSize || header.map_offset >= size) {
    return Refused(file.Path(), "its map lies outside the file (the file may be cut short)");
  }
  return header;
}

Result<std::vector<MapEntry>> ReadMap(DiscBytes& file, const Header& header) {
  return header.codecs[0] == 0 ? ReadPlainMap(file, header) : ReadCompressedMap(file, header);
}

}  // namespace qob::chd
