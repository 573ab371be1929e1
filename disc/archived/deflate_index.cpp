#include "disc/archived/deflate_index.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "bytes/byte_order.h"

namespace qob {
namespace {

constexpr std::array<char, 8> kMagic = {'Q', 'O', 'B', 'Z', 'I', 'D', 'X', '1'};
constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint64_t kPointSize = 24;
constexpr std::uint64_t kTrailerSize = 12;  // count (8), CRC-32 (4)
constexpr std::size_t kInputChunk = 256 * 1024;
constexpr std::size_t kCursors = 4;

std::string Header(const DeflateIndexKey& key) {
  std::string header(kMagic.begin(), kMagic.end());
  for (std::uint64_t value : {key.archive_size, static_cast<std::uint64_t>(key.archive_time), key.archive_hash,
                              key.member_offset, key.compressed_size, key.size, kAccessSpan}) {
    PutLittleEndian(header, value, 8);
  }
  return header;
}

// Writes to a file descriptor, keeping the CRC-32 of all it wrote.
class IndexWriter {
 public:
  explicit IndexWriter(int fd) : fd_(fd) {}
  std::optional<Error> Write(const char* data, std::size_t size) {
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data), size);
    while (size > 0) {
      const ssize_t done = ::write(fd_, data, size);
      if (done < 0) {
        if (errno == EINTR) continue;
        return Error{"cannot write the index of a zipped image", {}, std::generic_category().message(errno)};
      }
      data += done;
      size -= static_cast<std::size_t>(done);
    }
    return std::nullopt;
  }
  std::optional<Error> Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  uLong crc() const { return crc_; }

 private:
  int fd_;
  uLong crc_ = crc32(0, nullptr, 0);
};

Error Damaged(const DiscBytes& source, std::string reason) {
  return Error{"cannot read the zipped image", source.Path(), std::move(reason)};
}

std::string InflateFailure(const z_stream& stream, int status) {
  if (status == Z_MEM_ERROR) return "out of memory";
  return std::string("its compressed data is damaged (") + (stream.msg != nullptr ? stream.msg : "inflate failed") +
         ")";
}

// Gives stream the next piece of compressed from read on, once it has used the last one.
std::optional<Error> Refill(z_stream& stream, DiscBytes& compressed, std::uint64_t& read, std::span<char> input) {
  if (stream.avail_in != 0 || read >= compressed.Size()) return std::nullopt;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), compressed.Size() - read));
  Result<std::size_t> got = compressed.ReadAt(read, input.first(want));
  if (!got) return got.error();
  if (*got == 0) return Damaged(compressed, "the zip file ends early");
  read += *got;
  stream.next_in = reinterpret_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(*got);
  return std::nullopt;
}

// The table of points after the windows, then the count of points and the CRC-32 of the whole file.
std::optional<Error> WritePointTable(IndexWriter& writer, const std::vector<AccessPoint>& points) {
  std::string table;
  for (const AccessPoint& point : points) {
    PutLittleEndian(table, point.out, 8);
    PutLittleEndian(table, point.in, 8);
    PutLittleEndian(table, point.bits, 8);
  }
  PutLittleEndian(table, points.size(), 8);
  if (auto failure = writer.Write(table)) return failure;
  std::string trailer;
  PutLittleEndian(trailer, writer.crc(), 4);
  return writer.Write(trailer);
}

}  // namespace

