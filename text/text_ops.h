#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text operations shared by the catalog reader, the selection and the windows, over Windows-1252 bytes.
namespace qob {

// 1-based position of the first occurrence of needle in haystack, exact comparison; 0 when absent.
// An empty needle is found at 1 in any non-empty haystack; nothing is found in an empty haystack.
std::size_t InStr(std::string_view haystack, std::string_view needle);

// True when needle occurs in haystack with letter case ignored (accents count), by the InStr rules.
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle);

// A search text prepared for the search that forgives missing accents: FoundIn is true when the text occurs in a
// haystack with letter case ignored and accents folded on both sides (kFoldAccentsTable), by the InStr rules.
// Preparing once serves every field of a search run.
class AccentFoldingMatcher {
 public:
  explicit AccentFoldingMatcher(std::string_view needle);
  bool FoundIn(std::string_view haystack) const;

 private:
  bool MatchesAt(const char* start) const;

  std::string folded_;      // the needle through kFoldAccentsTable
  std::size_t anchor_ = 0;  // the needle position whose byte is looked for first
  // The bytes below 128 that fold to the anchor's byte (an ASCII letter's two cases, or one sign twice); when
  // anchor_has_high_ is true, bytes of 128 and above fold to it too.
  unsigned char anchor_byte_[2] = {0, 0};
  bool anchor_has_high_ = false;
};

// True when needle occurs in haystack with letter case ignored and accents folded (see AccentFoldingMatcher).
bool ContainsFoldingAccents(std::string_view haystack, std::string_view needle);

// text with its ASCII capitals made small, every other byte as it is: for names of files, formats and locales,
// whatever the host's locale says of letters (std::tolower would ask it).
std::string AsciiLowercase(std::string_view text);

// Removes leading and trailing space characters (code 32) only; tabs stay.
std::string_view TrimBlanks(std::string_view text);

// Decimal digits with a leading blank for 0 or more, a minus sign for a negative number (5 -> " 5").
std::string NumberToText(std::int64_t number);
std::string NumberToText(std::uint64_t number);

// Case-insensitive, accent-aware ordering of entry texts, the same on every host:
// negative, zero or positive as a sorts before, with or after b.
int CompareEntryTexts(std::string_view a, std::string_view b);

}  // namespace qob
