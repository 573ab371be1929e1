#include "disc/chd_image.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "disc/raw_sectors.h"

namespace qob {
namespace {

constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t kSectorBytes = 2352;
constexpr std::uint32_t kSubcodeBytes = 96;
// Far above what chdman writes (a CD's hunk is 8 frames, 19,584 bytes), low enough that a crafted header cannot make
// the hunk cache or the map take much memory.
constexpr std::uint32_t kMaxHunkBytes = 1 << 20;
constexpr std::uint64_t kMaxHunks = 1 << 20;
constexpr std::size_t kCachedHunks = 8;
constexpr int kMaxMetadataEntries = 4096;
constexpr std::uint32_t kMaxMetadataText = 4096;

constexpr std::uint32_t MakeTag(std::string_view four) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(four[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(four[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(four[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(four[3]));
}

constexpr std::uint32_t kCodecZlib = MakeTag("zlib");
constexpr std::uint32_t kCodecLzma = MakeTag("lzma");
constexpr std::uint32_t kCodecCdZlib = MakeTag("cdzl");
constexpr std::uint32_t kCodecCdLzma = MakeTag("cdlz");
constexpr std::uint32_t kCodecCdFlac = MakeTag("cdfl");

constexpr std::uint32_t kTrackText = MakeTag("CHT2");
constexpr std::uint32_t kOldTrackText = MakeTag("CHTR");
constexpr std::uint32_t kBinaryTracks = MakeTag("CHCD");
constexpr std::uint32_t kGdromTracks = MakeTag("CHGD");
constexpr std::uint32_t kGdromTrackText = MakeTag("CHGT");
constexpr std::uint32_t kDvd = MakeTag("DVD ");

constexpr std::array<unsigned char, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

std::uint64_t BigEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::string TagText(std::uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// CRC-16/CCITT (polynomial 0x1021, starting from 0xFFFF, bits not reflected): the check value of the map and of each
// hunk. Every hunk read is checked, so it goes eight bytes a step: table k holds what a byte followed by k zero bytes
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

// How a hunk is stored, as the map gives it (after its shorthand forms are expanded).
enum HunkKind : std::uint8_t {
  kCodec0 = 0,  // compressed with the header's first codec; 1 to 3 the others
  kUncompressed = 4,
  kSelf = 5,    // a copy of an earlier hunk of the same image
  kParent = 6,  // taken from the parent image
  // Shorthand of the compressed map only.
  kRepeatSmall = 7,
  kRepeatLarge = 8,
  kSelfSame = 9,
  kSelfNext = 10,
  kParentSameHunk = 11,
  kParentSame = 12,
  kParentNext = 13,
};

struct MapEntry {
  std::uint64_t offset = 0;  // in the file; of a kSelf hunk, the hunk it copies
  std::uint32_t length = 0;
  std::uint16_t crc = 0;
  std::uint8_t kind = kUncompressed;
  bool zero = false;  // an uncompressed map's empty entry: a hunk of zeros
};

struct Header {
  std::uint32_t codecs[4] = {0, 0, 0, 0};
  std::uint64_t logical_bytes = 0;
  std::uint64_t map_offset = 0;
  std::uint64_t meta_offset = 0;
  std::uint32_t hunk_bytes = 0;
  std::uint32_t unit_bytes = 0;
  std::uint64_t hunk_count = 0;
  std::array<unsigned char, 20> parent_sha1{};
};

// Bits read from the most significant bit of each byte on; reading past the end gives zeros and marks the reader.
class BitReader {
 public:
  explicit BitReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
  std::uint32_t Peek(int count) const {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint64_t bit = position_ + static_cast<std::uint64_t>(i);
      const std::uint64_t byte = bit / 8;
      const std::uint32_t b =
          byte < bytes_.size() ? (static_cast<std::uint32_t>(bytes_[byte]) >> (7 - bit % 8)) & 1u : 0u;
      value = (value << 1) | b;
    }
    return value;
  }
  void Skip(int count) {
    position_ += static_cast<std::uint64_t>(count);
    if (position_ > bytes_.size() * 8) overflow_ = true;
  }
  std::uint64_t Read(int count) {
    // Fields up to 48 bits wide (an offset); two peeks of at most 32.
    std::uint64_t value = 0;
    while (count > 0) {
      const int now = std::min(count, 24);
      value = (value << now) | Peek(now);
      Skip(now);
      count -= now;
    }
    return value;
  }
  bool overflow() const { return overflow_; }

 private:
  std::span<const unsigned char> bytes_;
  std::uint64_t position_ = 0;
  bool overflow_ = false;
};

// The canonical Huffman code of the map's hunk kinds: 16 symbols, codes of at most 8 bits. The code lengths come
// first, 4 bits each with a run-length escape; codes are then given out from the longest length down, each length
// starting where the longer ones left off, halved.
class KindDecoder {
 public:
  std::optional<std::string> ReadTree(BitReader& bits) {
    std::array<std::size_t, kSymbols> lengths{};
    std::size_t symbol = 0;
    while (symbol < kSymbols) {
      std::size_t length = static_cast<std::size_t>(bits.Read(4));
      if (length != 1) {
        lengths[symbol++] = length;
        continue;
      }
      length = static_cast<std::size_t>(bits.Read(4));
      if (length == 1) {
        lengths[symbol++] = 1;
        continue;
      }
      const std::size_t repeat = static_cast<std::size_t>(bits.Read(4)) + 3;
      if (symbol + repeat > kSymbols) return "the map's code table is damaged";
      for (std::size_t i = 0; i < repeat; ++i) lengths[symbol++] = length;
    }
    if (bits.overflow()) return "the map is cut short";
    std::array<std::uint32_t, 33> start{};
    for (std::size_t length : lengths) {
      if (length > kMaxBits) return "the map's code table is damaged";
      ++start[length];
    }
    std::uint32_t next = 0;
    for (std::size_t length = 32; length > 0; --length) {
      const std::uint32_t total = next + start[length];
      if (length != 1 && (total & 1) != 0) return "the map's code table is damaged";
      start[length] = next;
      next = total >> 1;
    }
    table_.fill(Entry{});
    for (std::size_t s = 0; s < kSymbols; ++s) {
      const std::size_t length = lengths[s];
      if (length == 0) continue;
      const std::uint32_t code = start[length]++;
      if (code >= (1u << length)) return "the map's code table is damaged";
      const std::uint32_t first = code << (kMaxBits - length);
      const std::uint32_t count = 1u << (kMaxBits - length);
      for (std::uint32_t i = 0; i < count; ++i) {
        table_[first + i] = Entry{static_cast<std::uint8_t>(s), static_cast<int>(length)};
      }
    }
    return std::nullopt;
  }

  // The next symbol, or nothing for a code the table does not hold.
  std::optional<std::uint8_t> Decode(BitReader& bits) const {
    const Entry entry = table_[bits.Peek(static_cast<int>(kMaxBits))];
    if (entry.length == 0) return std::nullopt;
    bits.Skip(entry.length);
    return entry.symbol;
  }

 private:
  static constexpr std::size_t kSymbols = 16;
  static constexpr std::size_t kMaxBits = 8;
  struct Entry {
    std::uint8_t symbol = 0;
    int length = 0;
  };
  std::array<Entry, 1 << kMaxBits> table_{};
};

Error Refused(const std::filesystem::path& path, std::string reason) {
  return Error{"cannot open the CHD image", path, std::move(reason)};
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

Result<std::vector<MapEntry>> ReadCompressedMap(DiscBytes& file, const Header& header) {
  std::array<unsigned char, 16> head{};
  if (auto failure =
          ReadExactly(file, header.map_offset, std::span<char>(reinterpret_cast<char*>(head.data()), head.size()))) {
    return Refused(file.Path(), "its map is cut short");
  }
  const std::uint64_t map_bytes = BigEndian(&head[0], 4);
  const std::uint64_t first_offset = BigEndian(&head[4], 6);
  const std::uint16_t map_crc = static_cast<std::uint16_t>(BigEndian(&head[10], 2));
  const int length_bits = head[12];
  const int self_bits = head[13];
  const int parent_bits = head[14];
  if (length_bits > 32 || self_bits > 32 || parent_bits > 48) return Refused(file.Path(), "its map is damaged");
  if (header.map_offset + 16 + map_bytes > file.Size()) return Refused(file.Path(), "its map is cut short");
  std::vector<unsigned char> raw(static_cast<std::size_t>(map_bytes));
  if (auto failure =
          ReadExactly(file, header.map_offset + 16, std::span<char>(reinterpret_cast<char*>(raw.data()), raw.size()))) {
    return *failure;
  }
  BitReader bits(raw);
  KindDecoder decoder;
  if (auto damaged = decoder.ReadTree(bits)) return Refused(file.Path(), *damaged);

  const std::size_t count = static_cast<std::size_t>(header.hunk_count);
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
    if (!symbol || bits.overflow()) return Refused(file.Path(), "its map is damaged");
    if (*symbol == kRepeatSmall || *symbol == kRepeatLarge) {
      std::optional<std::uint8_t> high = decoder.Decode(bits);
      if (!high) return Refused(file.Path(), "its map is damaged");
      if (*symbol == kRepeatSmall) {
        repeat = 2 + *high;
      } else {
        std::optional<std::uint8_t> low = decoder.Decode(bits);
        if (!low) return Refused(file.Path(), "its map is damaged");
        repeat = 2 + 16 + (static_cast<std::uint64_t>(*high) << 4) + *low;
      }
      kinds[hunk] = last;
    } else {
      kinds[hunk] = last = *symbol;
    }
  }

  // The map's check value covers each hunk as 12 bytes: kind, length (24 bits), offset (48), check value (16).
  std::vector<unsigned char> check(count * 12);
  std::vector<MapEntry> map(count);
  std::uint64_t offset = first_offset;
  std::uint64_t last_self = 0;
  std::uint64_t last_parent = 0;
  const std::uint64_t units_per_hunk = header.hunk_bytes / header.unit_bytes;
  for (std::size_t hunk = 0; hunk < count; ++hunk) {
    MapEntry& entry = map[hunk];
    std::uint8_t kind = kinds[hunk];
    switch (kind) {
      case kCodec0:
      case kCodec0 + 1:
      case kCodec0 + 2:
      case kCodec0 + 3:
        entry.offset = offset;
        entry.length = static_cast<std::uint32_t>(bits.Read(length_bits));
        entry.crc = static_cast<std::uint16_t>(bits.Read(16));
        offset += entry.length;
        break;
      case kUncompressed:
        entry.offset = offset;
        entry.length = header.hunk_bytes;
        entry.crc = static_cast<std::uint16_t>(bits.Read(16));
        offset += entry.length;
        break;
      case kSelf:
        entry.offset = last_self = bits.Read(self_bits);
        break;
      case kSelfNext:
        ++last_self;
        [[fallthrough]];
      case kSelfSame:
        kind = kSelf;
        entry.offset = last_self;
        break;
      case kParent:
        entry.offset = last_parent = bits.Read(parent_bits);
        break;
      case kParentSameHunk:
        kind = kParent;
        entry.offset = last_parent = hunk * units_per_hunk;
        break;
      case kParentNext:
        last_parent += units_per_hunk;
        [[fallthrough]];
      case kParentSame:
        kind = kParent;
        entry.offset = last_parent;
        break;
      default:
        return Refused(file.Path(), "its map is damaged (hunk " + std::to_string(hunk) + " has an unknown kind)");
    }
    entry.kind = kind;
    unsigned char* row = &check[hunk * 12];
    row[0] = kind;
    for (int i = 0; i < 3; ++i) row[1 + i] = static_cast<unsigned char>(entry.length >> (16 - 8 * i));
    for (int i = 0; i < 6; ++i) row[4 + i] = static_cast<unsigned char>(entry.offset >> (40 - 8 * i));
    row[10] = static_cast<unsigned char>(entry.crc >> 8);
    row[11] = static_cast<unsigned char>(entry.crc);
  }
  if (bits.overflow() || Crc16(check) != map_crc) return Refused(file.Path(), "its map is damaged");
  return map;
}

// Decompressors kept between hunks: setting one up costs more than a small hunk's decoding.
struct Decoders {
  Decoders() = default;
  Decoders(const Decoders&) = delete;
  Decoders& operator=(const Decoders&) = delete;
  ~Decoders() {
    if (inflate_ready) inflateEnd(&inflater);
    lzma_end(&lzma);
  }
  z_stream inflater{};
  bool inflate_ready = false;
  lzma_stream lzma = LZMA_STREAM_INIT;
};

// A raw deflate stream that must fill out exactly.
std::optional<std::string> Inflate(Decoders& d, std::span<const unsigned char> in, std::span<unsigned char> out) {
  if (!d.inflate_ready) {
    if (inflateInit2(&d.inflater, -MAX_WBITS) != Z_OK) return "the deflate decoder could not start";
    d.inflate_ready = true;
  } else if (inflateReset(&d.inflater) != Z_OK) {
    return "the deflate decoder could not start";
  }
  d.inflater.next_in = const_cast<Bytef*>(in.data());
  d.inflater.avail_in = static_cast<uInt>(in.size());
  d.inflater.next_out = out.data();
  d.inflater.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&d.inflater, Z_FINISH);
  if ((status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) || d.inflater.avail_out != 0) {
    return "its deflate data is damaged";
  }
  return std::nullopt;
}

// A raw LZMA stream (no header, no end mark) with the settings chdman uses: lc 3, lp 0, pb 2; any dictionary as
// large as the output decodes it.
std::optional<std::string> Unlzma(Decoders& d, std::span<const unsigned char> in, std::span<unsigned char> out) {
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 0)) return "the LZMA decoder could not start";
  options.dict_size = std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<std::uint32_t>(out.size()));
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_decoder(&d.lzma, filters) != LZMA_OK) return "the LZMA decoder could not start";
  d.lzma.next_in = in.data();
  d.lzma.avail_in = in.size();
  d.lzma.next_out = out.data();
  d.lzma.avail_out = out.size();
  while (d.lzma.avail_out > 0) {
    const std::size_t before_in = d.lzma.avail_in;
    const std::size_t before_out = d.lzma.avail_out;
    const lzma_ret status = lzma_code(&d.lzma, LZMA_RUN);
    if (status != LZMA_OK) break;
    if (d.lzma.avail_in == before_in && d.lzma.avail_out == before_out) break;
  }
  if (d.lzma.avail_out != 0) return "its LZMA data is damaged";
  return std::nullopt;
}

// FLAC frames without the stream's own header (16-bit stereo at 44,100 Hz, as CD audio), written out as big-endian
// samples. consumed is set to the bytes the frames took, where the next part of the hunk begins.
struct FlacJob {
  std::array<unsigned char, 42> header{};
  std::span<const unsigned char> data;
  std::uint64_t position = 0;  // in header then data
  std::span<unsigned char> out;
  std::size_t written = 0;
  bool failed = false;

