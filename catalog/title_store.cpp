#include "catalog/title_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "bytes/whole_file.h"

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

std::optional<Error> LoadCatalogBytes(TitleStore& store, DiscBytes& source, const std::filesystem::path& where) {
  store.Clear();
  if (source.Size() > kMaxCatalogBytes) return Error{"cannot read", where, "larger than 4 GiB", ErrorKind::kTooLarge};
  try {
    Result<WholeFile> whole = ReadAll(source, kMaxCatalogBytes);
    if (!whole) return Error{"cannot read", where, whole.error().reason, whole.error().kind};
    store.LoadFromBytes(std::move(whole->bytes), whole->size);
  } catch (const std::bad_alloc&) {
    store.Clear();
    return Error{"cannot read", where, "not enough memory to read it", ErrorKind::kOutOfMemory};
  }
  return std::nullopt;
}

std::optional<Error> LoadCatalogFile(TitleStore& store, const std::filesystem::path& file) {
  store.Clear();
  Result<std::unique_ptr<DiscBytes>> source = OpenHostFile(file);
  if (!source) return Error{"cannot read", file, source.error().reason, source.error().kind};
  return LoadCatalogBytes(store, **source, file);
}

}  // namespace qob
