#include "catalog/title_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qob {
namespace {

// Walks the lines of a buffer; each line ends at CR LF, a lone LF or a lone CR.
// The next CR and the next LF are looked up lazily, so a file without any CR is not rescanned per line.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view bytes) : bytes_(bytes), next_lf_(Find('\n')), next_cr_(Find('\r')) {}

  bool Next(std::string_view& line) {
    if (pos_ >= bytes_.size()) return false;
    if (next_lf_ < pos_) next_lf_ = Find('\n');
    if (next_cr_ < pos_) next_cr_ = Find('\r');
    std::size_t end = std::min(next_lf_, next_cr_);
    line = bytes_.substr(pos_, std::min(end, bytes_.size()) - pos_);
    if (end >= bytes_.size()) {
      pos_ = bytes_.size();
    } else if (bytes_[end] == '\r' && end + 1 < bytes_.size() && bytes_[end + 1] == '\n') {
      pos_ = end + 2;
    } else {
      pos_ = end + 1;
    }
    return true;
  }

  std::size_t LineStart(std::string_view line) const { return static_cast<std::size_t>(line.data() - bytes_.data()); }

 private:
  std::size_t Find(char c) const {
    if (pos_ >= bytes_.size()) return kNone;
    auto* hit = static_cast<const char*>(std::memchr(bytes_.data() + pos_, c, bytes_.size() - pos_));
    return hit == nullptr ? kNone : static_cast<std::size_t>(hit - bytes_.data());
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t next_lf_;
  std::size_t next_cr_;
};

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

// Large buffers are read once from end to end; on Linux, transparent huge pages make their first touch and
// every later pass over them much cheaper (fewer page faults and TLB misses). Only a hint: nothing depends on it.
void AdviseHugePages([[maybe_unused]] const void* begin, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = 4096;
  auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(kPage - 1);
  if (size >= (std::size_t{4} << 20) && last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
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
  records_.clear();
  records_.shrink_to_fit();
  bytes_.reset();
  size_ = capacity_ = 0;
}

void TitleStore::AppendParsed(std::uint64_t line_offset, std::string_view line) {
  ParsedCatalogLine parsed = ParseCatalogLine(line);
  records_.push_back({line_offset, parsed.text, parsed.unzipped, parsed.zipped});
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
  AppendParsed(offset, std::string_view(bytes_.get() + offset, line.size()));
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
  records_.reserve(first_lines + second_lines);
  AdviseHugePages(records_.data(), records_.capacity() * sizeof(Record));
  records_.resize(first_lines + second_lines);
  auto parse = [this](std::string_view part, std::size_t index) {
    LineSplitter splitter(part);
    const std::size_t part_offset = static_cast<std::size_t>(part.data() - bytes_.get());
    std::string_view line;
    while (splitter.Next(line)) {
      ParsedCatalogLine parsed = ParseCatalogLine(line);
      records_[index++] = {part_offset + splitter.LineStart(line), parsed.text, parsed.unzipped, parsed.zipped};
    }
  };
  if (second.empty()) {
    parse(first, 0);
  } else {
    RunBoth([&] { parse(first, 0); }, [&] { parse(second, first_lines); });
  }
}

std::string_view TitleStore::Text(std::int64_t index, TextField field) const {
  const Record& record = records_[static_cast<std::size_t>(index)];
  const FieldSpan& span = record.text[static_cast<int>(field)];
  if (span.offset == FieldSpan::kAbsent) return kMissingField;
  return std::string_view(bytes_.get() + record.line_offset + span.offset, span.length);
}

SizeKb TitleStore::Size(std::int64_t index, SizeField field) const {
  const Record& record = records_[static_cast<std::size_t>(index)];
  return field == SizeField::UnzippedKb ? record.unzipped : record.zipped;
}

std::filesystem::path FindCatalogFile(const std::filesystem::path& folder) {
  static constexpr std::string_view kName = "ficheros.txt";
  std::filesystem::path exact = folder / kName;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() == kName.size() &&
        std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
        })) {
      return it->path();
    }
  }
  return exact;
}

std::optional<CatalogError> LoadCatalogFile(TitleStore& store, const std::filesystem::path& file) {
  store.Clear();
  auto fail = [&file](int error) {
    return CatalogError{file, std::generic_category().message(error)};
  };
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return fail(EISDIR);
  std::FILE* stream = std::fopen(file.string().c_str(), "rb");
  if (stream == nullptr) return fail(errno);
  std::uintmax_t expected = std::filesystem::file_size(file, ec);
  std::size_t capacity = ec ? 65536 : static_cast<std::size_t>(expected) + 1;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  AdviseHugePages(bytes.get(), capacity);
  std::size_t size = 0;
  if (!ec && expected >= kParallelBytes && expected <= static_cast<std::uintmax_t>(std::numeric_limits<long>::max())) {
    // A second stream reads the second half meanwhile; the main stream reads the first and goes on from the
    // end in case the file has grown. Should the second half come up short, the file changed while being read,
    // and the plain read below starts over.
    const std::size_t half = static_cast<std::size_t>(expected) / 2;
    std::size_t second_read = 0;
    std::size_t first_read = 0;
    RunBoth([&] { first_read = std::fread(bytes.get(), 1, half, stream); },
            [&] {
              std::FILE* other = std::fopen(file.string().c_str(), "rb");
              if (other == nullptr) return;
              if (std::fseek(other, static_cast<long>(half), SEEK_SET) == 0) {
                second_read = std::fread(bytes.get() + half, 1, static_cast<std::size_t>(expected) - half, other);
              }
              std::fclose(other);
            });
    if (first_read == half && second_read == static_cast<std::size_t>(expected) - half &&
        std::fseek(stream, static_cast<long>(expected), SEEK_SET) == 0) {
      size = static_cast<std::size_t>(expected);
    } else {
      std::rewind(stream);
    }
  }
  for (;;) {
    size += std::fread(bytes.get() + size, 1, capacity - size, stream);
    if (size < capacity) break;
    // The file grew (or its size was unknown): read on into a larger buffer.
    auto grown = std::make_unique_for_overwrite<char[]>(capacity * 2);
    std::memcpy(grown.get(), bytes.get(), size);
    bytes = std::move(grown);
    capacity *= 2;
  }
  bool failed = std::ferror(stream) != 0;
  int error = errno;
  std::fclose(stream);
  if (failed) return fail(error != 0 ? error : EIO);
  store.LoadFromBytes(std::move(bytes), size);
  return std::nullopt;
}

}  // namespace qob