  std::uint64_t Total() const { return header.size() + data.size(); }
};

FLAC__StreamDecoderReadStatus FlacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], std::size_t* bytes,
                                       void* context) {
  auto& job = *static_cast<FlacJob*>(context);
  std::size_t done = 0;
  while (done < *bytes && job.position < job.Total()) {
    if (job.position < job.header.size()) {
      buffer[done++] = job.header[static_cast<std::size_t>(job.position++)];
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(job.position - job.header.size());
    const std::size_t piece = std::min(*bytes - done, job.data.size() - at);
    std::memcpy(buffer + done, job.data.data() + at, piece);
    done += piece;
    job.position += piece;
  }
  *bytes = done;
  return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus FlacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* context) {
  *offset = static_cast<FlacJob*>(context)->position;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__bool FlacEof(const FLAC__StreamDecoder*, void* context) {
  const auto& job = *static_cast<FlacJob*>(context);
  return job.position >= job.Total();
}

FLAC__StreamDecoderWriteStatus FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channels[], void* context) {
  auto& job = *static_cast<FlacJob*>(context);
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
    job.failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  for (std::uint32_t i = 0; i < frame->header.blocksize && job.written + 4 <= job.out.size(); ++i) {
    for (int c = 0; c < 2; ++c) {
      const auto sample = static_cast<std::uint16_t>(channels[c][i]);
      job.out[job.written++] = static_cast<unsigned char>(sample >> 8);
      job.out[job.written++] = static_cast<unsigned char>(sample);
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) {
  static_cast<FlacJob*>(context)->failed = true;
}

std::optional<std::string> Unflac(std::span<const unsigned char> in, std::span<unsigned char> out,
                                  std::size_t* consumed) {
  FlacJob job;
  job.data = in;
  job.out = out;
  // The stream header the frames lack: "fLaC", then one STREAMINFO block (the last) of 34 bytes giving the block
  // size chdman chose (a quarter of the hunk's bytes, halved until it is at most a sector's bytes), 44,100 Hz, two
  // channels, 16 bits.
  std::uint32_t block = static_cast<std::uint32_t>(out.size() / 4);
  while (block > kSectorBytes) block /= 2;
  const unsigned char head[] = {'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
  std::memcpy(job.header.data(), head, sizeof head);
  for (int i : {8, 10}) {
    job.header[static_cast<std::size_t>(i)] = static_cast<unsigned char>(block >> 8);
    job.header[static_cast<std::size_t>(i) + 1] = static_cast<unsigned char>(block);
  }
  const unsigned char format[] = {0x0A, 0xC4, 0x42, 0xF0};  // 44100 Hz (20 bits), 2 channels, 16 bits, length unknown
  std::memcpy(&job.header[18], format, sizeof format);

  struct Deleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
  };
  std::unique_ptr<FLAC__StreamDecoder, Deleter> decoder(FLAC__stream_decoder_new());
  if (!decoder) return "the FLAC decoder could not start";
  FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
  if (FLAC__stream_decoder_init_stream(decoder.get(), FlacRead, nullptr, FlacTell, nullptr, FlacEof, FlacWrite, nullptr,
                                       FlacError, &job) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return "the FLAC decoder could not start";
  }
  while (job.written < out.size() && !job.failed) {
    if (!FLAC__stream_decoder_process_single(decoder.get())) break;
    if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
  }
  if (job.failed || job.written < out.size()) return "its FLAC data is damaged";
  FLAC__uint64 position = 0;
  if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &position) || position < job.header.size() ||
      position > job.Total()) {
    return "its FLAC data is damaged";
  }
  *consumed = static_cast<std::size_t>(position - job.header.size());
  return std::nullopt;
}

// The CD codecs store a hunk's frames as two streams: the sectors' 2352 bytes one after another, then the subcode's
// 96. The LZMA and deflate ones begin with a bit per frame (set where the sector's sync pattern and error
// correction bytes were dropped because they can be computed again) and the length of the sectors' stream.
std::optional<std::string> DecodeCdHunk(Decoders& d, std::uint32_t codec, std::span<const unsigned char> in,
                                        std::span<unsigned char> out) {
  if (out.size() % kChdFrameSize != 0) return "its hunks do not hold whole CD frames";
  const std::size_t frames = out.size() / kChdFrameSize;
  std::vector<unsigned char> sectors(frames * kSectorBytes);
  std::vector<unsigned char> subcode(frames * kSubcodeBytes);
  std::size_t subcode_start = 0;
  std::span<const unsigned char> dropped;
  if (codec == kCodecCdFlac) {
    if (auto damaged = Unflac(in, sectors, &subcode_start)) return damaged;
  } else {
    const std::size_t flag_bytes = (frames + 7) / 8;
    const std::size_t length_bytes = out.size() < 65536 ? 2 : 3;
    if (in.size() < flag_bytes + length_bytes) return "it is cut short";
    dropped = in.first(flag_bytes);
    const std::size_t sectors_length =
        static_cast<std::size_t>(BigEndian(&in[flag_bytes], static_cast<int>(length_bytes)));
    const std::size_t start = flag_bytes + length_bytes;
    if (sectors_length > in.size() - start) return "it is cut short";
    const std::span<const unsigned char> packed = in.subspan(start, sectors_length);
    if (auto damaged = codec == kCodecCdLzma ? Unlzma(d, packed, sectors) : Inflate(d, packed, sectors)) return damaged;
    subcode_start = start + sectors_length;
  }
  if (auto damaged = Inflate(d, in.subspan(subcode_start), subcode)) return damaged;
  for (std::size_t f = 0; f < frames; ++f) {
    unsigned char* frame = out.data() + f * kChdFrameSize;
    std::memcpy(frame, &sectors[f * kSectorBytes], kSectorBytes);
    std::memcpy(frame + kSectorBytes, &subcode[f * kSubcodeBytes], kSubcodeBytes);
    // Only the sync pattern is put back: the error correction bytes stay zero, as nothing of the menu reads them
    // (a file system lies in the user data, which the codec keeps whole).
    if (!dropped.empty() && (dropped[f / 8] & (1u << (f % 8))) != 0) std::memcpy(frame, kSync.data(), kSync.size());
  }
  return std::nullopt;
}

bool KnownCodec(std::uint32_t codec) {
  return codec == kCodecZlib || codec == kCodecLzma || codec == kCodecCdZlib || codec == kCodecCdLzma ||
         codec == kCodecCdFlac;
}

// The image's logical bytes, decompressed a hunk at a time; a few hunks are kept, shared by all readers.
class ChdFrames final : public DiscBytes {
 public:
  ChdFrames(std::shared_ptr<DiscBytes> file, Header header, std::vector<MapEntry> map)
      : file_(std::move(file)), header_(header), map_(std::move(map)) {}

  std::uint64_t Size() const override { return header_.logical_bytes; }
  const std::filesystem::path& Path() const override { return file_->Path(); }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset >= Size()) return std::size_t{0};
    const std::size_t total = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), Size() - offset));
    std::size_t done = 0;
    while (done < total) {
      const std::uint64_t position = offset + done;
      const std::uint64_t hunk = position / header_.hunk_bytes;
      const std::size_t within = static_cast<std::size_t>(position % header_.hunk_bytes);
      const std::size_t piece = std::min<std::size_t>(header_.hunk_bytes - within, total - done);
      if (auto failure = CopyFromHunk(hunk, within, buffer.subspan(done, piece))) return *failure;
      done += piece;
    }
    return total;
  }

 private:
  struct Slot {
    std::uint64_t hunk = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t used = 0;
    std::vector<unsigned char> bytes;
  };

  std::optional<Error> CopyFromHunk(std::uint64_t hunk, std::size_t within, std::span<char> out) {
    // A copy of an earlier hunk is read as that hunk; chdman only ever points back, which also rules out loops.
    while (map_[hunk].kind == kSelf) {
      if (map_[hunk].offset >= hunk) return Damaged(hunk, "it copies a hunk that does not come before it");
      hunk = map_[hunk].offset;
    }
    {
      std::lock_guard lock(cache_mutex_);
      for (Slot& slot : cache_) {
        if (slot.hunk == hunk) {
          slot.used = ++clock_;
          std::memcpy(out.data(), slot.bytes.data() + within, out.size());
          return std::nullopt;
        }
      }
    }
    // Decoded without the lock, so that two readers decode two hunks at once.
    std::vector<unsigned char> fresh(header_.hunk_bytes);
    if (auto failure = Decode(hunk, fresh)) return failure;
    std::memcpy(out.data(), fresh.data() + within, out.size());
    std::lock_guard lock(cache_mutex_);
    Slot* oldest = &cache_[0];
    for (Slot& slot : cache_) {
      if (slot.hunk == hunk) return std::nullopt;  // another reader was quicker
      if (slot.used < oldest->used) oldest = &slot;
    }
    oldest->hunk = hunk;
    oldest->used = ++clock_;
    oldest->bytes.swap(fresh);
    return std::nullopt;
  }

  Error Damaged(std::uint64_t hunk, const std::string& reason) const {
    return Error{"cannot read", Path(), "hunk " + std::to_string(hunk) + " of the CHD image is damaged: " + reason};
  }

  std::optional<Error> Decode(std::uint64_t hunk, std::span<unsigned char> out) {
    const MapEntry& entry = map_[hunk];
    if (entry.kind == kParent) {
      return Error{"cannot read", Path(), "hunk " + std::to_string(hunk) + " lies in a parent CHD image"};
    }
    if (entry.zero) {
      std::fill(out.begin(), out.end(), 0);
      return std::nullopt;
    }
    std::vector<unsigned char> packed(entry.length);
    if (auto failure =
            ReadExactly(*file_, entry.offset, std::span<char>(reinterpret_cast<char*>(packed.data()), packed.size()))) {
      return failure;
    }
    if (entry.kind == kUncompressed) {
      std::memcpy(out.data(), packed.data(), out.size());
    } else {
      std::unique_ptr<Decoders> decoders = TakeDecoders();
      const std::uint32_t codec = header_.codecs[entry.kind];
      std::optional<std::string> damaged;
      if (codec == kCodecZlib) {
        damaged = Inflate(*decoders, packed, out);
      } else if (codec == kCodecLzma) {
        damaged = Unlzma(*decoders, packed, out);
      } else {
        damaged = DecodeCdHunk(*decoders, codec, packed, out);
      }
      GiveBack(std::move(decoders));
      if (damaged) return Damaged(hunk, *damaged);
    }
    // The plain map of an uncompressed image keeps no check values.
    if (header_.codecs[0] != 0 && Crc16(out) != entry.crc) return Damaged(hunk, "its check value does not match");
    return std::nullopt;
  }

  std::unique_ptr<Decoders> TakeDecoders() {
    std::lock_guard lock(pool_mutex_);
    if (pool_.empty()) return std::make_unique<Decoders>();
    std::unique_ptr<Decoders> taken = std::move(pool_.back());
    pool_.pop_back();
    return taken;
  }
  void GiveBack(std::unique_ptr<Decoders> decoders) {
    std::lock_guard lock(pool_mutex_);
    if (pool_.size() < 4) pool_.push_back(std::move(decoders));
  }

  std::shared_ptr<DiscBytes> file_;
  Header header_;
  std::vector<MapEntry> map_;
  std::mutex cache_mutex_;
  std::array<Slot, kCachedHunks> cache_;
  std::uint64_t clock_ = 0;
  std::mutex pool_mutex_;
  std::vector<std::unique_ptr<Decoders>> pool_;
};

