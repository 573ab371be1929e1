#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "help_reader/rtf_document.h"

namespace qob {

// Bounds that keep a damaged or hostile help document from costing more than a real one could.
inline constexpr std::size_t kMaxRtfBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxRtfGroupDepth = 512;
inline constexpr std::size_t kMaxRtfFonts = 1024;
inline constexpr std::size_t kMaxRtfColors = 1024;
inline constexpr std::size_t kMaxRtfElements = 200'000;            // paragraphs, runs and table cells together
inline constexpr std::size_t kMaxRtfTextBytes = 16 * 1024 * 1024;  // UTF-8 text of the whole document
inline constexpr int kMaxRtfTableColumns = 64;

enum class RtfError { kNone, kNotRtf, kTooLarge };

struct RtfReadResult {
  RtfError error = RtfError::kNone;
  RtfDocument document;  // empty unless error is kNone
  bool ok() const { return error == RtfError::kNone; }
};

// Reads a rich-text document; fails only when the bytes do not begin with "{\rtf" or exceed kMaxRtfBytes.
// Damaged input gives whatever could be read; it never throws.
RtfReadResult ReadRtf(std::string_view bytes);

// The document's text in UTF-8: one line per paragraph, a table row per line with its cells separated by tabs.
std::string RtfPlainText(const RtfDocument& document);

}  // namespace qob
