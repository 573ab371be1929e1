#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalog/title_store.h"
#include "fuzz/reference_reader.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

// Lines built from the pieces the reader reacts to, so separators collide, repeat, and go missing.
std::string RandomLine(std::mt19937& rng) {
  static const char* const kPieces[] = {"\";\"", "\";",         ";\"",  ";",  "\"",    "] ",     "]",
                                        " ",     "  7 ",        "1024", "-5", "0",     "2047.9", "abc",
                                        "x",     "\\UTIL\\WIN", "\xF1", "\t", "[22] ", "."};
  std::string line;
  int count = static_cast<int>(rng() % 60);
  for (int i = 0; i < count; ++i) line += kPieces[rng() % std::size(kPieces)];
  return line;
}

void ExpectSameAsReference(const TitleStore& store, std::int64_t index, std::string_view line) {
  reference::Record expected = reference::ReadLine(line);
  for (int f = 0; f < kTextFieldCount; ++f) {
    EXPECT_EQ(store.Text(index, static_cast<TextField>(f)), expected.text[static_cast<std::size_t>(f)])
        << "field " << f << " of line [" << line << "]";
  }
  EXPECT_EQ(store.Size(index, SizeField::UnzippedKb).Text(), expected.unzipped) << line;
  EXPECT_EQ(store.Size(index, SizeField::ZippedKb).Text(), expected.zipped) << line;
}

TEST(CatalogReaderReference, RandomLinesReadAsTheLiteralAlgorithmReadsThem) {
  std::mt19937 rng(1998);
  TitleStore store;
  std::string catalog;
  std::vector<std::string> lines;
  for (int i = 0; i < 5000; ++i) {
    lines.push_back(RandomLine(rng));
    store.AddCatalogLine(lines.back());
    catalog += lines.back() + "\r\n";
  }
  // A well-formed line as well, so every field is reached at least once.
  lines.push_back(
      "17;\"EDITOR.ZIP\";\"Editor de textos\";\"2.1\";\"Incluye manual\";\"x\";\" 3 \";\"Editor.\";\"x\";0;"
      "\"\\UTIL\\WIN\";\"x\";0;1536000;614400;\"[22] UTILIDADES\"");
  store.AddCatalogLine(lines.back());
  catalog += lines.back();
  for (std::size_t i = 0; i < lines.size(); ++i) ExpectSameAsReference(store, static_cast<std::int64_t>(i), lines[i]);

  auto bytes = std::make_unique<char[]>(catalog.size());
  std::memcpy(bytes.get(), catalog.data(), catalog.size());
  TitleStore loaded;
  loaded.LoadFromBytes(std::move(bytes), catalog.size());
  ASSERT_EQ(loaded.RecordCount(), static_cast<std::int64_t>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) ExpectSameAsReference(loaded, static_cast<std::int64_t>(i), lines[i]);
}

// Catalogs of several megabytes are read in two halves: the records must come out as line by line, whatever
// line break lies at the cut, and also when the only breaks are lone CRs (no LF to cut after).
TEST(CatalogReaderReference, LargeCatalogsLoadAsLineByLine) {
  std::mt19937 rng(7);
  std::vector<std::string> lines;
  std::string mixed;
  std::string cr_only;
  static const char* const kBreaks[] = {"\r\n", "\n", "\r", "\r\n", "\r\n"};
  while (mixed.size() < (std::size_t{5} << 20)) {
    // Never empty: a lone CR, an empty line and an LF would read as one CR LF.
    lines.push_back(std::to_string(lines.size()) + RandomLine(rng));
    mixed += lines.back() + kBreaks[rng() % std::size(kBreaks)];
    cr_only += lines.back() + "\r";
  }
  TitleStore expected;
  for (const std::string& line : lines) expected.AddCatalogLine(line);

  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t extra_records;
  };
  const Case cases[] = {
      {"mixed breaks", mixed, 0}, {"lone CRs only", cr_only, 0}, {"last line open", mixed + "x;\"A\";\"", 1}};
  const testing::TempFolder folder;
  const std::filesystem::path file = folder / "ficheros.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    TitleStore loaded;
    ASSERT_FALSE(LoadCatalogFile(loaded, file).has_value());
    ASSERT_EQ(loaded.RecordCount(), expected.RecordCount() + c.extra_records);
    ASSERT_EQ(static_cast<std::int64_t>(CountCatalogLines(c.bytes)), loaded.RecordCount());
    for (std::int64_t i = 0; i < expected.RecordCount(); ++i) {
      for (int f = 0; f < kTextFieldCount; ++f) {
        const auto field = static_cast<TextField>(f);
        ASSERT_EQ(loaded.Text(i, field), expected.Text(i, field)) << "record " << i << " field " << f;
      }
      ASSERT_EQ(loaded.Size(i, SizeField::UnzippedKb), expected.Size(i, SizeField::UnzippedKb)) << i;
      ASSERT_EQ(loaded.Size(i, SizeField::ZippedKb), expected.Size(i, SizeField::ZippedKb)) << i;
    }
    if (c.extra_records > 0) {
      EXPECT_EQ(loaded.Text(loaded.RecordCount() - 1, TextField::FileName), "A");
    }
  }
  std::filesystem::remove(file);
}

