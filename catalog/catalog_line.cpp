#include "catalog/catalog_line.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/text_ops.h"

namespace qob {
namespace {

// Bit i of a block's masks stands for bytes[i].
struct BlockMasks {
  std::uint64_t semicolons;
  std::uint64_t breaks;  // CR or LF
};

#if defined(__SSE2__)
std::uint64_t SemicolonMask16(const char* bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(';'))));
}
std::uint64_t SemicolonMask64(const char* bytes) {
  return SemicolonMask16(bytes) | SemicolonMask16(bytes + 16) << 16 | SemicolonMask16(bytes + 32) << 32 |
         SemicolonMask16(bytes + 48) << 48;
}
BlockMasks Masks64(const char* bytes) {
  BlockMasks masks{0, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const __m128i semicolons = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(';'));
    const __m128i breaks =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
    masks.semicolons |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(semicolons))} << (16 * i);
    masks.breaks |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(breaks))} << (16 * i);
  }
  return masks;
}
#else
std::uint64_t SemicolonMask64(const char* bytes) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(bytes[i] == ';') << i;
  return mask;
}
BlockMasks Masks64(const char* bytes) {
  BlockMasks masks{0, 0};
  for (std::size_t i = 0; i < 64; ++i) {
    masks.semicolons |= static_cast<std::uint64_t>(bytes[i] == ';') << i;
    masks.breaks |= static_cast<std::uint64_t>(bytes[i] == '\r' || bytes[i] == '\n') << i;
  }
  return masks;
}
#endif

// std::popcount becomes a library call on the baseline x86-64 target, which has no POPCNT instruction.
std::size_t BitCount(std::uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555u;
  mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((mask * 0x0101010101010101u) >> 56);
}

// Every separator but the topic marker holds exactly one semicolon, with or without a quote on either side.
// So one pass lists the line's semicolons, and a separator search visits only them and looks at their
// neighbours, instead of scanning the text once per field. A real line holds 15 semicolons; a line with more
// than the list takes is searched block by block instead (SemicolonBlocks).
class SemicolonList {
 public:
  static constexpr std::size_t kCapacity = 64;

  // False when the line holds more semicolons than the list takes.
  bool Collect(std::string_view line) {
    const char* data = line.data();
    const std::size_t size = line.size();
    size_ = size;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
      if (!Add(SemicolonMask64(data + i), i)) return false;
    }
    if (i == size) return true;
    if (size >= 64) {
      // The last block ends with the line and overlaps the one before; drop the bits already listed.
      return Add(SemicolonMask64(data + size - 64) >> (i - (size - 64)), i);
    }
    char padded[64] = {};
    std::memcpy(padded, data, size);
    return Add(SemicolonMask64(padded), 0);
  }

  const std::uint32_t* Positions() const { return positions_; }
  std::size_t Count() const { return count_; }
  void SetLineSize(std::size_t size) { size_ = size; }

  // The first semicolon at or after from; the line's size when there is none.
  std::size_t NextFrom(std::size_t from) {
    // Searches go forward, except the next one after a search that failed.
    while (cursor_ > 0 && positions_[cursor_ - 1] >= from) --cursor_;
    while (cursor_ < count_ && positions_[cursor_] < from) ++cursor_;
    return cursor_ < count_ ? positions_[cursor_] : size_;
  }

  // Lists the semicolons of mask, whose bit i stands for the line's character base + i; false when full.
  bool Add(std::uint64_t mask, std::size_t base) {
    const std::size_t bits = BitCount(mask);
    if (count_ + bits > kCapacity) return false;
    // Eight at a time without a test per bit: blocks rarely hold more, and the slack takes the extra writes.
    std::uint32_t* out = positions_ + count_;
    const auto offset = static_cast<std::uint32_t>(base);
    for (std::size_t written = 0; written < bits; written += 8) {
      for (int k = 0; k < 8; ++k) {
        out[k] = offset + static_cast<std::uint32_t>(std::countr_zero(mask));
        mask &= mask - 1;
      }
      out += 8;
    }
    count_ += bits;
    return true;
  }

 private:
  std::uint32_t positions_[kCapacity + 64];
  std::size_t count_ = 0;
  std::size_t cursor_ = 0;
  std::size_t size_ = 0;
};

// The semicolons of a line of any length, found block by block as the searches reach them.
class SemicolonBlocks {
 public:
  explicit SemicolonBlocks(std::string_view line) : data_(line.data()), size_(line.size()) {}

