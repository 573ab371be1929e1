#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bytes/whole_file.h"
#include "catalog/disc_catalog.h"
#include "disc/archived/deflate_index.h"
#include "disc/archived/image_archive.h"
#include "disc/archived/unpacked_image_cache.h"
#include "disc/disc.h"
#include "disc/image/iso_index.h"
#include "tests/support/disc_images.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using testing::ReadHostFile;
using testing::SampleImages;
using testing::TempFolder;
using testing::WriteHostFile;

// Bytes that deflate into blocks of every kind: runs of text (long matches), noise (stored blocks) and short
// repeats, so that access points fall at every bit position of a byte.
std::string MixedBytes(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  std::uint32_t state = 12345;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  while (bytes.size() < size) {
    switch ((next() >> 16) % 3) {
      case 0:
        for (int i = 0; i < 3000; ++i) bytes += "TITULO " + std::to_string(next() % 97) + " ";
        break;
      case 1:
        for (int i = 0; i < 40000; ++i) bytes.push_back(static_cast<char>(next() >> 24));
        break;
      default:
        for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>('a' + (next() >> 28)));
        break;
    }
  }
  bytes.resize(size);
  return bytes;
}

std::string RawDeflate(const std::string& data, int level) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::uint32_t Crc(const std::string& data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

DeflateIndexKey KeyOf(const std::string& compressed, const std::string& data) {
  return DeflateIndexKey{compressed.size() + 100, 1234567890, 42, 30, compressed.size(), data.size()};
}

// Writes the index of compressed into file; the error, if any.
std::optional<Error> WriteIndex(const std::string& compressed, std::uint32_t crc, const DeflateIndexKey& key,
                                const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  std::optional<Error> failure = WriteDeflateIndex(*MakeMemoryBytes(compressed), crc, key, fd, nullptr);
  ::close(fd);
  return failure;
}

Result<DeflateIndex> ReadIndex(const std::filesystem::path& file, const DeflateIndexKey& key) {
  return ReadDeflateIndex(MakeMemoryBytes(ReadHostFile(file), file), key);
}

std::string ReadRange(DiscBytes& bytes, std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  Result<std::size_t> got = bytes.ReadAt(offset, out);
  if (!got) return "<" + got.error().Message() + ">";
  out.resize(*got);
  return out;
}

TEST(DeflateIndex, AnyRangeReadsAsTheBytesThemselves) {
  const std::string data = MixedBytes(6 * kAccessSpan + 12345);
  TempFolder temp;
  for (int level : {1, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string compressed = RawDeflate(data, level);
    const DeflateIndexKey key = KeyOf(compressed, data);
    ASSERT_FALSE(WriteIndex(compressed, Crc(data), key, temp / "index"));
    Result<DeflateIndex> index = ReadIndex(temp / "index", key);
    ASSERT_TRUE(index) << index.error().Message();
    ASSERT_GE(index->points.size(), 5u);
    const std::unique_ptr<DiscBytes> inflated =
        MakeInflatedBytes(MakeMemoryBytes(compressed), std::move(*index), "image.zip");
    ASSERT_EQ(inflated->Size(), data.size());
    struct Range {
      std::uint64_t offset;
      std::size_t size;
    };
    const std::uint64_t span = kAccessSpan;
    const std::vector<Range> ranges = {
        {0, 100},
        {span * 3 + 7, 5000},                // well past a point: started from it
        {span - 10, 2 * span},               // across points
        {10, 10},                            // backwards, to the start
        {data.size() - 50, 50},              // the last bytes
        {span * 3 + 5007, 100000},           // on from where a read stopped
        {span * 2 + 1, kInflateWindow * 3},  // backwards again
    };
    for (const Range& range : ranges) {
      SCOPED_TRACE(std::to_string(range.offset) + "+" + std::to_string(range.size));
      EXPECT_TRUE(ReadRange(*inflated, range.offset, range.size) == data.substr(range.offset, range.size));
    }
    // Short at the end, nothing past it.
    EXPECT_EQ(ReadRange(*inflated, data.size() - 3, 100), data.substr(data.size() - 3));
    EXPECT_EQ(ReadRange(*inflated, data.size(), 10), "");
    // Two readers at once, each reading its own half in pieces, as the menu lists and installs at the same time.
    std::vector<std::string> halves(2);
    std::vector<std::thread> readers;
    for (std::size_t half = 0; half < 2; ++half) {
      readers.emplace_back([&, half] {
        const std::uint64_t begin = half * (data.size() / 2);
        const std::uint64_t end = half == 0 ? data.size() / 2 : data.size();
        for (std::uint64_t at = begin; at < end; at += 70001) {
          halves[half] += ReadRange(*inflated, at, static_cast<std::size_t>(std::min<std::uint64_t>(70001, end - at)));
        }
      });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(halves[0] + halves[1] == data);
  }
}

TEST(DeflateIndex, APointAtEveryBitOfAByteIsUsed) {
  // Points where the block ends inside a byte need the bits before it: each of them read back right.
  const std::string data = MixedBytes(24 * kAccessSpan);
  const std::string compressed = RawDeflate(data, 6);
  const DeflateIndexKey key = KeyOf(compressed, data);
  TempFolder temp;
  ASSERT_FALSE(WriteIndex(compressed, Crc(data), key, temp / "index"));
  Result<DeflateIndex> index = ReadIndex(temp / "index", key);
  ASSERT_TRUE(index);
  std::vector<AccessPoint> points = index->points;
  const std::unique_ptr<DiscBytes> inflated = MakeInflatedBytes(MakeMemoryBytes(compressed), std::move(*index), "x");
  int with_bits = 0;
  // From the last point back to the first, so that every read starts at its point.
  for (auto point = points.rbegin(); point != points.rend(); ++point) {
    SCOPED_TRACE("point at " + std::to_string(point->out) + ", bits " + std::to_string(point->bits));
    with_bits += point->bits != 0 ? 1 : 0;
    EXPECT_TRUE(ReadRange(*inflated, point->out, 4096) == data.substr(point->out, 4096));
  }
  EXPECT_GT(with_bits, 0);
}

TEST(DeflateIndex, DamagedOrForeignIndexIsRefused) {
  const std::string data = MixedBytes(3 * kAccessSpan);
  const std::string compressed = RawDeflate(data, 6);
  const DeflateIndexKey key = KeyOf(compressed, data);
  TempFolder temp;
  ASSERT_FALSE(WriteIndex(compressed, Crc(data), key, temp / "index"));
  const std::string good = ReadHostFile(temp / "index");
  ASSERT_TRUE(ReadIndex(temp / "index", key));
  // The points' table begins after the header and the windows; the count of points is the trailer's first field.
  const std::size_t count = (good.size() - 64 - 12) / (kInflateWindow + 24);
  const std::size_t table = 64 + count * kInflateWindow;
  const auto with_crc = [](std::string bytes) {
    const uLong sum = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size() - 4);
    for (std::size_t i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    return bytes;
  };
  const auto changed = [&](std::size_t at, char value, bool fix_crc) {
    std::string bytes = good;
    bytes[at] = value;
    return fix_crc ? with_crc(bytes) : bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    DeflateIndexKey key;
  };
  DeflateIndexKey newer = key;
  newer.archive_time += 1;
  DeflateIndexKey other_member = key;
  other_member.member_offset += 1;
  const std::vector<Case> cases = {
      {"a bit of a window changed", changed(64 + kInflateWindow + 1000, good[64 + kInflateWindow + 1000] ^ 1, false),
       key},
      {"a point's offset changed", changed(table + 24 + 1, good[table + 24 + 1] ^ 4, false), key},
      {"cut by a byte", good.substr(0, good.size() - 1), key},
      {"a byte more", good + "x", key},
      {"empty", "", key},
      {"the archive changed since", good, newer},
      {"another member", good, other_member},
      // Sound checksums over unsound contents: the table itself is checked too.
      {"a point's bits past 7", changed(table + 24 + 16, 9, true), key},
      {"points out of order", changed(table + 24 + 2, 0x7F, true), key},
      {"a point past the compressed bytes", changed(table + 24 + 8 + 6, 1, true), key},
      {"a count larger than the file holds", changed(good.size() - 12, static_cast<char>(count + 1), true), key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(temp / "damaged", c.bytes);
    Result<DeflateIndex> index = ReadIndex(temp / "damaged", c.key);
    ASSERT_FALSE(index);
    EXPECT_NE(index.error().Message().find("cannot use the index"), std::string::npos);
  }
}

TEST(DeflateIndex, StreamCutOrDamagedIsAnError) {
  const std::string data = MixedBytes(2 * kAccessSpan);
  const std::string compressed = RawDeflate(data, 6);
  std::string flipped = compressed;
  for (std::size_t i = compressed.size() / 2; i < compressed.size() / 2 + 64; ++i)
    flipped[i] = static_cast<char>(~flipped[i]);
  struct Case {
    const char* name;
    std::string compressed;
    std::uint32_t crc;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"cut in half", compressed.substr(0, compressed.size() / 2), Crc(data), "cut short"},
      {"cut by a byte", compressed.substr(0, compressed.size() - 1), Crc(data), "cut short"},
      {"bytes changed", flipped, Crc(data), "damaged"},
      {"another checksum", compressed, Crc(data) ^ 1, "CRC-32 does not match"},
  };
  TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> failure = WriteIndex(c.compressed, c.crc, KeyOf(c.compressed, data), temp / "index");
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->Message().find(c.says), std::string::npos) << failure->Message();
  }
}

// Opening archived images of the sample disc with a cache, counting the progress reports of each opening.
class ArchivedImage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SampleImages::Get().ok()); }

  // The disc at location opened with the cache; how many progress reports of step it gave.
  int Open(const std::filesystem::path& location, OpenProgress::Step step, std::unique_ptr<Disc>* disc = nullptr) {
    int reports = 0;
    DiscOptions options;
    options.cache_folder = cache_.path();
    options.progress = [&](const OpenProgress& progress) {
      EXPECT_LE(progress.done, progress.total);
      reports += progress.step == step ? 1 : 100000;
    };
    Result<std::unique_ptr<Disc>> opened = OpenDisc(location, options);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().Message());
    if (opened && disc != nullptr) *disc = std::move(*opened);
    return reports;
  }

  std::string Catalog(const Disc& disc) {
    Result<DiscEntry> entry = disc.FindCatalog();
    if (!entry) return "<no catalog>";
    Result<std::unique_ptr<DiscBytes>> bytes = disc.Open(*entry);
    if (!bytes) return "<" + bytes.error().Message() + ">";
    Result<WholeFile> whole = ReadAll(**bytes, 1 << 24);
    return whole ? std::string(whole->bytes.get(), whole->size) : "<" + whole.error().Message() + ">";
  }

  // The cache's files, sorted.
  std::vector<std::filesystem::path> CacheFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(cache_ / "images", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // The cache's entries: the files whose names begin with the same key (up to the first dot) are one entry, named
  // here by the first of them.
  std::vector<std::filesystem::path> CacheEntries() {
    std::vector<std::filesystem::path> entries;
    std::string last_key;
    for (const std::filesystem::path& file : CacheFiles()) {
      const std::string name = file.filename().string();
      const std::string key = name.substr(0, name.find('.'));
      if (entries.empty() || key != last_key) entries.push_back(file);
      last_key = key;
    }
    return entries;
  }

  // The cache's files whose names end in suffix.
  std::vector<std::filesystem::path> CacheFiles(std::string_view suffix) {
    std::vector<std::filesystem::path> files = CacheFiles();
    std::erase_if(files, [&](const std::filesystem::path& file) { return !file.string().ends_with(suffix); });
    return files;
  }

  TempFolder cache_;
  TempFolder scratch_;
  const std::string catalog_ = ReadHostFile(std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc/MENU/ficheros.txt");
};

TEST_F(ArchivedImage, SecondOpeningReusesTheCacheAndAChangedArchiveIsDoneAgain) {
  struct Case {
    const char* file;
    OpenProgress::Step step;
  };
  // A member packed with bzip2 cannot be read in place: the archive is unpacked as a 7z is.
  const std::string make_bzip2 =
      "python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w', "
      "zipfile.ZIP_BZIP2).write(sys.argv[2], 'DISC.ISO')\" '" +
      (scratch_ / "bzip2.zip").string() + "' '" + (SampleImages::Get().Folder() / "joliet.iso").string() + "'";
  ASSERT_EQ(std::system(make_bzip2.c_str()), 0);
  for (const Case& c :
       {Case{"zipped.zip", OpenProgress::Step::kIndexing}, Case{"zipped-cue.zip", OpenProgress::Step::kIndexing},
        Case{"packed.7z", OpenProgress::Step::kUnpacking}, Case{"bzip2.zip", OpenProgress::Step::kUnpacking}}) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path archive = scratch_ / c.file;
    if (!std::filesystem::exists(archive)) std::filesystem::copy_file(SampleImages::Get().Folder() / c.file, archive);
    std::unique_ptr<Disc> disc;
    EXPECT_GT(Open(archive, c.step, &disc), 0);
    ASSERT_TRUE(disc);
    EXPECT_EQ(Catalog(*disc), catalog_);
    ASSERT_EQ(CacheEntries().size(), 1u);
    const std::filesystem::path entry = CacheEntries()[0];
    EXPECT_EQ(Open(archive, c.step, &disc), 0);
    EXPECT_EQ(Catalog(*disc), catalog_);
    // The same bytes with a newer time: the key differs, the work is done again beside the old entry.
    std::filesystem::last_write_time(archive, std::filesystem::last_write_time(archive) + std::chrono::seconds(5));
    EXPECT_GT(Open(archive, c.step, &disc), 0);
    EXPECT_EQ(Catalog(*disc), catalog_);
    EXPECT_EQ(CacheEntries().size(), 2u);
    std::filesystem::remove_all(cache_ / "images");
  }
}

