// Fuzzes the two text matchers of the search: any bytes, cut at their first zero byte into a needle and a
// haystack, give the answer of folding both through the matcher's table and looking with std::string::find; and
// no matcher reads outside the haystack (the accent-forgiving scan loads 16 bytes at a time).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/text_ops.h"
#include "text/windows1252.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Reference(std::string_view haystack, std::string_view needle, const std::array<unsigned char, 256>& table) {
  if (haystack.empty()) return false;
  std::string h(haystack), n(needle);
  for (char& c : h) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  for (char& c : n) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return h.find(n) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t cut = bytes.find('\0');
  if (cut == std::string_view::npos) cut = std::min<std::size_t>(bytes.size(), 3);
  // A search text is short and a field below 64 KiB; the caps keep the quadratic worst cases of plain substring
  // search (in the matchers and the reference alike) from turning a large input into a timeout.
  std::string_view needle = bytes.substr(0, std::min<std::size_t>(cut, 64));
  std::string_view rest = bytes.substr(std::min(cut + 1, bytes.size()), 64 * 1024);
  // The haystack in a buffer of its own size, so that a read past its end is caught.
  std::unique_ptr<char[]> owned(new char[rest.size()]);
  std::memcpy(owned.get(), rest.data(), rest.size());
  std::string_view haystack(owned.get(), rest.size());
  Check(qob::ContainsIgnoringCase(haystack, needle) == Reference(haystack, needle, qob::kFoldCaseTable));
  Check(qob::AccentFoldingMatcher(needle).FoundIn(haystack) == Reference(haystack, needle, qob::kFoldAccentsTable));
  return 0;
}