  // The first semicolon at or after from; the line's size when there is none.
  std::size_t NextFrom(std::size_t from) {
    if (from >= size_) return size_;
    std::size_t block = from & ~std::size_t{63};
    if (block != block_) Load(block);
    std::uint64_t mask = mask_ & (~std::uint64_t{0} << (from & 63));
    while (mask == 0) {
      block += 64;
      if (block >= size_) return size_;
      Load(block);
      mask = mask_;
    }
    return block + static_cast<std::size_t>(std::countr_zero(mask));
  }

 private:
  void Load(std::size_t block) {
    block_ = block;
    if (block + 64 <= size_) {
      mask_ = SemicolonMask64(data_ + block);
    } else {
      char padded[64] = {};
      std::memcpy(padded, data_ + block, size_ - block);
      mask_ = SemicolonMask64(padded);
    }
  }

  const char* data_;
  std::size_t size_;
  std::size_t block_ = static_cast<std::size_t>(-1);
  std::uint64_t mask_ = 0;
};

// A separator: one semicolon, maybe with a quote before it and maybe with one after it.
struct Separator {
  std::uint8_t quote_before;
  std::uint8_t quote_after;
};

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Where the first occurrence of sep in line[from...] begins, or kNotFound.
template <typename Semicolons>
std::size_t FindSeparator(std::string_view line, Semicolons& semicolons, std::size_t from, Separator sep) {
  const std::size_t size = line.size();
  // An occurrence's semicolon lies past its leading quote and leaves room for its trailing one.
  std::size_t q = semicolons.NextFrom(from + sep.quote_before);
  while (q + sep.quote_after < size) {
    if ((sep.quote_before == 0 || line[q - 1] == '"') && (sep.quote_after == 0 || line[q + 1] == '"')) {
      return q - sep.quote_before;
    }
    q = semicolons.NextFrom(q + 1);
  }
  return kNotFound;
}

// 1-based position of "] " in line[from...], 0 when it does not occur there.
std::size_t FindTopicMarker(std::string_view line, std::size_t from) {
  const char* begin = line.data() + from;
  const char* end = line.data() + line.size();
  // The marker usually comes within the first few characters ("[22] "): look there without a library call.
  const std::size_t length = line.size() - from;
  const std::size_t near = std::min<std::size_t>(length > 0 ? length - 1 : 0, 8);
  for (std::size_t i = 0; i < near; ++i) {
    if (begin[i] == ']' && begin[i + 1] == ' ') return i + 1;
  }
  const char* cursor = begin + near;
  while (end - cursor >= 2) {
    auto* hit = static_cast<const char*>(std::memchr(cursor, ']', static_cast<std::size_t>(end - cursor - 1)));
    if (hit == nullptr) return 0;
    if (hit[1] == ' ') return static_cast<std::size_t>(hit - begin) + 1;
    cursor = hit + 1;
  }
  return 0;
}

enum class Store : std::uint8_t { Nothing, Text, TrimmedText, Unzipped, Zipped };

struct Step {
  std::uint8_t advance;
  Separator separator;
  Store store;
  TextField field;
};

constexpr Separator kQuoteSemicolonQuote{1, 1};
constexpr Separator kQuoteSemicolon{1, 0};
constexpr Separator kSemicolonQuote{0, 1};
constexpr Separator kSemicolon{0, 0};

// The advance is the length of the separator the previous step looked for, so R starts at the next field's text.
constexpr Step kSteps[] = {
    {2, kQuoteSemicolonQuote, Store::Text, TextField::FileName},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Title},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Version},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Subtitle},
    {3, kQuoteSemicolonQuote, Store::Nothing, TextField::FileName},
    {3, kQuoteSemicolonQuote, Store::TrimmedText, TextField::SystemCode},
    {3, kQuoteSemicolonQuote, Store::Text, TextField::Description},
    {3, kQuoteSemicolon, Store::Nothing, TextField::FileName},
    {2, kSemicolonQuote, Store::Nothing, TextField::FileName},
    {2, kQuoteSemicolon, Store::Text, TextField::Folder},
    {3, kQuoteSemicolon, Store::Nothing, TextField::FileName},
    {2, kSemicolon, Store::Nothing, TextField::FileName},
    {1, kSemicolon, Store::Unzipped, TextField::FileName},
    {1, kSemicolon, Store::Zipped, TextField::FileName},
};