// "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:342 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"
std::optional<ChdTrack> ParseTrackText(std::string_view text) {
  ChdTrack track;
  bool has_number = false;
  bool has_frames = false;
  const auto number = [](std::string_view value) -> std::optional<std::uint32_t> {
    if (value.empty() || value.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = word.substr(0, colon);
    const std::string_view value = word.substr(colon + 1);
    if (key == "TRACK") {
      const auto n = number(value);
      if (!n) return std::nullopt;
      track.number = static_cast<int>(*n);
      has_number = true;
    } else if (key == "TYPE") {
      track.type = std::string(value);
    } else if (key == "FRAMES") {
      const auto n = number(value);
      if (!n) return std::nullopt;
      track.frames = *n;
      has_frames = true;
    } else if (key == "PREGAP") {
      const auto n = number(value);
      if (!n) return std::nullopt;
      track.pregap = *n;
    } else if (key == "PGTYPE") {
      // A pregap type beginning with V: its frames are in the image.
      track.pregap_in_image = !value.empty() && value[0] == 'V';
    }
  }
  if (!has_number || !has_frames || track.type.empty()) return std::nullopt;
  return track;
}

struct TrackList {
  std::vector<ChdTrack> tracks;
  bool dvd = false;
};

Result<TrackList> ReadTracks(DiscBytes& file, const Header& header) {
  TrackList list;
  std::uint64_t offset = header.meta_offset;
  for (int entries = 0; offset != 0; ++entries) {
    if (entries >= kMaxMetadataEntries) return Refused(file.Path(), "its metadata is damaged (the list loops)");
    std::array<unsigned char, 16> raw{};
    if (ReadExactly(file, offset, std::span<char>(reinterpret_cast<char*>(raw.data()), raw.size()))) {
      return Refused(file.Path(), "its metadata is cut short");
    }
    const std::uint32_t tag = static_cast<std::uint32_t>(BigEndian(&raw[0], 4));
    const std::uint32_t length = static_cast<std::uint32_t>(BigEndian(&raw[5], 3));
    const std::uint64_t next = BigEndian(&raw[8], 8);
    if (tag == kTrackText || tag == kOldTrackText) {
      if (length > kMaxMetadataText) return Refused(file.Path(), "its track list is damaged");
      std::string text(length, '\0');
      if (ReadExactly(file, offset + 16, text)) return Refused(file.Path(), "its metadata is cut short");
      text.resize(std::strlen(text.c_str()));
      std::optional<ChdTrack> track = ParseTrackText(text);
      if (!track) return Refused(file.Path(), "its track list is damaged (\"" + text + "\")");
      if (list.tracks.size() >= 99) return Refused(file.Path(), "its track list is damaged (more than 99 tracks)");
      list.tracks.push_back(std::move(*track));
    } else if (tag == kBinaryTracks) {
      return Refused(file.Path(),
                     "its track list is in the binary form of early CHD images, which the menu does not "
                     "read (`chdman copy` writes it anew)");
    } else if (tag == kGdromTracks || tag == kGdromTrackText) {
      return Refused(file.Path(), "it is a GD-ROM image, which the menu does not read");
    } else if (tag == kDvd) {
      list.dvd = true;
    }
    offset = next;
  }
  // chdman pads each track to a whole number of 4 frames.
  std::uint64_t frame = 0;
  for (ChdTrack& track : list.tracks) {
    track.first_frame = frame;
    frame += (static_cast<std::uint64_t>(track.frames) + 3) / 4 * 4;
  }
  return list;
}

// The sector layout of a track type: where the 2048 bytes of user data lie in each frame.
std::optional<SectorLayout> LayoutOfTrackType(const std::string& type) {
  std::optional<SectorLayout> layout;
  if (type == "MODE1" || type == "MODE1/2048") layout = LayoutOfTrackMode("MODE1/2048");
  if (type == "MODE1_RAW" || type == "MODE1/2352") layout = LayoutOfTrackMode("MODE1/2352");
  if (type == "MODE2_RAW" || type == "MODE2/2352") layout = LayoutOfTrackMode("MODE2/2352");
  if (type == "MODE2_FORM1" || type == "MODE2/2048") layout = SectorLayout{kUserDataSize, 0};
  if (type == "MODE2" || type == "MODE2/2336" || type == "MODE2_FORM_MIX") layout = SectorLayout{2336, 8};
  if (layout) layout->sector_size = kChdFrameSize;
  return layout;
}

}  // namespace

