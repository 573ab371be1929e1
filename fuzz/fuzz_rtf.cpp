// Feeds arbitrary bytes to the help document reader and checks what it promises about any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "help_reader/rtf_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    if (length == 3) {
      const auto c =
          static_cast<char32_t>(((lead & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6));
      if (c >= 0xD800 && c <= 0xDFFF) return false;  // surrogates are joined or replaced, never passed on
    }
    i += length;
  }
  return true;
}

std::size_t CountParagraphs(const qob::RtfDocument& document) {
  std::size_t count = 0;
  for (const qob::RtfBlock& block : document.blocks) {
    if (std::holds_alternative<qob::RtfParagraph>(block)) {
      ++count;
      continue;
    }
    const auto& table = std::get<qob::RtfTable>(block);
    Check(table.columns >= 1 && table.columns <= qob::kMaxRtfTableColumns);
    for (const qob::RtfTableRow& row : table.rows) {
      Check(!row.cells.empty() && row.cells.size() <= static_cast<std::size_t>(table.columns));
      for (const qob::RtfTableCell& cell : row.cells) count += cell.paragraphs.size();
    }
    count += table.rows.size() * static_cast<std::size_t>(table.columns);
  }
  return count;
}

void CheckDocument(const qob::RtfDocument& document) {
  const std::string text = qob::RtfPlainText(document);
  Check(IsValidUtf8(text));
  // Paragraph ends, tabs and cell separators come on top of the run text, one per element at most.
  Check(text.size() <= qob::kMaxRtfTextBytes + 4 * qob::kMaxRtfElements);
  Check(CountParagraphs(document) <= 2 * qob::kMaxRtfElements);
  Check(document.fonts.size() <= qob::kMaxRtfFonts);
  for (const qob::RtfBlock& block : document.blocks) {
    if (const auto* paragraph = std::get_if<qob::RtfParagraph>(&block)) {
      for (const qob::RtfRun& run : paragraph->runs) {
        Check(!run.text.empty());
        Check(run.format.font >= -1 && run.format.font < static_cast<int>(document.fonts.size()));
        Check(run.format.size_half_points >= 2 && run.format.size_half_points <= 800);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const qob::RtfReadResult raw = qob::ReadRtf(bytes);
  if (raw.ok()) CheckDocument(raw.document);
  // Most inputs lack the signature; read them as a document body as well so the fuzzer explores the reader.
  const qob::RtfReadResult wrapped = qob::ReadRtf("{\\rtf1 " + std::string(bytes));
  Check(wrapped.ok() || size + 7 > qob::kMaxRtfBytes);
  if (wrapped.ok()) CheckDocument(wrapped.document);
  return 0;
}
