#include "catalog/title_store.h"
#include "bytes/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qob {
namespace {

// Line breaks in bytes: every LF, and every CR not followed by an LF. The CR that ends the buffer counts even
// when the buffer is one half of a larger one: halves are always cut right after an LF.
std::size_t CountLineBreaks(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t breaks = 0;
  std::size_t i = 0;
  // Branch-free and in blocks, so the compiler can vectorise it; the block's last CR looks one byte ahead.
  constexpr std::size_t kBlock = 64;
  for (; i + kBlock < size; i += kBlock) {
    // A byte counter per block: at most 64 breaks, and byte lanes are what the vector units count in.
    unsigned char block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) {
      const unsigned char c = data[i + j];
      const unsigned char next = data[i + j + 1];
      block += static_cast<unsigned char>((c == '\n') | ((c == '\r') & (next != '\n')));
    }
    breaks += block;
  }
  for (; i < size; ++i) {
    breaks += static_cast<std::size_t>(data[i] == '\n') +
              static_cast<std::size_t>(data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
  }
  return breaks;
}

// Below this size one thread does all the work: starting a second one would cost more than it saves.
constexpr std::size_t kParallelBytes = std::size_t{4} << 20;

// Runs both functions, on two threads when the system gives one, else one after the other.
template <typename First, typename Second>
void RunBoth(First&& first, Second&& second) {
  std::thread helper;
  try {
    helper = std::thread(std::forward<Second>(second));
  } catch (const std::system_error&) {
    first();
    second();
    return;
  }
  first();
  helper.join();
}

// Where the second half of a buffer begins: just after the first LF at or after its middle, so that both
// halves hold whole lines only (an LF always ends a line). size when there is no such LF.
std::size_t HalfwayLineStart(std::string_view bytes) {
  const std::size_t middle = bytes.size() / 2;
  auto* lf = static_cast<const char*>(std::memchr(bytes.data() + middle, '\n', bytes.size() - middle));
  return lf == nullptr ? bytes.size() : static_cast<std::size_t>(lf - bytes.data()) + 1;
}

}  // namespace

std::string SizeKb::Text() const {
  if (value == kMissing) return std::string(kMissingField);
  if (value == kNotAvailable) return "n/d";
  std::string text = " ";
  text += std::to_string(value);
  return text;
}

std::size_t CountCatalogLines(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const bool last_line_open = bytes.back() != '\n' && bytes.back() != '\r';
  return CountLineBreaks(bytes) + (last_line_open ? 1 : 0);
}

void TitleStore::Clear() {
  records_.reset();
  record_count_ = record_capacity_ = 0;
  long_lines_.clear();
  long_lines_.shrink_to_fit();
  bytes_.reset();
  size_ = capacity_ = 0;
}

TitleStore::Record TitleStore::MakeRecord(std::uint64_t line_offset, std::size_t line_length,
                                          const CatalogLineFields& fields) {
  Record record;
  record.line_offset = line_offset;
  for (int f = 0; f < kFieldCount; ++f) {
    const FieldSpan& span = fields.spans[static_cast<std::size_t>(f)];
    // Every offset and length of a short line is at most its length, below both markers.
    const bool absent = span.offset == FieldSpan::kAbsent;
    std::uint16_t offset = absent ? kAbsentField : static_cast<std::uint16_t>(span.offset);
    if (line_length >= kLongLineLength) offset = kLongLine;
    record.offset[static_cast<std::size_t>(f)] = offset;
    record.length[static_cast<std::size_t>(f)] = absent ? 0 : static_cast<std::uint16_t>(span.length);
  }
  return record;
}

void TitleStore::Reserve(std::size_t count) {
  if (count <= record_capacity_) return;
  auto grown = std::make_unique_for_overwrite<Record[]>(count);
  if (record_count_ > 0) std::memcpy(grown.get(), records_.get(), record_count_ * sizeof(Record));
  records_ = std::move(grown);
  record_capacity_ = count;
}

void TitleStore::AddCatalogLine(std::string_view line) {
  if (size_ + line.size() > capacity_) {
    std::size_t capacity = std::max({size_ + line.size(), capacity_ * 2, std::size_t{4096}});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }
  if (!line.empty()) std::memcpy(bytes_.get() + size_, line.data(), line.size());
  std::uint64_t offset = size_;
  size_ += line.size();
  if (record_count_ == record_capacity_) Reserve(std::max<std::size_t>(record_capacity_ * 2, 64));
  const CatalogLineFields fields = LocateCatalogFields(std::string_view(bytes_.get() + offset, line.size()));
  if (line.size() >= kLongLineLength) long_lines_.push_back({record_count_, fields.spans});
  records_[record_count_++] = MakeRecord(offset, line.size(), fields);
}

