#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace qob {

// The eight text fields of a title, in catalog order.
enum class TextField : std::uint8_t { FileName, Title, Version, Subtitle, SystemCode, Description, Folder, Topic };
inline constexpr int kTextFieldCount = 8;

enum class SizeField : std::uint8_t { UnzippedKb, ZippedKb };

// A size field: a number of kilobytes, "n/d" (no positive size) or "*" (the line had no such field).
struct SizeKb {
  static constexpr std::uint64_t kMissing = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t kNotAvailable = kMissing - 1;
  std::uint64_t value = kMissing;

  bool operator==(const SizeKb&) const = default;
  // " 1500", "n/d" or "*".
  std::string Text() const;
};

// The text the catalog reader gives a field that the line did not hold.
inline constexpr std::string_view kMissingField = "*";

}  // namespace qob