FieldSpan SpanOf(std::size_t offset, std::size_t length) {
  return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)};
}

}  // namespace

SizeKb SizeToKilobytes(std::string_view field) {
  std::string_view text = TrimBlanks(field);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t whole = 0;
  bool positive = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Saturate rather than wrap: a huge size stays huge and never turns negative.
    if (__builtin_mul_overflow(whole, std::uint64_t{10}, &whole) || __builtin_add_overflow(whole, digit, &whole)) {
      whole = SizeKb::kMissing;
    }
    positive = positive || digit != 0;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) positive = positive || text[i] != '0';
  }
  if (negative || !positive) return {SizeKb::kNotAvailable};
  // The fraction never changes the whole kilobytes: n + f < 1024 * (n / 1024 + 1) for f < 1.
  return {whole / 1024};
}

namespace {

// The common shape of a size field, up to 19 digits and nothing else, read here without a call; anything else
// goes the general way.
SizeKb ReadSize(std::string_view text) {
  if (!text.empty() && text.size() <= 19) {
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit > 9) break;
      whole = whole * 10 + digit;
    }
    if (i == text.size()) return {whole == 0 ? SizeKb::kNotAvailable : whole / 1024};
  }
  return SizeToKilobytes(text);
}

// The span of text (which begins at r) without blanks at either end; most texts have none to drop.
FieldSpan TrimmedSpan(std::string_view line, std::size_t r, std::string_view text) {
  if (text.empty() || (text.front() != ' ' && text.back() != ' ')) return SpanOf(r, text.size());
  std::string_view trimmed = TrimBlanks(text);
  std::size_t offset = trimmed.empty() ? r : static_cast<std::size_t>(trimmed.data() - line.data());
  return SpanOf(offset, trimmed.size());
}

// The last step: the topic is what follows the first "] " at or after r, less the line's last character.
void ReadTopic(std::string_view line, std::size_t r, CatalogLineFields& parsed) {
  std::size_t p = FindTopicMarker(line, r);
  if (p > 0) {
    std::size_t topic = r + p + 1;
    std::size_t length = line.size() - topic;
    // The closing quote is the line's last character; a line that ends right after "] " has an empty topic.
    parsed.spans[static_cast<int>(TextField::Topic)] = SpanOf(topic, length == 0 ? 0 : length - 1);
  }
}

// Keeps the field a step found: its text lies at r in the line and is length characters long.
void StoreField(CatalogLineFields& parsed, std::string_view line, const Step& step, std::size_t r, std::size_t length) {
  switch (step.store) {
    case Store::Nothing:
      break;
    case Store::Text:
      parsed.spans[static_cast<std::size_t>(step.field)] = SpanOf(r, length);
      break;
    case Store::TrimmedText:
      parsed.spans[static_cast<std::size_t>(step.field)] = TrimmedSpan(line, r, line.substr(r, length));
      break;
    case Store::Unzipped:
      parsed.spans[kUnzippedSpan] = SpanOf(r, length);
      break;
    case Store::Zipped:
      parsed.spans[kZippedSpan] = SpanOf(r, length);
      break;
  }
}

// A well-formed line's separators are its first fifteen semicolons, one per step in order. When each step's
// first candidate, the next semicolon, is a match, that is what the step machine would find: the semicolons
// before it all lie before R. Then the fields follow without a search; false when some step's candidate does
// not match, and the step machine decides.
bool ReadWellFormed(std::string_view line, const std::uint32_t* semicolons, std::size_t count,
                    CatalogLineFields& parsed) {
  if (count < std::size(kSteps) + 1) return false;
  const char* data = line.data();
  const std::size_t size = line.size();
  auto matches = [data, size](std::size_t q, std::size_t r, Separator sep) {
    return q >= r + sep.quote_before && q + sep.quote_after < size && (sep.quote_before == 0 || data[q - 1] == '"') &&
           (sep.quote_after == 0 || data[q + 1] == '"');
  };
  if (!matches(semicolons[0], 0, kSemicolonQuote)) return false;
  std::size_t found = semicolons[0];  // where the last separator begins
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& step = kSteps[i];
    const std::size_t r = found + step.advance;
    const std::size_t q = semicolons[i + 1];
    if (!matches(q, r, step.separator)) return false;
    found = q - step.separator.quote_before;
    StoreField(parsed, line, step, r, found - r);
  }
  ReadTopic(line, found + 1, parsed);
  return true;
}