std::optional<Error> WriteDeflateIndex(DiscBytes& compressed, std::uint32_t crc, const DeflateIndexKey& key, int fd,
                                       const InflateProgress& progress) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return Damaged(compressed, "out of memory");
  struct End {
    z_stream* stream;
    ~End() { inflateEnd(stream); }
  } end{&stream};
  IndexWriter writer(fd);
  if (auto failure = writer.Write(Header(key))) return failure;

  auto window = std::make_unique<unsigned char[]>(kInflateWindow);
  std::memset(window.get(), 0, kInflateWindow);
  auto input = std::make_unique_for_overwrite<char[]>(kInputChunk);
  auto saved = std::make_unique_for_overwrite<char[]>(kInflateWindow);
  std::vector<AccessPoint> points;
  std::uint64_t read = 0;
  std::uint64_t out = 0;
  std::uint64_t last = 0;
  uLong sum = crc32(0, nullptr, 0);
  // The start of the stream is the first point: nothing before it, so its window is never used.
  std::memset(saved.get(), 0, kInflateWindow);
  if (auto failure = writer.Write(saved.get(), kInflateWindow)) return failure;
  points.push_back({});
  stream.avail_out = 0;
  int status = Z_OK;
  do {
    if (auto failure = Refill(stream, compressed, read, std::span<char>(input.get(), kInputChunk))) return failure;
    if (stream.avail_out == 0) {
      stream.next_out = window.get();
      stream.avail_out = kInflateWindow;
    }
    const uInt before = stream.avail_out;
    status = inflate(&stream, Z_BLOCK);
    const uInt produced = before - stream.avail_out;
    sum = crc32_z(sum, stream.next_out - produced, produced);
    out += produced;
    if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
    if (status == Z_BUF_ERROR && produced == 0 && stream.avail_in == 0) {
      return Damaged(compressed, "the image inside is cut short after " + std::to_string(out) + " of " +
                                     std::to_string(key.size) + " bytes");
    }
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return Damaged(compressed, InflateFailure(stream, status) + " near byte " + std::to_string(out));
    }
    if (out > key.size) return Damaged(compressed, "the image inside is longer than its archive says");
    // At the end of a block that is not the last one: a place inflate can start again from.
    if ((stream.data_type & 128) != 0 && (stream.data_type & 64) == 0 &&
        (points.empty() || out - last >= kAccessSpan)) {
      const std::size_t left = stream.avail_out;
      std::memcpy(saved.get(), window.get() + kInflateWindow - left, left);
      std::memcpy(saved.get() + left, window.get(), kInflateWindow - left);
      if (auto failure = writer.Write(saved.get(), kInflateWindow)) return failure;
      points.push_back({out, stream.total_in, static_cast<std::uint8_t>(stream.data_type & 7)});
      last = out;
      if (progress) progress(out, key.size);
    }
  } while (status != Z_STREAM_END);
  if (out != key.size) {
    return Damaged(compressed, "the image inside holds " + std::to_string(out) + " bytes, its archive says " +
                                   std::to_string(key.size));
  }
  if (sum != crc) return Damaged(compressed, "the image inside is damaged (its CRC-32 does not match)");
  if (auto failure = WritePointTable(writer, points)) return failure;
  if (progress) progress(key.size, key.size);
  return std::nullopt;
}

Result<DeflateIndex> ReadDeflateIndex(std::shared_ptr<DiscBytes> file, const DeflateIndexKey& key) {
  const auto bad = [&](const std::string& reason) { return Error{"cannot use the index", file->Path(), reason}; };
  const std::uint64_t size = file->Size();
  if (size < kHeaderSize + kTrailerSize) return bad("it is too short");
  std::array<char, kHeaderSize> header{};
  if (auto failure = ReadExactly(*file, 0, header)) return *failure;
  if (std::string_view(header.data(), header.size()) != Header(key)) return bad("it is of another archive");
  std::array<char, kTrailerSize> trailer{};
  if (auto failure = ReadExactly(*file, size - kTrailerSize, trailer)) return *failure;
  const std::uint64_t count = LittleEndian(trailer.data(), 8);
  if (count == 0 || count > (size - kHeaderSize - kTrailerSize) / (kInflateWindow + kPointSize) ||
      kHeaderSize + count * (kInflateWindow + kPointSize) + kTrailerSize != size) {
    return bad("its size does not match its count of points");
  }
  // Every byte is checked before any is trusted: a window changed by a single bit would inflate into wrong bytes
  // without inflate noticing.
  uLong sum = crc32(0, nullptr, 0);
  std::vector<char> chunk(std::size_t{1} << 20);
  for (std::uint64_t at = 0; at < size - 4;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - 4 - at));
    if (auto failure = ReadExactly(*file, at, std::span<char>(chunk.data(), want))) return *failure;
    sum = crc32_z(sum, reinterpret_cast<const Bytef*>(chunk.data()), want);
    at += want;
  }
  if (sum != LittleEndian(trailer.data() + 8, 4)) return bad("its checksum does not match");
  DeflateIndex index;
  index.key = key;
  index.windows = file;
  index.windows_offset = kHeaderSize;
  std::string table(static_cast<std::size_t>(count * kPointSize), '\0');
  if (auto failure = ReadExactly(*file, kHeaderSize + count * kInflateWindow, table)) return *failure;
  for (std::uint64_t i = 0; i < count; ++i) {
    const char* at = table.data() + i * kPointSize;
    AccessPoint point{LittleEndian(at, 8), LittleEndian(at + 8, 8),
                      static_cast<std::uint8_t>(LittleEndian(at + 16, 8))};
    const bool first = i == 0;
    if (LittleEndian(at + 16, 8) > 7 || point.in > key.compressed_size || (point.bits != 0 && point.in == 0) ||
        (first && (point.out != 0 || point.in != 0)) || (!first && point.out > key.size) ||
        (!first && (point.out <= index.points.back().out || point.in < index.points.back().in))) {
      return bad("its point " + std::to_string(i) + " is out of place");
    }
    index.points.push_back(point);
  }
  return index;
}