TEST_F(ArchivedImage, TheCatalogOfADeflatedImageIsKeptUnpackedAndReadFromThereWhileTheArchiveStaysTheSame) {
  TitleStore from_folder;
  ASSERT_FALSE(LoadCatalogFile(from_folder, std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc/MENU/ficheros.txt"));
  for (const char* file : {"zipped.zip", "zipped-cue.zip"}) {
    SCOPED_TRACE(file);
    std::filesystem::remove_all(cache_ / "images");
    const std::filesystem::path archive = scratch_ / file;
    std::filesystem::copy_file(SampleImages::Get().Folder() / file, archive,
                               std::filesystem::copy_options::overwrite_existing);
    std::unique_ptr<Disc> disc;
    EXPECT_GT(Open(archive, OpenProgress::Step::kIndexing, &disc), 0);
    ASSERT_TRUE(disc);
    // Beside the index, in the same entry: the catalog, which the catalog's loader reads as a file of the host.
    ASSERT_EQ(CacheFiles(".kept").size(), 1u);
    const std::filesystem::path kept = CacheFiles(".kept")[0];
    EXPECT_EQ(CacheEntries().size(), 1u);
    EXPECT_EQ(ReadHostFile(kept), catalog_);
    EXPECT_EQ(disc->HostPath(*disc->FindCatalog()), kept);
    EXPECT_EQ(disc->HostPath(*disc->Find("\\UTIL\\WIN\\EDITOR.ZIP")), std::filesystem::path());
    TitleStore from_image;
    ASSERT_FALSE(LoadCatalogFromDisc(from_image, *disc));
    ASSERT_EQ(from_image.RecordCount(), from_folder.RecordCount());
    for (std::int64_t i = 0; i < from_image.RecordCount(); ++i) {
      for (TextField field : {TextField::FileName, TextField::Title, TextField::Description, TextField::Folder}) {
        EXPECT_EQ(from_image.Text(i, field), from_folder.Text(i, field));
      }
    }
    // The second opening reads the kept file, not the archive: a change made to it shows.
    std::string changed = catalog_;
    changed[changed.find("MANUALPC")] = 'X';
    WriteHostFile(kept, changed);
    EXPECT_EQ(Open(archive, OpenProgress::Step::kIndexing, &disc), 0);
    EXPECT_EQ(Catalog(*disc), changed);
    ASSERT_FALSE(LoadCatalogFromDisc(from_image, *disc));
    EXPECT_EQ(from_image.Text(0, TextField::FileName), "XANUALPC.ZIP");
    // A changed archive (a newer time) is another key: indexed again, its catalog kept again from the archive.
    std::filesystem::last_write_time(archive, std::filesystem::last_write_time(archive) + std::chrono::seconds(5));
    EXPECT_GT(Open(archive, OpenProgress::Step::kIndexing, &disc), 0);
    EXPECT_EQ(Catalog(*disc), catalog_);
    EXPECT_NE(disc->HostPath(*disc->FindCatalog()), kept);
    EXPECT_EQ(CacheEntries().size(), 2u);
  }
}

// Two zips written as a stream (a data descriptor after the member, deflate at level 0: stored blocks) of two images
// that differ only past their first 64 KiB, in their catalog: equal in size, in time and in their first bytes, they
// differ at their ends (the member's CRC-32), so each keeps an index, a tree and a catalog of its own.
TEST_F(ArchivedImage, TwoStreamedZipsAlikeInSizeTimeAndFirstBytesKeepTheirOwnCatalogs) {
  const std::string iso = ReadHostFile(SampleImages::Get().Folder() / "plain.iso");
  const std::size_t at = iso.find("Todo lo que necesita saber");
  ASSERT_NE(at, std::string::npos);
  ASSERT_GT(at, std::size_t{128} * 1024);
  std::string other_iso = iso;
  other_iso[at] = 'X';
  const auto time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  const auto zip = [&](const std::string& image, const std::string& name) {
    WriteHostFile(scratch_ / (name + ".iso"), image);
    const std::string command =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED, "
        "compresslevel=0); i = zipfile.ZipInfo('disc.iso', (2001, 2, 3, 4, 5, 6)); i.compress_type = "
        "zipfile.ZIP_DEFLATED; i._compresslevel = 0; w = z.open(i, 'w'); w.write(open(sys.argv[1], 'rb').read()); "
        "w.close(); z.close()\" '" +
        (scratch_ / (name + ".iso")).string() + "' | cat > '" + (scratch_ / (name + ".zip")).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::last_write_time(scratch_ / (name + ".zip"), time);
    return scratch_ / (name + ".zip");
  };
  const std::filesystem::path first = zip(iso, "first");
  const std::filesystem::path second = zip(other_iso, "second");
  const std::string first_zip = ReadHostFile(first);
  const std::string second_zip = ReadHostFile(second);
  ASSERT_EQ(first_zip.size(), second_zip.size());
  ASSERT_EQ(first_zip.substr(0, 64 * 1024), second_zip.substr(0, 64 * 1024));
  ASSERT_NE(first_zip, second_zip);
  std::string other_catalog = catalog_;
  other_catalog[other_catalog.find("Todo lo que necesita saber")] = 'X';
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const auto& [archive, catalog] : {std::pair{first, catalog_}, std::pair{second, other_catalog}}) {
      SCOPED_TRACE(archive.filename().string());
      std::unique_ptr<Disc> disc;
      EXPECT_EQ(Open(archive, OpenProgress::Step::kIndexing, &disc) > 0, round == 0);
      ASSERT_TRUE(disc);
      EXPECT_TRUE(Catalog(*disc) == catalog);
      TitleStore store;
      ASSERT_FALSE(LoadCatalogFromDisc(store, *disc));
      EXPECT_EQ(store.RecordCount(), 60);
    }
  }
  EXPECT_EQ(CacheFiles(".zidx").size(), 2u);
  EXPECT_EQ(CacheFiles(".kept").size(), 2u);
}