void TitleStore::LoadFromBytes(std::unique_ptr<char[]> bytes, std::size_t size) {
  Clear();
  bytes_ = std::move(bytes);
  size_ = capacity_ = size;
  const std::string_view all(bytes_.get(), size_);
  // A large catalog is read as two halves of whole lines, one per thread, each into its own range of records.
  const std::size_t split = size_ >= kParallelBytes ? HalfwayLineStart(all) : size_;
  const std::string_view first = all.substr(0, split);
  const std::string_view second = all.substr(split);
  std::size_t first_lines = 0;
  std::size_t second_lines = 0;
  if (second.empty()) {
    first_lines = CountCatalogLines(first);
  } else {
    RunBoth([&] { first_lines = CountCatalogLines(first); }, [&] { second_lines = CountCatalogLines(second); });
  }
  // Sized once to the exact count: the peak stays at the final size and no reallocation copies the records.
  Reserve(first_lines + second_lines);
  AdviseHugePages(records_.get(), record_capacity_ * sizeof(Record));
  record_count_ = first_lines + second_lines;
  auto parse = [this](std::string_view part, std::size_t index, std::vector<LongLine>& long_lines) {
    const std::size_t part_offset = static_cast<std::size_t>(part.data() - bytes_.get());
    std::size_t pos = 0;
    while (pos < part.size()) {
      std::size_t length = 0;
      const CatalogLineFields fields = LocateNextCatalogLine(part.substr(pos), length);
      if (length >= kLongLineLength) long_lines.push_back({index, fields.spans});
      records_[index++] = MakeRecord(part_offset + pos, length, fields);
      pos += length;
      // The break: CR LF, or a lone CR or LF (none after the last line when the bytes end without one).
      if (pos < part.size())
        pos += part[pos] == '\r' && pos + 1 < part.size() && part[pos + 1] == '\n' ? std::size_t{2} : std::size_t{1};
    }
  };
  if (second.empty()) {
    parse(first, 0, long_lines_);
  } else {
    std::vector<LongLine> second_long_lines;
    RunBoth([&] { parse(first, 0, long_lines_); }, [&] { parse(second, first_lines, second_long_lines); });
    long_lines_.insert(long_lines_.end(), second_long_lines.begin(), second_long_lines.end());
  }
}

FieldSpan TitleStore::Span(std::int64_t index, int field) const {
  const Record& record = records_[static_cast<std::size_t>(index)];
  const std::uint16_t offset = record.offset[static_cast<std::size_t>(field)];
  if (offset == kAbsentField) return {};
  if (offset != kLongLine) return {offset, record.length[static_cast<std::size_t>(field)]};
  auto long_line = std::lower_bound(long_lines_.begin(), long_lines_.end(), static_cast<std::size_t>(index),
                                    [](const LongLine& line, std::size_t i) { return line.index < i; });
  return long_line->spans[static_cast<std::size_t>(field)];
}

std::string_view TitleStore::Text(std::int64_t index, TextField field) const {
  const FieldSpan span = Span(index, static_cast<int>(field));
  if (span.offset == FieldSpan::kAbsent) return kMissingField;
  const std::uint64_t line_offset = records_[static_cast<std::size_t>(index)].line_offset;
  return std::string_view(bytes_.get() + line_offset + span.offset, span.length);
}

SizeKb TitleStore::Size(std::int64_t index, SizeField field) const {
  const FieldSpan span = Span(index, field == SizeField::UnzippedKb ? kUnzippedSpan : kZippedSpan);
  const std::uint64_t line_offset = records_[static_cast<std::size_t>(index)].line_offset;
  // Only the field's own text is read, so the rest of the line may be of any length.
  return ReadSizeField(std::string_view(bytes_.get() + line_offset,
                                        span.offset == FieldSpan::kAbsent ? 0 : std::size_t{span.offset} + span.length),
                       span);
}

std::filesystem::path FindCatalogFile(const std::filesystem::path& folder) {
  static constexpr std::string_view kName = "ficheros.txt";
  std::filesystem::path exact = folder / kName;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
        })) {
      return it->path();
    }
  }
  return exact;
}

namespace {

CatalogError SystemError(const std::filesystem::path& file, int error) {
  return {{"cannot read", file, std::generic_category().message(error != 0 ? error : EIO)},
          CatalogFailure::kSystemError};
}

// The catalog open for reading, checked to be a regular file of bounded size before a byte is read.
class CatalogFile {
 public:
  CatalogFile() = default;
  CatalogFile(const CatalogFile&) = delete;
  CatalogFile& operator=(const CatalogFile&) = delete;
  ~CatalogFile() { Close(); }