namespace {

// The inflated bytes of one member. Each read takes a cursor of its own (the thread rule of DiscBytes: readers on
// several threads inflate at once) and goes on from where that cursor stood, or from the access point before it.
class InflatedSource final : public DiscBytes {
 public:
  InflatedSource(std::shared_ptr<DiscBytes> compressed, DeflateIndex index, std::filesystem::path path)
      : compressed_(std::move(compressed)), index_(std::move(index)), path_(std::move(path)) {}
  ~InflatedSource() override {
    for (Cursor& cursor : cursors_) {
      if (cursor.started) inflateEnd(&cursor.stream);
    }
  }
  InflatedSource(const InflatedSource&) = delete;
  InflatedSource& operator=(const InflatedSource&) = delete;

  std::uint64_t Size() const override { return index_.key.size; }
  const std::filesystem::path& Path() const override { return path_; }

  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset >= Size() || buffer.empty()) return std::size_t{0};
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), Size() - offset));
    Cursor& cursor = Claim(offset);
    // Given back however the read ends; other readers inflate with other cursors meanwhile.
    struct Release {
      InflatedSource* source;
      Cursor* cursor;
      ~Release() {
        {
          std::lock_guard lock(source->mutex_);
          cursor->busy = false;
        }
        source->freed_.notify_one();
      }
    } release{this, &cursor};
    if (!cursor.live) {
      if (auto failure = Start(cursor, offset)) return *failure;
    }
    while (cursor.out < offset) {
      const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(kInflateWindow, offset - cursor.out));
      if (auto failure = Inflate(cursor, reinterpret_cast<unsigned char*>(cursor.scratch.get()), skip)) {
        return *failure;
      }
    }
    if (auto failure = Inflate(cursor, reinterpret_cast<unsigned char*>(buffer.data()), count)) return *failure;
    return count;
  }

 private:
  struct Cursor {
    z_stream stream{};
    bool started = false;  // stream was initialised
    bool live = false;     // stream stands at out, having read compressed bytes up to in
    bool busy = false;     // a reader is using it
    std::uint64_t out = 0;
    std::uint64_t in = 0;
    std::uint64_t used = 0;
    std::unique_ptr<char[]> input;
    std::unique_ptr<char[]> scratch;
  };

  // The point at or before offset.
  std::size_t PointBefore(std::uint64_t offset) const {
    const auto after =
        std::upper_bound(index_.points.begin(), index_.points.end(), offset,
                         [](std::uint64_t value, const AccessPoint& point) { return value < point.out; });
    return static_cast<std::size_t>(after - index_.points.begin()) - 1;
  }

  // A free cursor that can go on to offset more cheaply than a fresh start, else the free one used least recently,
  // stopped; marked busy. Waits while every cursor is busy.
  Cursor& Claim(std::uint64_t offset) {
    const std::uint64_t from = index_.points[PointBefore(offset)].out;
    std::unique_lock lock(mutex_);
    for (;;) {
      Cursor* best = nullptr;
      Cursor* oldest = nullptr;
      for (Cursor& cursor : cursors_) {
        if (cursor.busy) continue;
        if (cursor.live && cursor.out <= offset && cursor.out >= from && (best == nullptr || cursor.out > best->out)) {
          best = &cursor;
        }
        if (oldest == nullptr || cursor.used < oldest->used) oldest = &cursor;
      }
      if (best == nullptr && oldest != nullptr) {
        oldest->live = false;
        best = oldest;
      }
      if (best != nullptr) {
        best->busy = true;
        best->used = ++clock_;
        return *best;
      }
      freed_.wait(lock);
    }
  }

  std::optional<Error> Start(Cursor& cursor, std::uint64_t offset) {
    const AccessPoint& point = index_.points[PointBefore(offset)];
    if (!cursor.started) {
      if (inflateInit2(&cursor.stream, -15) != Z_OK) return Damaged(*compressed_, "out of memory");
      cursor.started = true;
      cursor.input = std::make_unique_for_overwrite<char[]>(kInputChunk);
      cursor.scratch = std::make_unique_for_overwrite<char[]>(kInflateWindow);
    } else if (inflateReset(&cursor.stream) != Z_OK) {
      return Damaged(*compressed_, "inflate cannot start again");
    }
    cursor.stream.avail_in = 0;
    if (point.bits != 0) {
      std::array<char, 1> byte{};
      if (auto failure = ReadExactly(*compressed_, point.in - 1, byte)) return failure;
      const int value = static_cast<unsigned char>(byte[0]) >> (8 - point.bits);
      if (inflatePrime(&cursor.stream, point.bits, value) != Z_OK) return Damaged(*compressed_, "inflate refused");
    }
    if (point.out != 0) {
      const std::size_t number = static_cast<std::size_t>(&point - index_.points.data());
      if (auto failure = ReadExactly(*index_.windows, index_.windows_offset + number * kInflateWindow,
                                     std::span<char>(cursor.scratch.get(), kInflateWindow))) {
        return failure;
      }
      if (inflateSetDictionary(&cursor.stream, reinterpret_cast<const Bytef*>(cursor.scratch.get()), kInflateWindow) !=
          Z_OK) {
        return Damaged(*compressed_, "inflate refused an access point's window");
      }
    }
    cursor.in = point.in;
    cursor.out = point.out;
    cursor.live = true;
    return std::nullopt;
  }

  // Inflates exactly size bytes into target, moving the cursor on; in pieces zlib's 32-bit counts can hold.
  std::optional<Error> Inflate(Cursor& cursor, unsigned char* target, std::size_t size) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (; size > kPiece; target += kPiece, size -= kPiece) {
      if (auto failure = InflatePiece(cursor, target, kPiece)) return failure;
    }
    return InflatePiece(cursor, target, size);
  }

  std::optional<Error> InflatePiece(Cursor& cursor, unsigned char* target, std::size_t size) {
    z_stream& stream = cursor.stream;
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(size);
    while (stream.avail_out > 0) {
      const std::uint64_t left = compressed_->Size() - std::min(cursor.in, compressed_->Size());
      if (stream.avail_in == 0 && left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kInputChunk, left));
        Result<std::size_t> got = compressed_->ReadAt(cursor.in, std::span<char>(cursor.input.get(), want));
        if (!got) return Stop(cursor, got.error());
        if (*got == 0) return Stop(cursor, Damaged(*compressed_, "the zip file ends early"));
        cursor.in += *got;
        stream.next_in = reinterpret_cast<Bytef*>(cursor.input.get());
        stream.avail_in = static_cast<uInt>(*got);
      }
      const uInt before = stream.avail_out;
      int status = inflate(&stream, Z_NO_FLUSH);
      cursor.out += before - stream.avail_out;
      if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
      if (status == Z_STREAM_END && stream.avail_out > 0) {
        return Stop(cursor, Damaged(*compressed_, "the image inside ends before its archive says"));
      }
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return Stop(cursor, Damaged(*compressed_, InflateFailure(stream, status)));
      }
      if (status == Z_BUF_ERROR && before == stream.avail_out) {
        return Stop(cursor, Damaged(*compressed_, "the image inside is cut short"));
      }
    }
    return std::nullopt;
  }

  static std::optional<Error> Stop(Cursor& cursor, Error error) {
    cursor.live = false;
    return error;
  }

  std::shared_ptr<DiscBytes> compressed_;
  DeflateIndex index_;
  std::filesystem::path path_;
  std::mutex mutex_;  // guards the cursors' busy and used marks and clock_
  std::condition_variable freed_;
  std::array<Cursor, kCursors> cursors_;
  std::uint64_t clock_ = 0;
};

}  // namespace

std::unique_ptr<DiscBytes> MakeInflatedBytes(std::shared_ptr<DiscBytes> compressed, DeflateIndex index,
                                             std::filesystem::path path) {
  return std::make_unique<InflatedSource>(std::move(compressed), std::move(index), std::move(path));
}

}  // namespace qob