TEST_F(ArchivedImage, DamagedIndexInTheCacheIsMadeAgain) {
  const std::filesystem::path archive = SampleImages::Get().Folder() / "zipped.zip";
  EXPECT_GT(Open(archive, OpenProgress::Step::kIndexing), 0);
  ASSERT_EQ(CacheFiles(".zidx").size(), 1u);
  const std::filesystem::path index = CacheFiles(".zidx")[0];
  const std::string good = ReadHostFile(index);
  for (const std::size_t at : {std::size_t{70}, good.size() / 2, good.size() - 20}) {
    SCOPED_TRACE(at);
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    WriteHostFile(index, damaged);
    std::unique_ptr<Disc> disc;
    EXPECT_GT(Open(archive, OpenProgress::Step::kIndexing, &disc), 0);
    ASSERT_TRUE(disc);
    EXPECT_EQ(Catalog(*disc), catalog_);
    EXPECT_TRUE(ReadHostFile(index) == good);
  }
}

TEST_F(ArchivedImage, DamagedOrCutTreeInTheCacheIsWalkedAgain) {
  // The tree kept beside the index: a damaged one is never used, the image's own tree is walked and kept again.
  const std::filesystem::path archive = SampleImages::Get().Folder() / "zipped.zip";
  EXPECT_GT(Open(archive, OpenProgress::Step::kIndexing), 0);
  ASSERT_EQ(CacheFiles(".tree").size(), 1u);
  const std::filesystem::path tree = CacheFiles(".tree")[0];
  const std::string good = ReadHostFile(tree);
  ASSERT_TRUE(DecodeIsoIndex(good));
  const auto listed = [](const Disc& disc) {
    std::vector<std::string> paths;
    for (const char* folder : {"\\", "\\UTIL\\WIN", "\\MENU"}) {
      for (const DiscEntry& entry : disc.ListFolder(folder)) paths.push_back(entry.path);
    }
    return paths;
  };
  Result<std::unique_ptr<Disc>> walked = OpenDisc(archive);  // without a cache: the image's own tree
  ASSERT_TRUE(walked);
  ASSERT_GT(listed(**walked).size(), 5u);
  for (const std::size_t at : {std::size_t{3}, std::size_t{9}, good.size() / 2, good.size() - 2, good.size()}) {
    SCOPED_TRACE(at);
    std::string damaged = good.substr(0, at == good.size() ? at / 2 : good.size());
    if (at < good.size()) damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(DecodeIsoIndex(damaged));
    WriteHostFile(tree, damaged);
    std::unique_ptr<Disc> disc;
    EXPECT_EQ(Open(archive, OpenProgress::Step::kIndexing, &disc), 0);
    ASSERT_TRUE(disc);
    EXPECT_EQ(Catalog(*disc), catalog_);
    EXPECT_EQ(listed(*disc), listed(**walked));
    EXPECT_TRUE(ReadHostFile(tree) == good);
  }
}

