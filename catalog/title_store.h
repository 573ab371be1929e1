#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/disc_bytes.h"
#include "catalog/catalog_line.h"
#include "catalog/title_record.h"
#include "text/error.h"

namespace qob {

// Every title of the catalog, one record per line in file order, indexed from 0; filled once, then read-only.
// The store keeps the catalog's bytes and where each field lies in them, so a large catalog costs little more
// than its own size; sizes are read from their text when asked for. Fields are Windows-1252 bytes, decoded
// only where they are shown.
class TitleStore {
 public:
  TitleStore() = default;
  TitleStore(TitleStore&&) noexcept = default;
  TitleStore& operator=(TitleStore&&) noexcept = default;

  // Removes every record (RecordCount becomes 0).
  void Clear();

  // Appends one record taken from one catalog line (without its line break).
  void AddCatalogLine(std::string_view line);

  // Replaces the store's content by the records of a whole catalog's bytes, one per line. A line ends at
  // CR LF, a lone LF or a lone CR; the last line may lack its break.
  void LoadFromBytes(std::unique_ptr<char[]> bytes, std::size_t size);

  std::int64_t RecordCount() const { return static_cast<std::int64_t>(record_count_); }

  // The text of a field, as stored ("*" for a field the line did not hold). index must be valid.
  std::string_view Text(std::int64_t index, TextField field) const;
  SizeKb Size(std::int64_t index, SizeField field) const;

 private:
  static constexpr int kFieldCount = kTextFieldCount + 2;  // the text fields, then the two size texts
  // Offsets of a record within its line, in 16 bits: kAbsentField for a field the line did not hold, and
  // kLongLine in every field of a line too long for 16 bits, whose spans are kept in long_lines_ instead.
  static constexpr std::uint16_t kAbsentField = 0xFFFF;
  static constexpr std::uint16_t kLongLine = 0xFFFE;
  static constexpr std::size_t kLongLineLength = kLongLine;

  // 48 bytes a title. No member initialisers: a large store's records are written once, by the threads that
  // read the lines, straight into memory that nothing clears or fills first.
  struct Record {
    std::uint64_t line_offset;
    std::array<std::uint16_t, kFieldCount> offset;
    std::array<std::uint16_t, kFieldCount> length;
  };
  struct LongLine {
    std::size_t index;
    std::array<FieldSpan, kFieldCount> spans;
  };

  static Record MakeRecord(std::uint64_t line_offset, std::size_t line_length, const CatalogLineFields& fields);
  // The record and where one of its fields lies within its line.
  FieldSpan Span(std::int64_t index, int field) const;
  void Reserve(std::size_t count);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<Record[]> records_;
  std::size_t record_count_ = 0;
  std::size_t record_capacity_ = 0;
  std::vector<LongLine> long_lines_;  // in index order
};

// The largest catalog the loader reads: far beyond any real disc's, and a bound on the memory a file can cost.
inline constexpr std::uint64_t kMaxCatalogBytes = std::uint64_t{4} << 30;

// Empties the store and fills it from a catalog file; on failure the store is left empty. Only a regular file of
// at most kMaxCatalogBytes is read; opening never blocks, so a FIFO or a device is refused at once. Errors: kNotFound,
// kNotAFile (a folder, a FIFO, a device), kTooLarge, kOutOfMemory, or the system's reason.
std::optional<Error> LoadCatalogFile(TitleStore& store, const std::filesystem::path& file);

// The same from a catalog's bytes, wherever they lie (a file of the host, or of a disc image); where names them.
std::optional<Error> LoadCatalogBytes(TitleStore& store, DiscBytes& source, const std::filesystem::path& where);

// Number of lines the loader finds in a catalog's bytes.
std::size_t CountCatalogLines(std::string_view bytes);

}  // namespace qob
