#include "text/text_ops.h"

#include <algorithm>
#include <cstring>

#include "text/windows1252.h"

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
  const unsigned char first = FoldCase(static_cast<unsigned char>(needle[0]));
  const unsigned char capital = kCapitalTable[first];
  const char* begin = haystack.data();
  // Candidates are the places where the needle still fits; memchr finds them fast for both cases of its first byte.
  const char* end = begin + (haystack.size() - needle.size() + 1);
  auto find = [end](const char* from, unsigned char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
  };
  const char* next_small = find(begin, first);
  const char* next_capital = capital != 0 ? find(begin, capital) : nullptr;
  for (;;) {
    const char* candidate = next_small == nullptr                                  ? next_capital
                            : next_capital == nullptr || next_small < next_capital ? next_small
                                                                                   : next_capital;
    if (candidate == nullptr) return false;
    std::size_t k = 1;
    while (k < needle.size() && kFoldCaseTable[static_cast<unsigned char>(candidate[k])] ==
                                    kFoldCaseTable[static_cast<unsigned char>(needle[k])]) {
      ++k;
    }
    if (k == needle.size()) return true;
    if (candidate + 1 >= end) return false;
    if (candidate == next_small) next_small = find(candidate + 1, first);
    if (candidate == next_capital) next_capital = find(candidate + 1, capital);
  }
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return text.substr(begin, end - begin);
}

std::string NumberToText(std::int64_t number) {
  std::string text = std::to_string(number);
  if (number >= 0) text.insert(text.begin(), ' ');
  return text;
}

std::string NumberToText(std::uint64_t number) {
  std::string text = std::to_string(number);
  text.insert(text.begin(), ' ');
  return text;
}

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
