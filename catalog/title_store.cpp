#include "catalog/title_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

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

std::size_t CountChar(std::string_view bytes, char c) {
  std::size_t count = 0;
  const char* cursor = bytes.data();
  const char* end = bytes.data() + bytes.size();
  while (cursor < end) {
    auto* hit = static_cast<const char*>(std::memchr(cursor, c, static_cast<std::size_t>(end - cursor)));
    if (hit == nullptr) break;
    ++count;
    cursor = hit + 1;
  }
  return count;
}

}  // namespace

std::string SizeKb::Text() const {
  if (value == kMissing) return std::string(kMissingField);
  if (value == kNotAvailable) return "n/d";
  return " " + std::to_string(value);
}

std::size_t CountCatalogLines(std::string_view bytes) {
  if (bytes.empty()) return 0;
  // Most catalogs hold no lone CR: then the LF count is exact and memchr makes it cheap.
  if (std::memchr(bytes.data(), '\r', bytes.size()) == nullptr) {
    return CountChar(bytes, '\n') + (bytes.back() == '\n' ? 0 : 1);
  }
  LineSplitter splitter(bytes);
  std::size_t count = 0;
  std::string_view line;
  while (splitter.Next(line)) ++count;
  return count;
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
  std::string_view all(bytes_.get(), size_);
  // Reserving the exact count keeps the peak at the final size: no reallocation copies the records.
  records_.reserve(CountCatalogLines(all));
  LineSplitter splitter(all);
  std::string_view line;
  while (splitter.Next(line)) AppendParsed(splitter.LineStart(line), line);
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
  std::size_t size = 0;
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
