// Fuzzes what a zipped image is read through: the index file kept in the cache, the file tree kept beside it, and
// the zip directory. An index
// is never trusted for its checksum alone, so the harness also writes the fuzzer's points and windows into a file
// whose checksum and size are right, to reach the checks of the table and the reads through whatever points pass
// them. Nothing may crash or hang; a read either gives bytes or an error.
//
// The first byte chooses: 0 an index whose points and windows come from the input, 1 the input as the whole index
// file, 2 the input as a zip file, 3 the input as a kept file tree (which, when taken, must encode back to itself).
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bytes/zip_directory.h"
#include "disc/archived/deflate_index.h"
#include "disc/image/iso_index.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A member of two access spans and a bit, deflated once: what every fuzzed index claims to index.
struct Member {
  std::string data;
  std::string compressed;
  qob::DeflateIndexKey key;
};

const Member& TheMember() {
  static const Member member = [] {
    Member made;
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < 2 * qob::kAccessSpan + 1000; ++i) {
      state = state * 1103515245u + 12345u;
      made.data.push_back(static_cast<char>((state >> 16) % 7 == 0 ? state >> 24 : 'a' + (i / 64) % 26));
    }
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    made.compressed.resize(deflateBound(&stream, made.data.size()));
    stream.next_in = reinterpret_cast<Bytef*>(made.data.data());
    stream.avail_in = static_cast<uInt>(made.data.size());
    stream.next_out = reinterpret_cast<Bytef*>(made.compressed.data());
    stream.avail_out = static_cast<uInt>(made.compressed.size());
    deflate(&stream, Z_FINISH);
    made.compressed.resize(stream.total_out);
    deflateEnd(&stream);
    made.key = {made.compressed.size() + 90, 1, 2, 30, made.compressed.size(), made.data.size()};
    return made;
  }();
  return member;
}

void Put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string Header(const qob::DeflateIndexKey& key) {
  std::string header = "QOBZIDX1";
  for (std::uint64_t value : {key.archive_size, static_cast<std::uint64_t>(key.archive_time), key.archive_hash,
                              key.member_offset, key.compressed_size, key.size, qob::kAccessSpan}) {
    Put(header, value, 8);
  }
  return header;
}

std::uint64_t ThreeBytes(const std::string& bytes, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 3; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Points from the input, 17 bytes each (output offset, input offset, bits), up to 6; the rest fills the windows.
std::string IndexFromInput(std::string_view rest, const qob::DeflateIndexKey& key) {
  if (rest.empty()) return {};
  const std::size_t count = 1 + static_cast<unsigned char>(rest[0]) % 6;
  rest.remove_prefix(1);
  std::string table;
  for (std::size_t i = 0; i < count; ++i) {
    std::string point(17, '\0');
    const std::size_t take = std::min<std::size_t>(17, rest.size());
    point.replace(0, take, rest.substr(0, take));
    rest.remove_prefix(take);
    // Offsets near the member's sizes, so that some points pass the table's checks.
    const std::uint64_t out = ThreeBytes(point, 0) % (key.size + 1);
    const std::uint64_t in = ThreeBytes(point, 8) % (key.compressed_size + 1);
    Put(table, i == 0 ? 0 : out, 8);
    Put(table, i == 0 ? 0 : in, 8);
    Put(table, static_cast<unsigned char>(point[16]) % 9, 8);
  }
  std::string file = Header(key);
  for (std::size_t i = 0; i < count; ++i) {
    std::string window(qob::kInflateWindow, '\0');
    for (std::size_t j = 0; j < window.size() && !rest.empty(); ++j) window[j] = rest[j % rest.size()];
    file += window;
  }
  file += table;
  Put(file, count, 8);
  Put(file, crc32_z(0, reinterpret_cast<const Bytef*>(file.data()), file.size()), 4);
  return file;
}

void ReadThrough(const std::string& file) {
  const Member& member = TheMember();
  qob::Result<qob::DeflateIndex> index = qob::ReadDeflateIndex(qob::MakeMemoryBytes(file), member.key);
  if (!index) {
    Check(!index.error().Message().empty());
    return;
  }
  for (std::size_t i = 1; i < index->points.size(); ++i) Check(index->points[i].out > index->points[i - 1].out);
  std::unique_ptr<qob::DiscBytes> bytes =
      qob::MakeInflatedBytes(qob::MakeMemoryBytes(member.compressed), std::move(*index), "fuzz.zip");
  std::string buffer(3000, '\0');
  for (std::uint64_t offset : {std::uint64_t{0}, qob::kAccessSpan + 5, member.data.size() - 10, std::uint64_t{100}}) {
    qob::Result<std::size_t> got = bytes->ReadAt(offset, buffer);
    if (got) Check(*got <= buffer.size());
  }
}

void ReadZip(std::string_view rest) {
  std::shared_ptr<qob::DiscBytes> zip = qob::MakeMemoryBytes(std::string(rest));
  qob::Result<std::vector<qob::ZipEntryRecord>> members = qob::ReadZipCentralDirectory(*zip);
  if (!members) return;
  for (const qob::ZipEntryRecord& member : *members) {
    Check(member.local_header_offset < zip->Size());
    qob::Result<std::uint64_t> data = qob::ZipEntryDataOffset(*zip, member);
    if (data) Check(*data <= zip->Size() && member.compressed_size <= zip->Size() - *data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      ReadThrough(IndexFromInput(rest, TheMember().key));
      break;
    case 1:
      ReadThrough(std::string(rest));
      break;
    case 2:
      ReadZip(rest);
      break;
    default:
      if (std::optional<qob::IsoIndex> tree = qob::DecodeIsoIndex(rest)) Check(qob::EncodeIsoIndex(*tree) == rest);
      break;
  }
  return 0;
}
