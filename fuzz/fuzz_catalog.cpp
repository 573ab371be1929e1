// Fuzzes the catalog reader: any bytes, taken as a whole catalog, load without a crash into one record per
// line, and every record holds only what the reader may give it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_line.h"
#include "catalog/title_store.h"
#include "fuzz/reference_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Lines as the loader sees them: breaks at CR LF, lone LF and lone CR; no line after a final break.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

bool IsSizeText(const std::string& text) {
  if (text == "*" || text == "n/d") return true;
  if (text.size() < 2 || text[0] != ' ') return false;
  return text.find_first_not_of("0123456789", 1) == std::string::npos;
}

void CheckRecord(const qob::TitleStore& store, std::int64_t index, std::string_view line) {
  const qob::reference::Record expected = qob::reference::ReadLine(line);
  for (int f = 0; f < qob::kTextFieldCount; ++f) {
    std::string_view text = store.Text(index, static_cast<qob::TextField>(f));
    Check(text == qob::kMissingField || line.find(text) != std::string_view::npos);
    Check(text == expected.text[static_cast<std::size_t>(f)]);
  }
  const std::string unzipped = store.Size(index, qob::SizeField::UnzippedKb).Text();
  const std::string zipped = store.Size(index, qob::SizeField::ZippedKb).Text();
  Check(IsSizeText(unzipped) && IsSizeText(zipped));
  // The reference leaves sizes of more than 18 digits unchecked (empty text).
  Check(expected.unzipped.empty() || unzipped == expected.unzipped);
  Check(expected.zipped.empty() || zipped == expected.zipped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The whole input as one line: every span lies inside it.
  const qob::ParsedCatalogLine parsed = qob::ParseCatalogLine(bytes);
  for (const qob::FieldSpan& span : parsed.text) {
    Check(span.offset == qob::FieldSpan::kAbsent || std::size_t{span.offset} + span.length <= size);
  }

  auto buffer = std::make_unique<char[]>(size);
  if (size > 0) std::memcpy(buffer.get(), data, size);
  qob::TitleStore loaded;
  loaded.LoadFromBytes(std::move(buffer), size);
  const std::vector<std::string_view> lines = SplitLines(bytes);
  Check(loaded.RecordCount() == static_cast<std::int64_t>(qob::CountCatalogLines(bytes)));
  Check(loaded.RecordCount() == static_cast<std::int64_t>(lines.size()));

  qob::TitleStore added;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    added.AddCatalogLine(lines[i]);
    CheckRecord(loaded, static_cast<std::int64_t>(i), lines[i]);
    CheckRecord(added, static_cast<std::int64_t>(i), lines[i]);
  }
  return 0;
}