bool StartsWithChdTag(std::span<const char> head) {
  return head.size() >= 8 && std::memcmp(head.data(), "MComprHD", 8) == 0;
}

Result<ChdImage> OpenChd(std::shared_ptr<DiscBytes> file) {
  Result<Header> header = ReadHeader(*file);
  if (!header) return header.error();
  Result<std::vector<MapEntry>> map =
      header->codecs[0] == 0 ? ReadPlainMap(*file, *header) : ReadCompressedMap(*file, *header);
  if (!map) return map.error();
  // Every hunk is checked against the file once, here, so that an image cut short or one made with a codec the
  // menu lacks is refused at once with its reason rather than at some later read.
  std::uint64_t end = 0;
  for (std::size_t hunk = 0; hunk < map->size(); ++hunk) {
    const MapEntry& entry = (*map)[hunk];
    if (entry.kind == kParent) {
      return Refused(file->Path(), "hunk " + std::to_string(hunk) +
                                       " lies in a parent CHD image, which it does not "
                                       "name; the menu reads whole images only");
    }
    if (entry.kind < kUncompressed && !KnownCodec(header->codecs[entry.kind])) {
      return Refused(file->Path(), "it is compressed with \"" + TagText(header->codecs[entry.kind]) +
                                       "\", which the menu cannot undo (it reads cdlz, cdzl, cdfl, lzma and zlib)");
    }
    if (entry.kind == kSelf && entry.offset >= hunk) {
      return Refused(file->Path(), "its map is damaged (hunk " + std::to_string(hunk) + " copies a later one)");
    }
    if (entry.kind <= kUncompressed && !entry.zero) {
      if (entry.length > kMaxHunkBytes * 2) return Refused(file->Path(), "its map is damaged");
      end = std::max(end, entry.offset + entry.length);
    }
  }
  if (end > file->Size()) {
    return Refused(file->Path(), "the image is cut short: its hunks reach byte " + std::to_string(end) +
                                     ", the file holds " + std::to_string(file->Size()));
  }
  Result<TrackList> tracks = ReadTracks(*file, *header);
  if (!tracks) return tracks.error();
  ChdImage image;
  image.tracks = std::move(tracks->tracks);
  image.frames = std::make_shared<ChdFrames>(file, *header, std::move(*map));
  if (image.tracks.empty() && !tracks->dvd) {
    return Refused(file->Path(), "it lists no CD tracks (it is not an image of a CD)");
  }
  if (tracks->dvd && image.tracks.empty()) {
    // A DVD's image holds its 2048-byte sectors as they are: one track of user data.
    ChdTrack whole;
    whole.number = 1;
    whole.type = "DVD";
    image.tracks.push_back(whole);
  }
  return image;
}

