/*
 * Tests how a catalog becomes records in a TitleStore: which line breaks make records, that a
 * blank line keeps its index, that bytes stay Windows-1252, that line-by-line and whole-buffer
 * loading agree, and how a catalog file is found, read or refused. FromBytes feeds raw bytes to a
 * store. The CatalogFolder fixture writes files into a temporary folder that FindCatalogFile
 * searches and LoadCatalogFile reads. A failed load leaves the store empty, even if it held
 * records before.
 */
#include "catalog/title_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "disc/disc.h"
#include "tests/support/temp_folder.h"
#include "text/windows1252.h"

namespace qob {
namespace {

// The store takes the buffer along with the count of text bytes. The buffer has one byte more than
// the text, and that byte is zero because make_unique value-initializes the array.
TitleStore FromBytes(std::string_view bytes) {
  auto buffer = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  TitleStore store;
  store.LoadFromBytes(std::move(buffer), bytes.size());
  return store;
}

// One catalog line of 16 semicolon-separated fields. The title "Alpha" sits at offsets 11 to 15,
// which other tests overwrite with replace(11, 5, ...).
constexpr std::string_view kLine =
    "1;\"A.ZIP\";\"Alpha\";\"1\";\"*\";\"x\";\"4\";\"Desc\";\"x\";0;\"\\D\";\"x\";0;10;20;\"[1] T\"";

TEST(LoadCatalog, LineBreaksDecideTheRecordCount) {
  struct Case {
    std::string name;
    std::string bytes;
    std::int64_t records;
  };
  const std::string l(kLine);
  // A final break ends the last record without adding another, but a break after an empty line
  // adds an empty record. For example, "l\r\nl\r\n\r\n" gives 3 records, and "\r\n" alone gives 1.
  // CR followed by CRLF counts as two breaks, so an empty line sits between them.
  const std::vector<Case> cases = {
      {"empty file", "", 0},
      {"last line without break", l + "\r\n" + l, 2},
      {"last line with break", l + "\r\n" + l + "\r\n", 2},
      {"trailing empty line", l + "\r\n" + l + "\r\n\r\n", 3},
      {"lone LF", l + "\n" + l + "\n", 2},
      {"lone CR", l + "\r" + l + "\r", 2},
      {"mixed endings", l + "\r\n" + l + "\n" + l + "\r" + l, 4},
      {"CR CR LF is an empty line between", l + "\r\r\n" + l, 3},
      {"only a break", "\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleStore store = FromBytes(c.bytes);
    EXPECT_EQ(store.RecordCount(), c.records);
    EXPECT_EQ(CountCatalogLines(c.bytes), static_cast<std::size_t>(c.records));
    for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
      std::string_view title = store.Text(i, TextField::Title);
      // A record from an empty line has the title "*".
      EXPECT_TRUE(title == "Alpha" || title == "*") << title;
    }
  }
}

TEST(LoadCatalog, BlankLineKeepsItsIndexAndLaterIndexesFollowLineNumbers) {
  std::string bytes = std::string(kLine) + "\r\n\r\n" + std::string(kLine).replace(11, 5, "Gamma");
  TitleStore store = FromBytes(bytes);
  ASSERT_EQ(store.RecordCount(), 3);
  EXPECT_EQ(store.Text(0, TextField::Title), "Alpha");
  // Every text field of a blank record reads "*", and so does its zipped size.
  for (int f = 0; f < kTextFieldCount; ++f) EXPECT_EQ(store.Text(1, static_cast<TextField>(f)), "*");
  EXPECT_EQ(store.Size(1, SizeField::ZippedKb).Text(), "*");
  EXPECT_EQ(store.Text(2, TextField::Title), "Gamma");
}

TEST(LoadCatalog, IdenticalLinesGiveTwoRecords) {
  TitleStore store = FromBytes(std::string(kLine) + "\r\n" + std::string(kLine));
  ASSERT_EQ(store.RecordCount(), 2);
  EXPECT_EQ(store.Text(0, TextField::Title), store.Text(1, TextField::Title));
}

TEST(LoadCatalog, BytesStayWindows1252AndDecodeWithoutTheLocale) {
  // "Compresión" in Windows-1252, and the five undefined bytes.
  std::string title = "Compresi\xF3n \x81\x8D\x8F\x90\x9D \x80";
  TitleStore store;
  // A line with only four fields still loads, and its title is kept byte for byte.
  store.AddCatalogLine("1;\"A.ZIP\";\"" + title + "\";\"1\"");
  EXPECT_EQ(store.Text(0, TextField::Title), title);
  // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the same code points, U+0081 and so on, and 0x80
  // maps to the euro sign.
  EXPECT_EQ(Windows1252ToUtf8(store.Text(0, TextField::Title)),
            "Compresi\u00F3n \u0081\u008D\u008F\u0090\u009D \u20AC");
  // In the other direction, a character with no Windows-1252 byte becomes '?'.
  EXPECT_EQ(Utf8ToWindows1252("Compresi\u00F3n \u20AC \u4E2D"), "Compresi\xF3n \x80 ?");
}

TEST(LoadCatalog, AddCatalogLineAndLoadFromBytesAgree) {
  std::string bytes;
  TitleStore added;
  // 300 lines with the titles T0 to T299, each ended by CRLF in the buffer.
  for (int i = 0; i < 300; ++i) {
    std::string line = std::string(kLine).replace(11, 5, "T" + std::to_string(i));
    added.AddCatalogLine(line);
    bytes += line + "\r\n";
  }
  TitleStore loaded = FromBytes(bytes);
  ASSERT_EQ(loaded.RecordCount(), added.RecordCount());
  for (std::int64_t i = 0; i < loaded.RecordCount(); ++i) {
    EXPECT_EQ(loaded.Text(i, TextField::Title), added.Text(i, TextField::Title));
    EXPECT_EQ(loaded.Size(i, SizeField::ZippedKb), added.Size(i, SizeField::ZippedKb));
  }
}

class CatalogFolder : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& bytes) { testing::WriteFile(folder_ / name, bytes); }
  testing::TempFolder temp_;
  const std::filesystem::path folder_ = temp_.path();
};

