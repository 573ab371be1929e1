#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "help_reader/rtf_document.h"
#include "text/error.h"

namespace qob {

// Bounds that keep a damaged or hostile help document from costing more than a real one could.
inline constexpr std::size_t kMaxRtfBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kMaxRtfGroupDepth = 512;
inline constexpr std::size_t kMaxRtfFonts = 1024;
inline constexpr std::size_t kMaxRtfColors = 1024;
inline constexpr std::size_t kMaxRtfElements = 200'000;            // paragraphs, runs and table cells together
inline constexpr std::size_t kMaxRtfTextBytes = 16 * 1024 * 1024;  // UTF-8 text of the whole document
inline constexpr int kMaxRtfTableColumns = 64;

// The reasons a help document is refused, as the error's reason gives them.
inline constexpr std::string_view kRtfNotRtfReason = "not a rich-text document (no \"{\\rtf\" at its start)";
inline constexpr std::string_view kRtfTooLargeReason = "larger than 8 MiB";

struct RtfReadResult {
  std::optional<Error> error;  // "cannot read" and why; the document is empty then
  RtfDocument document;
  bool ok() const { return !error.has_value(); }
};

// Reads a rich-text document; fails only when the bytes do not begin with "{\rtf" or exceed kMaxRtfBytes.
// Damaged input gives whatever could be read; it never throws.
RtfReadResult ReadRtf(std::string_view bytes);

// The same from a file: also fails, naming the file, when it is missing, not a regular file or unreadable.
RtfReadResult ReadRtfFile(const std::filesystem::path& file);

// The document's text in UTF-8: one line per paragraph, a table row per line with its cells separated by tabs.
std::string RtfPlainText(const RtfDocument& document);

}  // namespace qob
