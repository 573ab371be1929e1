#include "catalog/text_ops.h"

#include <algorithm>
#include <cstring>

#include "catalog/windows1252.h"

namespace qob {

std::size_t InStr(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return 0;
  std::size_t found = haystack.find(needle);
  return found == std::string_view::npos ? 0 : found + 1;
}

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (haystack.empty()) return false;
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  auto first = FoldCase(static_cast<unsigned char>(needle[0]));
  std::size_t last_start = haystack.size() - needle.size();
  for (std::size_t start = 0; start <= last_start; ++start) {
    if (FoldCase(static_cast<unsigned char>(haystack[start])) != first) continue;
    std::size_t k = 1;
    while (k < needle.size() &&
           FoldCase(static_cast<unsigned char>(haystack[start + k])) == FoldCase(static_cast<unsigned char>(needle[k]))) {
      ++k;
    }
    if (k == needle.size()) return true;
  }
  return false;
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

std::string NumberToText(std::int64_t number) {
  if (number < 0) return std::to_string(number);
  return " " + std::to_string(number);
}

std::string NumberToText(std::uint64_t number) { return " " + std::to_string(number); }

int CompareEntryTexts(std::string_view a, std::string_view b) {
  auto by = [&](auto weight) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      int wa = weight(static_cast<unsigned char>(a[i]));
      int wb = weight(static_cast<unsigned char>(b[i]));
      if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
  };
  // Base letters first, then accents, then letter case, so the order is total and host-independent.
  if (int c = by([](unsigned char x) { return PrimarySortWeight(x); })) return c;
  if (int c = by([](unsigned char x) { return FoldCase(x); })) return c;
  return by([](unsigned char x) { return x; });
}

}  // namespace qob