template <typename Semicolons>
CatalogLineFields ReadSteps(std::string_view line, Semicolons& semicolons) {
  CatalogLineFields parsed;
  // p is 1-based within R and 0 after a failed search, so that the advance cuts a - 1 characters either way.
  auto position = [](std::size_t found, std::size_t r) { return found == kNotFound ? 0 : found - r + 1; };
  std::size_t r = 0;  // where the remainder R begins in the line; R always runs to the line's end
  std::size_t p = position(FindSeparator(line, semicolons, 0, kSemicolonQuote), 0);
  for (const Step& step : kSteps) {
    r = std::min(line.size(), r + p + step.advance - 1);
    p = position(FindSeparator(line, semicolons, r, step.separator), r);
    if (p == 0) continue;
    StoreField(parsed, line, step, r, p - 1);
  }
  ReadTopic(line, std::min(line.size(), r + p), parsed);
  return parsed;
}

}  // namespace

namespace {

CatalogLineFields ReadListed(std::string_view line, SemicolonList& list) {
  CatalogLineFields parsed;
  if (ReadWellFormed(line, list.Positions(), list.Count(), parsed)) return parsed;
  return ReadSteps(line, list);
}

// Lines this long, or with more semicolons than a list takes, go the general way: rare, and never faster.
constexpr std::size_t kListedLineLimit = std::size_t{1} << 31;

}  // namespace

CatalogLineFields LocateNextCatalogLine(std::string_view bytes, std::size_t& line_length) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  SemicolonList list;
  // One pass over the line finds both its end and its semicolons, 64 bytes at a time.
  for (std::size_t i = 0; i < kListedLineLimit; i += 64) {
    BlockMasks masks;
    if (i + 64 <= size) {
      masks = Masks64(data + i);
    } else if (i >= size) {
      line_length = size;
      list.SetLineSize(size);
      return ReadListed(bytes, list);
    } else if (size >= 64) {
      // The last block ends with the bytes and overlaps the one before; drop the bits already seen.
      masks = Masks64(data + size - 64);
      masks.semicolons >>= i - (size - 64);
      masks.breaks >>= i - (size - 64);
    } else {
      char padded[64] = {};
      std::memcpy(padded, data, size);
      masks = Masks64(padded);
    }
    if (masks.breaks != 0) {
      const std::uint64_t before_break = (masks.breaks & (~masks.breaks + 1)) - 1;
      if (!list.Add(masks.semicolons & before_break, i)) break;
      line_length = i + static_cast<std::size_t>(std::countr_zero(masks.breaks));
      list.SetLineSize(line_length);
      return ReadListed(bytes.substr(0, line_length), list);
    }
    if (!list.Add(masks.semicolons, i)) break;
  }
  const auto* cr = static_cast<const char*>(std::memchr(data, '\r', size));
  const auto* lf =
      static_cast<const char*>(std::memchr(data, '\n', cr == nullptr ? size : static_cast<std::size_t>(cr - data)));
  line_length = static_cast<std::size_t>((lf != nullptr ? lf : cr != nullptr ? cr : data + size) - data);
  return LocateCatalogFields(bytes.substr(0, line_length));
}

CatalogLineFields LocateCatalogFields(std::string_view line) {
  line = line.substr(0, std::min<std::size_t>(line.size(), FieldSpan::kAbsent - 1));
  SemicolonList list;
  if (list.Collect(line)) return ReadListed(line, list);
  SemicolonBlocks blocks(line);
  return ReadSteps(line, blocks);
}

SizeKb ReadSizeField(std::string_view line, FieldSpan span) {
  if (span.offset == FieldSpan::kAbsent) return {};
  return ReadSize(line.substr(span.offset, span.length));
}

ParsedCatalogLine ParseCatalogLine(std::string_view line) {
  const CatalogLineFields fields = LocateCatalogFields(line);
  ParsedCatalogLine parsed;
  std::copy_n(fields.spans.begin(), kTextFieldCount, parsed.text.begin());
  parsed.unzipped = ReadSizeField(line, fields.spans[kUnzippedSpan]);
  parsed.zipped = ReadSizeField(line, fields.spans[kZippedSpan]);
  return parsed;
}

}  // namespace qob
