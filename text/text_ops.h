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

// Removes leading and trailing space characters (code 32) only; tabs stay.
std::string_view TrimBlanks(std::string_view text);

// Decimal digits with a leading blank for 0 or more, a minus sign for a negative number (5 -> " 5").
std::string NumberToText(std::int64_t number);
std::string NumberToText(std::uint64_t number);

// Case-insensitive, accent-aware ordering of entry texts, the same on every host:
// negative, zero or positive as a sorts before, with or after b.
int CompareEntryTexts(std::string_view a, std::string_view b);

}  // namespace qob
