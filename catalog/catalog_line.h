#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalog/title_record.h"

namespace qob {

// A field's place within its line; a field the line did not hold has offset kAbsent and reads "*".
struct FieldSpan {
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
  std::uint32_t offset = kAbsent;
  std::uint32_t length = 0;
};

// One catalog line taken apart: where each text field lies and the two sizes already in kilobytes.
struct ParsedCatalogLine {
  std::array<FieldSpan, kTextFieldCount> text;
  SizeKb unzipped;
  SizeKb zipped;
};

// Where every field of a line lies: the text fields in TextField order, then the two size fields' texts as
// they stand in the line (blanks included), not yet read as numbers.
inline constexpr int kUnzippedSpan = kTextFieldCount;
inline constexpr int kZippedSpan = kTextFieldCount + 1;
struct CatalogLineFields {
  std::array<FieldSpan, kTextFieldCount + 2> spans;
};

// Takes one catalog line (without its line break) apart by the positional reader's rules.
// Never fails: whatever the line holds gives one record. Lines longer than 4 GiB are read up to that length.
ParsedCatalogLine ParseCatalogLine(std::string_view line);

// Where the fields of a line lie, by the same rules as ParseCatalogLine; the sizes are left as text.
CatalogLineFields LocateCatalogFields(std::string_view line);

// LocateCatalogFields of the first line of bytes, which runs to the first CR or LF or else to the end; sets
// line_length to its length (without the break). One pass finds both the line's end and its fields.
CatalogLineFields LocateNextCatalogLine(std::string_view bytes, std::size_t& line_length);

// The size a located size field holds: SizeToKilobytes of its text, or "*" when the line had no such field.
SizeKb ReadSizeField(std::string_view line, FieldSpan span);

// A size field's text (blanks at both ends ignored) read as bytes and turned into kilobytes.
SizeKb SizeToKilobytes(std::string_view field);

}  // namespace qob