TEST_F(ArchivedImage, ACacheThatCannotBeMadeCostsTheCacheNotTheOpening) {
  // The cache folder's place is taken by a file: nothing can be kept, the images open all the same.
  WriteHostFile(scratch_ / "not-a-folder", "x");
  for (const char* file : {"zipped.zip", "packed.7z"}) {
    SCOPED_TRACE(file);
    DiscOptions options;
    options.cache_folder = scratch_ / "not-a-folder";
    Result<std::unique_ptr<Disc>> disc = OpenDisc(SampleImages::Get().Folder() / file, options);
    ASSERT_TRUE(disc) << disc.error().Message();
    EXPECT_EQ(Catalog(**disc), catalog_);
  }
  EXPECT_EQ(ReadHostFile(scratch_ / "not-a-folder"), "x");
}

TEST_F(ArchivedImage, TheBoundHoldsForIndexesAndUnpackedImagesAlike) {
  // Room for one entry: each new one pushes out the one before it, never itself.
  DiscOptions options;
  options.cache_folder = cache_.path();
  options.image_cache_bytes = 1;
  for (const char* file : {"zipped.zip", "packed.7z", "zipped-cue.zip"}) {
    SCOPED_TRACE(file);
    Result<std::unique_ptr<Disc>> disc = OpenDisc(SampleImages::Get().Folder() / file, options);
    ASSERT_TRUE(disc) << disc.error().Message();
    EXPECT_EQ(Catalog(**disc), catalog_);
    EXPECT_EQ(CacheEntries().size(), 1u);
  }
}

