#include "text/text_ops.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

AccentFoldingMatcher::AccentFoldingMatcher(std::string_view needle) : folded_(needle) {
  for (char& c : folded_) c = static_cast<char>(FoldAccents(static_cast<unsigned char>(c)));
  // The anchor is the needle byte with the fewest bytes folding to it. A consonant such as j has two (j, J), found
  // by memchr as fast as the case-insensitive search finds its first byte; a vowel has up to fourteen, most of them
  // above 127, and a needle of vowels and such letters (uso, cancion) is found by a scan that takes every byte
  // above 127 as a candidate besides the letter's two ASCII cases.
  std::size_t fewest = 257;
  for (std::size_t k = 0; k < folded_.size(); ++k) {
    const auto wanted = static_cast<unsigned char>(folded_[k]);
    std::string members;  // every byte that folds to this one, in byte order
    for (int b = 0; b < 256; ++b) {
      if (kFoldAccentsTable[static_cast<std::size_t>(b)] == wanted) members.push_back(static_cast<char>(b));
    }
    if (members.size() >= fewest) continue;
    fewest = members.size();
    anchor_ = k;
    anchor_has_high_ = members.size() > 2;
    // With more than two, the bytes below 128 come first (only A-Z fold there, so a letter's two ASCII cases at
    // most), and the scan takes every byte above 127 as a candidate anyway.
    const auto first = static_cast<unsigned char>(members[0]);
    const auto second = static_cast<unsigned char>(members[members.size() > 1 ? 1 : 0]);
    anchor_byte_[0] = first;
    anchor_byte_[1] = anchor_has_high_ && second >= 128 ? first : second;
  }
}

bool AccentFoldingMatcher::MatchesAt(const char* start) const {
  for (std::size_t k = 0; k < folded_.size(); ++k) {
    if (kFoldAccentsTable[static_cast<unsigned char>(start[k])] != static_cast<unsigned char>(folded_[k])) {
      return false;
    }
  }
  return true;
}

bool AccentFoldingMatcher::FoundIn(std::string_view haystack) const {
  if (haystack.empty()) return false;
  if (folded_.empty()) return true;
  if (folded_.size() > haystack.size()) return false;
  const char* begin = haystack.data();
  // Places where the needle still fits; the anchor of a place stands anchor_ bytes further on, and the anchor of
  // the last place is the haystack's last byte at most.
  const std::size_t places = haystack.size() - folded_.size() + 1;
  const char* anchor = begin + anchor_;
  if (anchor_has_high_) {
    const auto wanted = static_cast<unsigned char>(folded_[anchor_]);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i small = _mm_set1_epi8(static_cast<char>(anchor_byte_[0]));
    const __m128i capital = _mm_set1_epi8(static_cast<char>(anchor_byte_[1]));
    for (; i + 16 <= places; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(anchor + i));
      // The sign bit of each byte: one of the two ASCII cases, or any byte above 127.
      auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, small), _mm_cmpeq_epi8(bytes, capital)), bytes)));
      while (candidates != 0) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(candidates));
        if (kFoldAccentsTable[static_cast<unsigned char>(anchor[at])] == wanted && MatchesAt(begin + at)) return true;
        candidates &= candidates - 1;
      }
    }
#endif
    for (; i < places; ++i) {
      if (kFoldAccentsTable[static_cast<unsigned char>(anchor[i])] == wanted && MatchesAt(begin + i)) return true;
    }
    return false;
  }
  const char* anchor_end = anchor + places;
  auto find = [anchor_end](const char* from, unsigned char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(anchor_end - from)));
  };
  const bool two = anchor_byte_[1] != anchor_byte_[0];
  const char* next_a = find(anchor, anchor_byte_[0]);
  const char* next_b = two ? find(anchor, anchor_byte_[1]) : nullptr;
  for (;;) {
    const char* candidate = next_a == nullptr ? next_b : next_b == nullptr || next_a < next_b ? next_a : next_b;
    if (candidate == nullptr) return false;
    if (MatchesAt(candidate - anchor_)) return true;
    if (candidate + 1 >= anchor_end) return false;
    if (candidate == next_a) next_a = find(candidate + 1, anchor_byte_[0]);
    if (candidate == next_b) next_b = find(candidate + 1, anchor_byte_[1]);
  }
}

bool ContainsFoldingAccents(std::string_view haystack, std::string_view needle) {
  return AccentFoldingMatcher(needle).FoundIn(haystack);
}

std::string AsciiLowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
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