  std::optional<CatalogError> Open(const std::filesystem::path& file) {
#ifdef _WIN32
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec) return SystemError(file, ec.value());
    if (std::filesystem::is_directory(status)) return SystemError(file, EISDIR);
    if (!std::filesystem::is_regular_file(status)) return NotRegular(file);
    size_ = std::filesystem::file_size(file, ec);
    if (ec) return SystemError(file, ec.value());
    if (size_ > kMaxCatalogBytes) return TooLarge(file);
    stream_ = std::fopen(file.string().c_str(), "rb");
    if (stream_ == nullptr) return SystemError(file, errno);
    return std::nullopt;
#else
    // Looked at before it is opened, so that opening has no effect on a device; looked at again once open, in case
    // the name was given to something else meanwhile. O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    struct stat named {};
    if (::stat(file.c_str(), &named) != 0) return SystemError(file, errno);
    if (S_ISDIR(named.st_mode)) return SystemError(file, EISDIR);
    if (!S_ISREG(named.st_mode)) return NotRegular(file);
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return SystemError(file, errno);
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) return SystemError(file, errno);
    if (S_ISDIR(opened.st_mode)) return SystemError(file, EISDIR);
    if (!S_ISREG(opened.st_mode)) return NotRegular(file);
    size_ = static_cast<std::uint64_t>(opened.st_size);
    if (size_ > kMaxCatalogBytes) return TooLarge(file);
    return std::nullopt;
#endif
  }

  // The size the file had when it was opened.
  std::uint64_t Size() const {
    return size_;
  }
  bool CanReadInParallel() const {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }

  // Reads count bytes from offset, fewer only at the end of the file; the count read, or -1 with errno set. Reads
  // at distinct offsets may run on two threads at once where CanReadInParallel() says so.
  std::int64_t ReadAt(char* buffer, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
#ifdef _WIN32
    if (_fseeki64(stream_, static_cast<long long>(offset), SEEK_SET) != 0) return -1;
    done = std::fread(buffer, 1, count, stream_);
    if (std::ferror(stream_) != 0) return -1;
#else
    while (done < count) {
      const ssize_t n = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
#endif
    return static_cast<std::int64_t>(done);
  }

 private:
  static CatalogError NotRegular(const std::filesystem::path& file) {
    return {{"cannot read", file, "not a regular file"}, CatalogFailure::kNotRegularFile};
  }
  static CatalogError TooLarge(const std::filesystem::path& file) {
    return {{"cannot read", file, "larger than 4 GiB"}, CatalogFailure::kTooLarge};
  }
  void Close() {
#ifdef _WIN32
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
  }

#ifdef _WIN32
  std::FILE* stream_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::uint64_t size_ = 0;
};

// The whole content of an open catalog: read in two halves at once when it is large, then on from its end in case
// the file has grown since it was opened, up to kMaxCatalogBytes. Throws std::bad_alloc when memory runs out.
std::optional<CatalogError> ReadCatalogBytes(CatalogFile& catalog, const std::filesystem::path& file,
                                             std::unique_ptr<char[]>& bytes, std::size_t& size) {
  const std::size_t expected = static_cast<std::size_t>(catalog.Size());
  // One byte more than expected, so that the end of the file shows as a short read rather than a full buffer.
  std::size_t capacity = expected + 1;
  bytes = std::make_unique_for_overwrite<char[]>(capacity);
  AdviseHugePages(bytes.get(), capacity);
  size = 0;
  if (expected >= kParallelBytes && catalog.CanReadInParallel()) {
    const std::size_t half = expected / 2;
    std::int64_t first_read = 0;
    std::int64_t second_read = 0;
    RunBoth([&] { first_read = catalog.ReadAt(bytes.get(), half, 0); },
            [&] { second_read = catalog.ReadAt(bytes.get() + half, expected - half, half); });
    // Should a half come up short, the file shrank while being read, and the plain read below starts over.
    if (first_read == static_cast<std::int64_t>(half) && second_read == static_cast<std::int64_t>(expected - half)) {
      size = expected;
    }
  }
  for (;;) {
    const std::int64_t read = catalog.ReadAt(bytes.get() + size, capacity - size, size);
    if (read < 0) return SystemError(file, errno);
    size += static_cast<std::size_t>(read);
    if (size < capacity) return std::nullopt;
    // The file grew since it was opened: read on into a larger buffer, never past the largest catalog.
    if (size > kMaxCatalogBytes)
      return CatalogError{{"cannot read", file, "larger than 4 GiB"}, CatalogFailure::kTooLarge};
    const std::size_t grown_capacity =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{capacity} * 2, kMaxCatalogBytes + 1));
    auto grown = std::make_unique_for_overwrite<char[]>(grown_capacity);
    std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
    capacity = grown_capacity;
  }
}

}  // namespace

std::optional<CatalogError> LoadCatalogFile(TitleStore& store, const std::filesystem::path& file) {
  store.Clear();
  CatalogFile catalog;
  if (auto failure = catalog.Open(file)) return failure;
  try {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    if (auto failure = ReadCatalogBytes(catalog, file, bytes, size)) return failure;
    store.LoadFromBytes(std::move(bytes), size);
  } catch (const std::bad_alloc&) {
    store.Clear();
    return CatalogError{{"cannot read", file, "not enough memory to read it"}, CatalogFailure::kOutOfMemory};
  }
  return std::nullopt;
}

}  // namespace qob
