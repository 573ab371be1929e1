// Lines shaped to reach every path of the reader: a well-formed line with one edit at every position (so each
// step's separator goes missing, moves or gains a twin), separators on the 64-byte block borders, more
// semicolons than a line usually holds, and lines too long for compact records. Every record must be what the
// literal reader gives, whether added line by line, read by ParseCatalogLine, or loaded from a whole catalog.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog_line.h"
#include "catalog/title_store.h"
#include "fuzz/reference_reader.h"

namespace qob {
namespace {

const std::string kWellFormed =
    "17;\"EDITOR.ZIP\";\"Editor de textos\";\"2.1\";\"Incluye manual\";\"x\";\" 3 \";\"Editor \xE1gil.\";\"x\";0;"
    "\"\\UTIL\\WIN\";\"x\";0;1536000;614400;\"[22] UTILIDADES\"";

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The well-formed line with its description replaced.
std::string WithDescription(const std::string& description) {
  std::string line = kWellFormed;
  const std::string old = "Editor \xE1gil.";
  return line.replace(line.find(old), old.size(), description);
}

std::vector<std::string> EditedLines() {
  // Separator characters, their high-bit twins (0xBB is ';' + 0x80, 0xA2 is '"' + 0x80), blanks and digits.
  static const char* const kInserts[] = {";", "\"", " ", "] ", "\xBB", "\xA2", "7"};
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= kWellFormed.size(); ++at) {
    if (at < kWellFormed.size()) lines.push_back(std::string(kWellFormed).erase(at, 1));
    for (const char* insert : kInserts) lines.push_back(std::string(kWellFormed).insert(at, insert));
  }
  return lines;
}

std::vector<std::string> BlockBorderLines() {
  std::vector<std::string> lines;
  // Leading fields of 1 to 140 characters move every separator across the 64-byte borders; cut versions end
  // at every length around them.
  for (std::size_t lead = 1; lead <= 140; ++lead) {
    const std::string line = std::string(lead, '9') + kWellFormed.substr(2);
    lines.push_back(line);
    lines.push_back(line.substr(0, lead + 60));
  }
  for (std::size_t length = 0; length <= kWellFormed.size(); ++length) lines.push_back(kWellFormed.substr(0, length));
  return lines;
}

std::vector<std::string> ManySemicolonLines() {
  return {WithDescription(Repeat(";", 70)),
          WithDescription(Repeat("a;", 100)),
          Repeat(";\"", 90),
          Repeat("\";\"", 40) + kWellFormed,
          kWellFormed + Repeat(";", 80),
          Repeat(";", 64),
          Repeat(";", 65)};
}

std::vector<std::string> LongLines() {
  return {WithDescription(std::string(70000, 'd')), WithDescription(std::string(65600, 'd') + Repeat(";x", 40)),
          std::string(65533, 'x') + kWellFormed, std::string(70000, 'x'), kWellFormed + std::string(66000, 'z')};
}

void ExpectAsReference(const TitleStore& store, std::int64_t index, const std::string& line) {
  const reference::Record expected = reference::ReadLine(line);
  for (int f = 0; f < kTextFieldCount; ++f) {
    ASSERT_EQ(store.Text(index, static_cast<TextField>(f)), expected.text[static_cast<std::size_t>(f)])
        << "record " << index << " field " << f << " of line [" << line.substr(0, 300) << "]";
  }
  ASSERT_EQ(store.Size(index, SizeField::UnzippedKb).Text(), expected.unzipped) << index;
  ASSERT_EQ(store.Size(index, SizeField::ZippedKb).Text(), expected.zipped) << index;
}

TEST(CatalogLineShapes, EveryShapeReadsAsTheLiteralAlgorithm) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::size_t copies;  // enough copies of a large case make a catalog that is read in two halves
  };
  const Case cases[] = {{"one edit at every position", EditedLines(), 1},
                        {"separators on block borders", BlockBorderLines(), 1},
                        {"many semicolons", ManySemicolonLines(), 1},
                        {"lines too long for compact records", LongLines(), 16}};
  static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    for (std::size_t copy = 0; copy < c.copies; ++copy) lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    TitleStore added;
    std::string catalog;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      added.AddCatalogLine(lines[i]);
      // An empty line followed by a lone LF would make CR LF with a lone CR before it: keep CR LF there.
      catalog += lines[i] + (lines[i].empty() ? "\r\n" : kBreaks[i % std::size(kBreaks)]);

      const reference::Record expected = reference::ReadLine(lines[i]);
      const ParsedCatalogLine parsed = ParseCatalogLine(lines[i]);
      for (int f = 0; f < kTextFieldCount; ++f) {
        const FieldSpan span = parsed.text[static_cast<std::size_t>(f)];
        const std::string text =
            span.offset == FieldSpan::kAbsent ? std::string(kMissingField) : lines[i].substr(span.offset, span.length);
        ASSERT_EQ(text, expected.text[static_cast<std::size_t>(f)]) << "line " << i << " field " << f;
      }
      ASSERT_EQ(parsed.unzipped.Text(), expected.unzipped) << "line " << i;
      ASSERT_EQ(parsed.zipped.Text(), expected.zipped) << "line " << i;
    }
    auto bytes = std::make_unique<char[]>(catalog.size());
    std::memcpy(bytes.get(), catalog.data(), catalog.size());
    TitleStore loaded;
    loaded.LoadFromBytes(std::move(bytes), catalog.size());
    ASSERT_EQ(added.RecordCount(), static_cast<std::int64_t>(lines.size()));
    ASSERT_EQ(loaded.RecordCount(), static_cast<std::int64_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ExpectAsReference(added, static_cast<std::int64_t>(i), lines[i]);
      ExpectAsReference(loaded, static_cast<std::int64_t>(i), lines[i]);
    }
  }
}

}  // namespace
}  // namespace qob