// An image unpacked out of its archive (a 7z, a zip member packed with bzip2) larger than the cache's bound: its
// declared size is checked before anything is written, and it is unpacked into temporary space instead, the cache
// untouched. The image: the sample disc padded to 40 MB with zeros, a small archive.
TEST_F(ArchivedImage, AnImageLargerThanTheBoundIsNeverWrittenIntoTheCache) {
  std::string iso = ReadHostFile(SampleImages::Get().Folder() / "plain.iso");
  iso.resize(std::size_t{40} << 20, '\0');
  WriteHostFile(scratch_ / "DISC.ISO", iso);
  ASSERT_EQ(std::system(("cd '" + scratch_.path().string() + "' && 7z a -bd -mx=1 big.7z DISC.ISO >/dev/null").c_str()),
            0);
  const std::string make_bzip2 =
      "python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w', "
      "zipfile.ZIP_BZIP2).write(sys.argv[2], 'DISC.ISO')\" '" +
      (scratch_ / "big.zip").string() + "' '" + (scratch_ / "DISC.ISO").string() + "'";
  ASSERT_EQ(std::system(make_bzip2.c_str()), 0);
  TitleStore from_folder;
  ASSERT_FALSE(LoadCatalogFile(from_folder, std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc/MENU/ficheros.txt"));
  for (const char* file : {"big.7z", "big.zip"}) {
    SCOPED_TRACE(file);
    ASSERT_LT(std::filesystem::file_size(scratch_ / file), std::uintmax_t{8} << 20);
    DiscOptions options;
    options.cache_folder = cache_.path();
    options.image_cache_bytes = std::uint64_t{8} << 20;
    Result<std::unique_ptr<Disc>> disc = OpenDisc(scratch_ / file, options);
    ASSERT_TRUE(disc) << disc.error().Message();
    EXPECT_EQ(Catalog(**disc), catalog_);
    TitleStore store;
    ASSERT_FALSE(LoadCatalogFromDisc(store, **disc));
    EXPECT_EQ(store.RecordCount(), from_folder.RecordCount());
    std::uint64_t cached = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(cache_.path())) {
      if (item.is_regular_file()) cached += item.file_size();
    }
    EXPECT_EQ(cached, 0u);
  }
}

// An entry another opening holds (this one's disc, still open) is never removed to make room, however far past the
// bound; once the disc is closed, the next entry made pushes it out.
TEST_F(ArchivedImage, AnEntryInUseIsNeverTrimmed) {
  DiscOptions options;
  options.cache_folder = cache_.path();
  Result<std::unique_ptr<Disc>> in_use = OpenDisc(SampleImages::Get().Folder() / "packed.7z", options);
  ASSERT_TRUE(in_use) << in_use.error().Message();
  ASSERT_EQ(CacheEntries().size(), 1u);
  const std::filesystem::path unpacked = CacheEntries()[0];
  options.image_cache_bytes = 1;
  {
    Result<std::unique_ptr<Disc>> other = OpenDisc(SampleImages::Get().Folder() / "zipped.zip", options);
    ASSERT_TRUE(other) << other.error().Message();
    EXPECT_TRUE(std::filesystem::is_directory(unpacked));
    EXPECT_EQ(CacheEntries().size(), 2u);
  }
  EXPECT_EQ(Catalog(**in_use), catalog_);
  in_use = Error{};
  Result<std::unique_ptr<Disc>> again = OpenDisc(SampleImages::Get().Folder() / "zipped-cue.zip", options);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_FALSE(std::filesystem::exists(unpacked));
  EXPECT_EQ(CacheEntries().size(), 1u);
}

TEST_F(ArchivedImage, BrokenArchivesEndInAMessage) {
  const std::string zip = ReadHostFile(SampleImages::Get().Folder() / "zipped.zip");
  const std::string seven = ReadHostFile(SampleImages::Get().Folder() / "packed.7z");
  // The member's compressed bytes: after the local header (30 bytes and the name "disc.iso").
  const std::size_t data = 30 + 8;
  std::string damaged = zip;
  for (std::size_t i = data + 2000; i < data + 2100; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  const auto little = [](const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
        static_cast<unsigned char>(bytes[at + 2]) << 16 | static_cast<unsigned char>(bytes[at + 3]) << 24);
  };
  // A member cut short with the directory whole: half its compressed bytes, then the directory saying so.
  const std::size_t end = zip.size() - 22;
  const std::size_t directory = little(zip, end + 16);
  const std::size_t compressed = little(zip, directory + 20);
  const std::size_t kept = compressed / 2;
  std::string cut_member = zip.substr(0, data + kept) + zip.substr(directory);
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) cut_member[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::size_t new_directory = data + kept;
  put(18, static_cast<std::uint32_t>(kept));                  // the local header's compressed size
  put(new_directory + 20, static_cast<std::uint32_t>(kept));  // the directory's
  put(cut_member.size() - 22 + 16, static_cast<std::uint32_t>(new_directory));
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"zip cut in the middle", zip.substr(0, zip.size() / 2), "no end of central directory"},
      {"zip cut in its directory", zip.substr(0, zip.size() - 30), "no end of central directory"},
      {"member cut, directory whole", cut_member, "cut short"},
      {"member damaged", damaged, "damaged"},
      {"zip of no image", ReadHostFile(std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc/UTIL/WIN/EDITOR.ZIP"),
       "holds no disc image"},
      {"7z cut", seven.substr(0, seven.size() / 2), "cannot read the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = scratch_ / (std::string(c.name) + (c.bytes.starts_with("7z") ? ".7z" : ".zip"));
    WriteHostFile(file, c.bytes);
    DiscOptions options;
    options.cache_folder = cache_.path();
    Result<std::unique_ptr<Disc>> disc = OpenDisc(file, options);
    ASSERT_FALSE(disc);
    EXPECT_NE(disc.error().Message().find(c.says), std::string::npos) << disc.error().Message();
    EXPECT_NE(disc.error().Message().find(file.filename().string()), std::string::npos) << disc.error().Message();
  }
  // Nothing half-made was left behind.
  for (const std::filesystem::path& entry : CacheEntries()) {
    EXPECT_FALSE(entry.filename().string().starts_with(".")) << entry;
  }
}

TEST_F(ArchivedImage, AnArchiveWhoseOwnCheckFailsIsRefusedAsDamagedAndNothingIsKept) {
  // Archives that store the image as it is, so that a byte changed in its middle leaves every header whole and only
  // the member's CRC tells: 7z's copy method, and RAR 4 stored (written by the archive maker of the tests).
  WriteHostFile(scratch_ / "disc.iso", ReadHostFile(SampleImages::Get().Folder() / "plain.iso"));
  const std::string in_scratch = "cd '" + scratch_.path().string() + "' && ";
  ASSERT_EQ(std::system((in_scratch + "7z a -mx0 -bd -bso0 -bsp0 stored.7z disc.iso").c_str()), 0);
  ASSERT_EQ(std::system((in_scratch + "python3 -c \"import sys; sys.path.insert(0, '" QOB_SOURCE_DIR
                                      "/tests/support'); import make_other_archives as m; "
                                      "m.write_rar('stored.rar', [('disc.iso', open('disc.iso', 'rb').read())])\"")
                            .c_str()),
            0);
  for (const char* name : {"stored.7z", "stored.rar"}) {
    SCOPED_TRACE(name);
    std::string bytes = ReadHostFile(scratch_ / name);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const std::filesystem::path file = scratch_ / (std::string("damaged-") + name);
    WriteHostFile(file, bytes);
    DiscOptions options;
    options.cache_folder = cache_.path();
    Result<std::unique_ptr<Disc>> disc = OpenDisc(file, options);
    ASSERT_FALSE(disc);
    EXPECT_EQ(disc.error().kind, ErrorKind::kDamaged) << disc.error().Message();
    EXPECT_NE(disc.error().Message().find("CRC"), std::string::npos) << disc.error().Message();
    EXPECT_NE(disc.error().Message().find("disc.iso"), std::string::npos) << disc.error().Message();
    EXPECT_TRUE(CacheEntries().empty());
  }
}

TEST_F(ArchivedImage, ASelfExtractingZipOpensWhetherItsOffsetsCountTheProgramOrNot) {
  const std::string zip = ReadHostFile(SampleImages::Get().Folder() / "zipped.zip");
  // A self-extractor's program in front: 4 KiB that no reader of images knows.
  std::string program(4096, '\0');
  program.replace(0, 2, "MZ");
  const std::filesystem::path as_written = scratch_ / "as-written.exe";
  WriteHostFile(as_written, program + zip);
  // zip -A moves the archive's offsets past the program, as a self-extractor is written.
  const std::filesystem::path adjusted = scratch_ / "adjusted.exe";
  WriteHostFile(adjusted, program + zip);
  ASSERT_EQ(std::system(("zip -qA '" + adjusted.string() + "'").c_str()), 0);
  ASSERT_NE(ReadHostFile(adjusted), ReadHostFile(as_written));
  for (const std::filesystem::path& file : {as_written, adjusted}) {
    SCOPED_TRACE(file.filename().string());
    std::unique_ptr<Disc> disc;
    Open(file, OpenProgress::Step::kIndexing, &disc);
    ASSERT_TRUE(disc);
    EXPECT_EQ(Catalog(*disc), catalog_);
  }
}

TEST_F(ArchivedImage, AFullDiscLeavesNothingHalfWritten) {
  // A file size limit stands for a full disc: writes past it fail, as they would with no space left.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    DiscOptions options;
    options.cache_folder = cache_.path();
    Result<std::unique_ptr<Disc>> disc = OpenDisc(SampleImages::Get().Folder() / "packed.7z", options);
    const bool clear = !disc && disc.error().Message().find("cannot unpack the image into") != std::string::npos;
    ::_exit(clear ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(CacheEntries().empty());
}

TEST(ImageCache, TrimRemovesTheLeastRecentlyUsedFirstAndKeepsTheOneInUse) {
  struct Case {
    std::uint64_t limit;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {600, {"a", "b", "c"}},
      {500, {"a", "c"}},
      {350, {"a"}},
      {0, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    TempFolder images;
    const auto now = std::filesystem::file_time_type::clock::now();
    // a is the oldest but in use; b is older than c. b is a folder of unpacked files.
    WriteHostFile(images / "a", std::string(100, 'a'));
    WriteHostFile(images / "b/disc.iso", std::string(200, 'b'));
    WriteHostFile(images / "c", std::string(300, 'c'));
    WriteHostFile(images / ".unpacking-old/disc.iso", "x");
    WriteHostFile(images / ".unpacking-new/disc.iso", "x");
    std::filesystem::last_write_time(images / "a", now - std::chrono::hours(3));
    std::filesystem::last_write_time(images / "b", now - std::chrono::hours(2));
    std::filesystem::last_write_time(images / "c", now - std::chrono::hours(1));
    std::filesystem::last_write_time(images / ".unpacking-old", now - std::chrono::hours(30));
    TrimImagesFolder(images.path(), c.limit, images / "a");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(images.path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = c.left;
    expected.insert(expected.begin(), ".unpacking-new");  // another run may be writing it
    EXPECT_EQ(left, expected);
  }
}

// A temporary being made (its maker holds it) counts against the bound and stays, however old; one nobody holds,
// older than a minute, was left by a run that stopped and is removed at once.
TEST(ImageCache, TemporariesBeingMadeCountAndAbandonedOnesGo) {
  TempFolder images;
  const auto now = std::filesystem::file_time_type::clock::now();
  WriteHostFile(images / "a", std::string(100, 'a'));
  WriteHostFile(images / "b", std::string(100, 'b'));
  WriteHostFile(images / ".unpacking-held/disc.iso", std::string(300, 'x'));
  WriteHostFile(images / ".keeping-left", std::string(300, 'y'));
  std::filesystem::last_write_time(images / "a", now - std::chrono::hours(2));
  std::filesystem::last_write_time(images / "b", now - std::chrono::hours(1));
  std::filesystem::last_write_time(images / ".unpacking-held", now - std::chrono::hours(30));
  std::filesystem::last_write_time(images / ".keeping-left", now - std::chrono::minutes(2));
  const EntryHold maker = HoldCacheEntry(images / ".unpacking-held");
  ASSERT_TRUE(maker.held());
  // 300 held and 100 of b fit in 450: a, the oldest, goes.
  EXPECT_EQ(TrimImagesFolder(images.path(), 450, {}), 400u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(images.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".unpacking-held", "b"}));
}

TEST(ImageCache, SizeSettingInMebibytes) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  const std::vector<Case> cases = {
      {"2048", std::uint64_t{2048} << 20},
      {"0", 0},
      {"", std::nullopt},
      {"12x", std::nullopt},
      {"-5", std::nullopt},
      {"1e3", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseImageCacheMegabytes(c.text), c.bytes);
  }
}

}  // namespace
}  // namespace qob