TEST_F(CatalogFolder, ReadsExactNameFirstThenAnyLetterCase) {
  Write("FICHEROS.TXT", std::string(kLine));
  // Only the upper-case name exists, so it is found by the search that ignores letter case.
  EXPECT_EQ(FindCatalogFile(folder_).filename(), "FICHEROS.TXT");
  Write("ficheros.txt", std::string(kLine) + "\n" + std::string(kLine));
  // Once the exact name exists, it wins over the other spelling.
  EXPECT_EQ(FindCatalogFile(folder_).filename(), "ficheros.txt");
  TitleStore store;
  // No error means success, and the two records come from the lower-case file.
  EXPECT_FALSE(LoadCatalogFile(store, FindCatalogFile(folder_)).has_value());
  EXPECT_EQ(store.RecordCount(), 2);
}

TEST_F(CatalogFolder, MissingOrUnreadableCatalogIsAnErrorWithItsReason) {
  TitleStore store;
  store.AddCatalogLine(kLine);
  // With no catalog present, the exact name is still returned, the load reports ENOENT, and the
  // record added before is dropped.
  auto error = LoadCatalogFile(store, FindCatalogFile(folder_));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->path, folder_ / "ficheros.txt");
  EXPECT_EQ(error->reason, std::generic_category().message(ENOENT));
  EXPECT_EQ(error->Message(), "cannot read " + (folder_ / "ficheros.txt").string() + ": No such file or directory");
  EXPECT_EQ(store.RecordCount(), 0);

  // A folder in the catalog's place fails with EISDIR.
  std::filesystem::create_directory(folder_ / "ficheros.txt");
  error = LoadCatalogFile(store, FindCatalogFile(folder_));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->reason, std::generic_category().message(EISDIR));
}

// Only a regular file is read, and nothing blocks on the way: a catalog that never ends (a device) or that waits
// for a writer (a FIFO) is refused at once, also behind a symbolic link.
TEST_F(CatalogFolder, AnythingButARegularFileIsRefusedAtOnce) {
  const std::filesystem::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder_ / "zero-link");
  std::filesystem::create_symlink(fifo, folder_ / "fifo-link");
  const std::filesystem::path files[] = {fifo, folder_ / "fifo-link", "/dev/zero", "/dev/urandom",
                                         folder_ / "zero-link"};
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    TitleStore store;
    store.AddCatalogLine(kLine);
    // The load runs on its own thread, so an open that blocks shows up as a timeout instead of
    // hanging the test.
    auto load = std::async(std::launch::async, [&] { return LoadCatalogFile(store, file); });
    if (load.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Blocked in the open of the FIFO: a writer that comes and goes lets it go on, so the test can end.
      ADD_FAILURE() << "the load blocked";
      // Opening the FIFO for writing and then closing it lets a reader blocked in its open return.
      std::ofstream writer(fifo);
    }
    const std::optional<Error> error = load.get();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ErrorKind::kNotAFile);
    EXPECT_EQ(error->reason, "not a regular file");
    EXPECT_EQ(error->path, file);
    EXPECT_EQ(store.RecordCount(), 0);
  }
}

TEST_F(CatalogFolder, ACatalogLargerThan4GiBIsRefusedUnread) {
  const std::filesystem::path file = folder_ / "ficheros.txt";
  Write("ficheros.txt", "");
  // The apparent size is one byte past kMaxCatalogBytes, so the load must refuse the file from its
  // size alone.
  std::filesystem::resize_file(file, kMaxCatalogBytes + 1);  // sparse: nothing is written
  TitleStore store;
  const std::optional<Error> error = LoadCatalogFile(store, file);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, ErrorKind::kTooLarge);
  EXPECT_EQ(error->reason, "larger than 4 GiB");
}

}  // namespace
}  // namespace qob
