#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qob {

// A record index as every qobcat subcommand takes it: decimal digits only (no sign, blank, prefix or point),
// naming one of the record_count records. Anything else is no index.
inline std::optional<std::int64_t> ParseRecordIndex(std::string_view text, std::int64_t record_count) {
  if (text.empty() || text.size() > 18) return std::nullopt;  // 18 digits cannot overflow
  std::int64_t index = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + (c - '0');
  }
  if (index >= record_count) return std::nullopt;
  return index;
}

// "qobcat: no record with index <text> (the catalog has <n>)", the message for a text ParseRecordIndex refuses.
inline std::string BadIndexMessage(std::string_view text, std::int64_t record_count) {
  return "no record with index \"" + std::string(text) + "\" (the catalog has " + std::to_string(record_count) + ")";
}

}  // namespace qob