Result<std::unique_ptr<DiscBytes>> OpenChdImage(std::shared_ptr<DiscBytes> file) {
  Result<ChdImage> image = OpenChd(file);
  if (!image) return image.error();
  if (image->tracks.front().type == "DVD")
    return std::unique_ptr<DiscBytes>(MakeSliceBytes(image->frames, 0, image->frames->Size()));
  const auto data =
      std::find_if(image->tracks.begin(), image->tracks.end(), [](const ChdTrack& t) { return t.type != "AUDIO"; });
  if (data == image->tracks.end()) return Refused(file->Path(), "it holds audio tracks only");
  const std::optional<SectorLayout> layout = LayoutOfTrackType(data->type);
  if (!layout) {
    return Refused(file->Path(), "track " + std::to_string(data->number) + " is " + data->type +
                                     ", which the menu cannot read (it reads MODE1, MODE1_RAW, MODE2_RAW and "
                                     "MODE2_FORM1 tracks)");
  }
  const std::uint64_t skip = data->pregap_in_image ? std::min(data->pregap, data->frames) : 0;
  const std::uint64_t first = data->first_frame + skip;
  const std::uint64_t count = data->frames - skip;
  const std::uint64_t frames_held = image->frames->Size() / kChdFrameSize;
  if (first + count > frames_held) {
    return Refused(file->Path(), "its track " + std::to_string(data->number) + " lies past the image's end");
  }
  std::shared_ptr<DiscBytes> track = MakeSliceBytes(image->frames, first * kChdFrameSize, count * kChdFrameSize);
  return MakeSectorBytes(std::move(track), 0, *layout);
}

}  // namespace qob