// The lines of a catalog as the reference reads them: a line ends at CR LF, a lone CR or a lone LF, and the last
// one may lack its break.
std::vector<std::string_view> ReferenceLines(std::string_view bytes) {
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

// A 5 MiB catalog is read as two halves cut after the first LF at or past its middle. Whatever lies at the middle
// (a line of 64 KiB and more, a CR LF cut in two, lone CRs with the next LF far away, no LF at all after it), the
// fast reader must give every record as the reference gives it.
TEST(CatalogReaderReference, LinesAcrossTheTwoThreadSplitReadAsTheReferenceReadsThem) {
  std::mt19937 rng(16);
  const std::string well_formed =
      "17;\"EDITOR.ZIP\";\"Editor de textos\";\"2.1\";\"Incluye manual\";\"x\";\" 3 \";\"Editor.\";\"x\";0;"
      "\"\\UTIL\\WIN\";\"x\";0;1536000;614400;\"[22] UTILIDADES\"";
  std::string long_line = well_formed;
  long_line.insert(long_line.find("Editor."), std::string(200 * 1024, 'd'));  // a description of 200 KiB
  struct Case {
    const char* name;
    std::string middle;           // bytes that hold the middle of the catalog
    std::size_t middle_offset;    // where in them the middle falls
    std::string_view tail_break;  // the line break of the lines after them
  };
  const std::string crs_then_lf = [&] {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += RandomLine(rng) + "\r";
    return text + "\n";
  }();
  const Case cases[] = {
      {"a line of 200 KiB across the middle", long_line + "\r\n", 100 * 1024, "\r\n"},
      {"a line as long as a long line, ending at the middle", std::string(65534, 'x') + "\r\n", 65534, "\r\n"},
      {"the middle between CR and LF", well_formed + "\r\n", well_formed.size() + 1, "\r\n"},
      {"the middle right after an LF", well_formed + "\n", well_formed.size() + 1, "\n"},
      {"the middle on the LF", well_formed + "\n", well_formed.size(), "\n"},
      {"lone CRs, the next LF far away", crs_then_lf, 10, "\r"},
      {"no LF after the middle", well_formed + "\r", 5, "\r"},
  };
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "qob-split-catalog.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lines of some hundred bytes, as real catalog lines are; what they hold is random.
    auto next_line = [&rng] { return RandomLine(rng) + std::string(rng() % 800, 'a') + RandomLine(rng); };
    std::string head;
    while (head.size() < (std::size_t{5} << 20) / 2 - c.middle_offset) head += next_line() + "\r\n";
    std::string bytes = head + c.middle;
    const std::size_t middle = head.size() + c.middle_offset;
    // Lines after the middle, then a filler line that makes the whole twice the middle.
    while (bytes.size() + 4096 < 2 * middle) {
      bytes += std::to_string(bytes.size()) + next_line() + std::string(c.tail_break);
    }
    bytes += std::string(2 * middle - bytes.size(), 'f');
    ASSERT_EQ(bytes.size() / 2, middle);
    ASSERT_GE(bytes.size(), std::size_t{4} << 20);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    TitleStore store;
    ASSERT_FALSE(LoadCatalogFile(store, file).has_value());
    const std::vector<std::string_view> lines = ReferenceLines(bytes);
    ASSERT_EQ(store.RecordCount(), static_cast<std::int64_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ExpectSameAsReference(store, static_cast<std::int64_t>(i), lines[i]);
      if (::testing::Test::HasFailure()) break;  // one bad record tells enough
    }
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace qob
