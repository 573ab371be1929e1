#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_line.h"
#include "catalog/title_record.h"

namespace qob {

// Every title of the catalog, one record per line in file order, indexed from 0; filled once, then read-only.
// The store keeps the catalog's bytes and where each field lies in them, so a large catalog costs little more
// than its own size; fields are Windows-1252 bytes, decoded only where they are shown.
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

  std::int64_t RecordCount() const { return static_cast<std::int64_t>(records_.size()); }

  // The text of a field, as stored ("*" for a field the line did not hold). index must be valid.
  std::string_view Text(std::int64_t index, TextField field) const;
  SizeKb Size(std::int64_t index, SizeField field) const;

 private:
  struct Record {
    std::uint64_t line_offset;
    std::array<FieldSpan, kTextFieldCount> text;
    SizeKb unzipped;
    SizeKb zipped;
  };

  void AppendParsed(std::uint64_t line_offset, std::string_view line);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Record> records_;
};

// Why the catalog could not be read.
struct CatalogError {
  std::filesystem::path path;
  std::string reason;
};

// The catalog file of a folder: "ficheros.txt", or where that exact name is absent, the one entry whose name
// matches it with letter case ignored (discs mounted with upper-case names).
std::filesystem::path FindCatalogFile(const std::filesystem::path& folder);

// Empties the store and fills it from a catalog file; on failure the store is left empty.
std::optional<CatalogError> LoadCatalogFile(TitleStore& store, const std::filesystem::path& file);

// Number of lines the loader finds in a catalog's bytes.
std::size_t CountCatalogLines(std::string_view bytes);

}  // namespace qob
