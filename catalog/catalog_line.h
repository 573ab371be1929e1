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

// Takes one catalog line (without its line break) apart by the positional reader's rules.
// Never fails: whatever the line holds gives one record. Lines longer than 4 GiB are read up to that length.
ParsedCatalogLine ParseCatalogLine(std::string_view line);

// A size field's text (blanks at both ends ignored) read as bytes and turned into kilobytes.
SizeKb SizeToKilobytes(std::string_view field);

}  // namespace qob
