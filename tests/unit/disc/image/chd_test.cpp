#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bytes/whole_file.h"
#include "catalog/disc_catalog.h"
#include "disc/disc.h"
#include "disc/image/chd_image.h"
#include "tests/support/disc_images.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using testing::ReadHostFile;
using testing::SampleImages;
using testing::TempFolder;
using testing::WriteHostFile;

const std::filesystem::path kSampleDisc = std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc";

bool RunQuietly(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::uint64_t BigEndianAt(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value >>= 8)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

std::shared_ptr<DiscBytes> HostBytes(const std::filesystem::path& file) {
  Result<std::unique_ptr<DiscBytes>> opened = OpenHostFile(file);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().Message());
  return opened.ok() ? std::shared_ptr<DiscBytes>(std::move(*opened)) : nullptr;
}

std::string ReadRange(DiscBytes& bytes, std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  Result<std::size_t> got = bytes.ReadAt(offset, out);
  if (!got) return "<" + got.error().Message() + ">";
  out.resize(*got);
  return out;
}

// Each file of a disc against the sample folder: the files read whole, or the messages of those that failed.
struct Comparison {
  int equal = 0;
  int different = 0;
  std::vector<std::string> failures;
};

Comparison CompareWithTheSampleDisc(const Disc& disc) {
  Comparison result;
  for (const auto& item : std::filesystem::recursive_directory_iterator(kSampleDisc)) {
    if (!item.is_regular_file()) continue;
    std::string path = "\\" + std::filesystem::relative(item.path(), kSampleDisc).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    std::optional<DiscEntry> entry = disc.Find(path);
    if (!entry) {
      result.failures.push_back(path + " not found");
      continue;
    }
    Result<std::unique_ptr<DiscBytes>> source = disc.Open(*entry);
    if (!source) {
      result.failures.push_back(source.error().Message());
      continue;
    }
    Result<WholeFile> whole = ReadAll(**source, 1 << 26);
    if (!whole) {
      result.failures.push_back(whole.error().Message());
      continue;
    }
    if (std::string(whole->bytes.get(), whole->size) == ReadHostFile(item.path())) {
      ++result.equal;
    } else {
      ++result.different;
    }
  }
  return result;
}

// --- The frames against chdman's own reading ---------------------------------------------------------------

struct FramesCase {
  const char* file;  // of the sample images
  const char* type;  // of its one track
};

class ChdFramesOfTheSampleImages : public ::testing::TestWithParam<FramesCase> {};

// chdman writes the track's sectors back out (2352 or 2048 bytes each); every sector of ours must equal them, which
// covers the map, every codec and the hunks' check values.
TEST_P(ChdFramesOfTheSampleImages, EqualTheSectorsChdmanExtracts) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path chd = SampleImages::Get().Folder() / GetParam().file;
  const TempFolder temp;
  ASSERT_TRUE(RunQuietly("chdman extractcd -i " + Quoted(chd) + " -o " + Quoted(temp / "out.cue") + " -ob " +
                         Quoted(temp / "out.bin")));
  const std::string sectors = ReadHostFile(temp / "out.bin");

  Result<ChdImage> image = OpenChd(HostBytes(chd));
  ASSERT_TRUE(image.ok()) << image.error().Message();
  ASSERT_EQ(image->tracks.size(), 1u);
  const ChdTrack& track = image->tracks[0];
  EXPECT_EQ(track.number, 1);
  EXPECT_EQ(track.type, GetParam().type);
  ASSERT_GT(track.frames, 16u);
  ASSERT_EQ(sectors.size() % track.frames, 0u);
  const std::size_t sector_size = sectors.size() / track.frames;
  EXPECT_EQ(sector_size, std::string(GetParam().type) == "MODE1" ? 2048u : 2352u);
  // Four frames at most pad the track; the frames are whole hunks.
  EXPECT_GE(image->frames->Size(), std::uint64_t{track.frames} * kChdFrameSize);
  EXPECT_LT(image->frames->Size(), std::uint64_t{track.frames + 4} * kChdFrameSize + 8 * kChdFrameSize);

  const std::string frames = ReadRange(*image->frames, 0, static_cast<std::size_t>(image->frames->Size()));
  ASSERT_EQ(frames.size(), image->frames->Size()) << frames.substr(0, 200);
  std::size_t wrong = 0;
  for (std::size_t f = 0; f < track.frames; ++f) {
    wrong += frames.compare(f * kChdFrameSize, sector_size, sectors, f * sector_size, sector_size) != 0;
  }
  EXPECT_EQ(wrong, 0u);

  // Several readers at once, in small pieces that cross hunks in opposite orders, through the few hunks kept.
  std::vector<std::string> seen(4, std::string(frames.size(), '\0'));
  std::vector<bool> failed(seen.size(), false);
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < seen.size(); ++r) {
    readers.emplace_back([&, r] {
      constexpr std::size_t kPiece = 7001;
      const std::size_t pieces = (frames.size() + kPiece - 1) / kPiece;
      for (std::size_t i = 0; i < pieces; ++i) {
        const std::size_t p = r % 2 == 0 ? i : pieces - 1 - i;
        const std::size_t size = std::min(kPiece, frames.size() - p * kPiece);
        Result<std::size_t> got = image->frames->ReadAt(p * kPiece, std::span<char>(&seen[r][p * kPiece], size));
        if (!got || *got != size) failed[r] = true;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (std::size_t r = 0; r < seen.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_FALSE(failed[r]);
    EXPECT_TRUE(seen[r] == frames);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdFramesOfTheSampleImages,
                         ::testing::Values(FramesCase{"iso.chd", "MODE1"}, FramesCase{"cdlz.chd", "MODE1_RAW"},
                                           FramesCase{"cdzl.chd", "MODE2_RAW"}, FramesCase{"cdfl.chd", "MODE1_RAW"},
                                           FramesCase{"none.chd", "MODE1_RAW"}),
                         [](const auto& param_info) {
                           std::string name = param_info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// --- Tracks ------------------------------------------------------------------------------------------------------

// A CD-Extra's order: an audio track first, of a length that is no whole number of 4 frames, then the data track,
// which lies after the audio's padding.
TEST(ChdTracks, TheDataTrackAfterAnAudioTrackOpens) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const TempFolder temp;
  std::string audio(301 * 2352, '\0');
  std::mt19937 random(25);
  for (char& c : audio) c = static_cast<char>(random());
  WriteHostFile(temp / "audio.bin", audio);
  std::filesystem::copy_file(SampleImages::Get().Folder() / "mode1.bin", temp / "data.bin");
  WriteHostFile(temp / "disc.cue",
                "FILE \"audio.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                "FILE \"data.bin\" BINARY\r\n  TRACK 02 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
  ASSERT_TRUE(RunQuietly("chdman createcd -i " + Quoted(temp / "disc.cue") + " -o " + Quoted(temp / "extra.chd")));

  Result<ChdImage> image = OpenChd(HostBytes(temp / "extra.chd"));
  ASSERT_TRUE(image.ok()) << image.error().Message();
  ASSERT_EQ(image->tracks.size(), 2u);
  EXPECT_EQ(image->tracks[0].type, "AUDIO");
  EXPECT_EQ(image->tracks[0].frames, 301u);
  EXPECT_EQ(image->tracks[1].type, "MODE1_RAW");
  EXPECT_EQ(image->tracks[1].first_frame, 304u);

  Result<std::unique_ptr<Disc>> disc = OpenDisc(temp / "extra.chd");
  ASSERT_TRUE(disc.ok()) << disc.error().Message();
  const Comparison compared = CompareWithTheSampleDisc(**disc);
  EXPECT_EQ(compared.equal, 61);
  EXPECT_EQ(compared.different, 0);
  EXPECT_TRUE(compared.failures.empty()) << compared.failures.front();
  TitleStore store;
  EXPECT_FALSE(LoadCatalogFromDisc(store, **disc));
  EXPECT_EQ(store.RecordCount(), 60);
}

// A DVD's image (its sectors of 2048 bytes as they are, marked by a "DVD " metadata entry), compressed with the
// plain LZMA and deflate codecs.
TEST(ChdTracks, ADvdImageIsItsUserData) {
  const TempFolder temp;
  ASSERT_TRUE(testing::MakeImage(kSampleDisc, temp / "disc.iso", "--names joliet"));
  ASSERT_TRUE(RunQuietly("chdman createraw -hs 4096 -us 2048 -c lzma,zlib -i " + Quoted(temp / "disc.iso") + " -o " +
                         Quoted(temp / "raw.chd")));
  std::string chd = ReadHostFile(temp / "raw.chd");
  ASSERT_GT(chd.size(), 124u);
  // chdman writes no such entry on a compressed image: one is added at the end, the header pointing at it.
  const std::size_t entry = chd.size();
  chd += std::string("DVD ") + std::string(12, '\0');
  PutBigEndian(chd, 48, entry, 8);
  WriteHostFile(temp / "dvd.chd", chd);

  Result<std::unique_ptr<Disc>> disc = OpenDisc(temp / "dvd.chd");
  ASSERT_TRUE(disc.ok()) << disc.error().Message();
  const Comparison compared = CompareWithTheSampleDisc(**disc);
  EXPECT_EQ(compared.equal, 61);
  EXPECT_TRUE(compared.failures.empty()) << compared.failures.front();
}

// --- Broken images -----------------------------------------------------------------------------------------------

struct BrokenCase {
  std::string name;
  // Writes the broken image into the folder, from the good one's bytes; returns its path.
  std::function<std::filesystem::path(const std::filesystem::path& folder, const std::string& good)> make;
  std::vector<std::string> said;  // what the message must hold
};

// Every broken image ends in a message saying what is wrong, when opened; none crashes or hangs.
TEST(ChdBroken, IsRefusedWithItsReason) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path good_path = SampleImages::Get().Folder() / "cdlz.chd";
  const std::string good = ReadHostFile(good_path);
  ASSERT_GT(good.size(), 1000u);
  const std::uint64_t map_offset = BigEndianAt(good, 40, 8);
  ASSERT_LT(map_offset + 16, good.size());
  const auto write = [](const std::filesystem::path& file, const std::string& bytes) {
    WriteHostFile(file, bytes);
    return file;
  };
  const auto patched = [&](std::size_t at, const std::string& bytes) {
    std::string copy = good;
    copy.replace(at, bytes.size(), bytes);
    return copy;
  };
  std::string parent_sha1;
  const std::vector<BrokenCase> cases = {
      {"cut in half",
       [&](auto& f, auto& g) { return write(f / "half.chd", g.substr(0, g.size() / 2)); },
       {"cut short"}},
      {"its last bytes missing",
       [&](auto& f, auto& g) { return write(f / "short.chd", g.substr(0, g.size() - 10)); },
       {"map is cut short"}},
      {"its header alone", [&](auto& f, auto& g) { return write(f / "header.chd", g.substr(0, 124)); }, {"cut short"}},
      {"a header cut in the middle",
       [&](auto& f, auto& g) { return write(f / "tag.chd", g.substr(0, 40)); },
       {"header is cut short"}},
      {"version 4",
       [&](auto& f, auto&) { return write(f / "v4.chd", patched(12, std::string("\0\0\0\4", 4))); },
       {"version 4", "version 5"}},
      {"a codec the menu lacks",
       [&](auto& f, auto&) { return write(f / "zstd.chd", patched(16, "cdzs")); },
       {"\"cdzs\"", "cannot undo"}},
      {"a damaged map",
       [&](auto& f, auto&) {
         std::string copy = good;
         copy[map_offset + 16 + 20] = static_cast<char>(copy[map_offset + 16 + 20] ^ 0x5A);
         return write(f / "map.chd", copy);
       },
       {"map is damaged"}},
      {"a hunk size of zero",
       [&](auto& f, auto&) { return write(f / "hunk.chd", patched(56, std::string(4, '\0'))); },
       {"hunk size"}},
      {"a CHD of a hard disc",
       [&](auto& f, auto&) {
         WriteHostFile(f / "disk.raw", std::string(64 * 1024, 'x'));
         EXPECT_TRUE(RunQuietly("chdman createraw -hs 4096 -us 512 -c zlib -i " + Quoted(f / "disk.raw") + " -o " +
                                Quoted(f / "disk.chd")));
         return f / "disk.chd";
       },
       {"lists no CD tracks"}},
      {"one that needs its parent",
       [&](auto& f, auto&) {
         EXPECT_TRUE(RunQuietly("chdman createcd -i " + Quoted(SampleImages::Get().Folder() / "mode2.cue") + " -o " +
                                Quoted(f / "child.chd") + " -op " + Quoted(good_path)));
         EXPECT_TRUE(RunQuietly("chdman info -i " + Quoted(good_path) + " | sed -n 's/^SHA1: *//p' > " +
                                Quoted(f / "sha1.txt")));
         parent_sha1 = ReadHostFile(f / "sha1.txt");
         parent_sha1.erase(parent_sha1.find_last_not_of("\n") + 1);
         EXPECT_EQ(parent_sha1.size(), 40u);
         return f / "child.chd";
       },
       {"parent CHD", "SHA-1 <parent>", "chdman copy"}},
  };
  const TempFolder temp;
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = c.make(temp.path(), good);
    Result<std::unique_ptr<Disc>> disc = OpenDisc(file);
    ASSERT_FALSE(disc.ok());
    const std::string message = disc.error().Message();
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    for (std::string said : c.said) {
      if (said == "SHA-1 <parent>") said = "SHA-1 " + parent_sha1;
      EXPECT_NE(message.find(said), std::string::npos) << message;
    }
  }
}

// --- Shapes chdman does not write: copies of copies, a map claiming more than it holds ---------------------------

// Runs tests/support/make_chd.py: a CHD of iso's sectors (one a frame, hunks of one frame) with options; its path.
std::filesystem::path MakeHandWrittenChd(const std::filesystem::path& iso, const std::filesystem::path& out,
                                         const std::string& options) {
  EXPECT_TRUE(RunQuietly("python3 " + Quoted(std::filesystem::path(QOB_SOURCE_DIR) / "tests/support/make_chd.py") +
                         " --hunk-frames 1 " + options + " " + Quoted(iso) + " " + Quoted(out)));
  return out;
}

// Hunks that copy the hunk before them, each a copy of a copy down to the last hunk holding bytes, read as that
// hunk; so do hunks that copy it directly. The user data is the image's sectors, then its last sector again for
// each copy.
TEST(ChdCopies, AChainOfCopiesReadsAsTheHunkAtItsEnd) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path iso = SampleImages::Get().Folder() / "plain.iso";
  const std::string sectors = ReadHostFile(iso);
  ASSERT_EQ(sectors.size() % 2048, 0u);
  constexpr std::size_t kCopies = 3000;
  std::string expected = sectors;
  for (std::size_t i = 0; i < kCopies; ++i) expected += sectors.substr(sectors.size() - 2048);
  const TempFolder temp;
  for (const char* copies : {"chain", "flat"}) {
    SCOPED_TRACE(copies);
    const std::filesystem::path chd =
        MakeHandWrittenChd(iso, temp / (std::string(copies) + ".chd"),
                           "--copies " + std::string(copies) + " --extra-hunks " + std::to_string(kCopies));
    Result<std::unique_ptr<DiscBytes>> user_data = OpenChdImage(HostBytes(chd));
    ASSERT_TRUE(user_data.ok()) << user_data.error().Message();
    ASSERT_EQ((*user_data)->Size(), expected.size());
    EXPECT_TRUE(ReadRange(**user_data, 0, expected.size()) == expected);
    // Opened as a disc with a cache: the copy kept there holds the same bytes.
    DiscOptions options;
    options.cache_folder = temp / (std::string(copies) + "-cache");
    Result<std::unique_ptr<Disc>> disc = OpenDisc(chd, options);
    ASSERT_TRUE(disc.ok()) << disc.error().Message();
    const Comparison compared = CompareWithTheSampleDisc(**disc);
    EXPECT_EQ(compared.equal, 61);
    EXPECT_TRUE(compared.failures.empty()) << compared.failures.front();
  }
}

// A map says which hunk a copy copies; one that copies itself or a later hunk could loop, and is refused when the
// image is opened. A map that claims more bytes than its hunks can need is refused before it is read.
TEST(ChdCopies, ACopyOfItselfOrOfALaterHunkAndAnOverlongMapAreRefused) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path iso = SampleImages::Get().Folder() / "plain.iso";
  struct Case {
    const char* name;
    std::string options;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"copies itself", "--extra-hunks 10 --copy-self 295", "hunk 295 copies a later one"},
      {"copies the next hunk", "--extra-hunks 10 --copy-later 293", "hunk 293 copies a later one"},
      {"copies the next copy", "--extra-hunks 10 --copy-later 291", "hunk 291 copies a later one"},
      {"a first hunk copying the second", "--copy-later 0", "hunk 0 copies a later one"},
      // 300 hunks need at most a few hundred bytes of map; 64 MB are claimed, in a file that holds them.
      {"a map of 64 MB", "--extra-hunks 10 --map-bytes 67108864", "more than 300 hunks can need"},
  };
  const TempFolder temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path chd = MakeHandWrittenChd(iso, temp / "bad.chd", c.options);
    Result<std::unique_ptr<Disc>> disc = OpenDisc(chd);
    ASSERT_FALSE(disc.ok());
    const std::string message = disc.error().Message();
    EXPECT_NE(message.find(chd.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
  }
}

// With a cache, a CHD's data track is unpacked there on the first opening and later openings read that copy; where
// nothing can be kept (the cache's place taken by a file, a bound smaller than the image) the CHD is read as it lies.
TEST(ChdCache, TheSecondOpeningReadsTheUnpackedImageAndTheChdIsReadWhereNothingCanBeKept) {
  ASSERT_TRUE(SampleImages::Get().ok());
  struct Case {
    const char* name;
    bool cache_is_a_file;
    std::uint64_t bound;
    bool kept;
  };
  for (const Case& c : {Case{"kept", false, kDefaultImageCacheBytes, true},
                        Case{"the cache folder cannot be made", true, kDefaultImageCacheBytes, false},
                        Case{"larger than the cache's bound", false, 1, false}}) {
    SCOPED_TRACE(c.name);
    const TempFolder temp;
    const std::filesystem::path chd = temp / "disc.chd";
    std::filesystem::copy_file(SampleImages::Get().Folder() / "cdzl.chd", chd);
    DiscOptions options;
    options.cache_folder = temp / "cache";
    options.image_cache_bytes = c.bound;
    if (c.cache_is_a_file) WriteHostFile(options.cache_folder, "x");
    int reports = 0;
    options.progress = [&](const OpenProgress& progress) {
      EXPECT_EQ(progress.step, OpenProgress::Step::kUnpacking);
      EXPECT_LE(progress.done, progress.total);
      ++reports;
    };
    const auto open_and_compare = [&](int equal, int different) {
      Result<std::unique_ptr<Disc>> disc = OpenDisc(chd, options);
      ASSERT_TRUE(disc.ok()) << disc.error().Message();
      const Comparison compared = CompareWithTheSampleDisc(**disc);
      EXPECT_EQ(compared.equal, equal);
      EXPECT_EQ(compared.different, different);
      EXPECT_TRUE(compared.failures.empty()) << compared.failures.front();
    };
    open_and_compare(61, 0);
    EXPECT_EQ(reports > 0, c.kept);
    std::vector<std::filesystem::path> kept;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(temp / "cache/images", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      kept.push_back(it->path());
    }
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    if (!c.kept) continue;
    Result<std::unique_ptr<DiscBytes>> user_data = OpenChdImage(HostBytes(chd));
    ASSERT_TRUE(user_data.ok());
    EXPECT_EQ(kept[0].extension(), ".iso");
    EXPECT_EQ(std::filesystem::file_size(kept[0]), (*user_data)->Size());
    // The second opening reads the unpacked copy, not the CHD: a change made to the copy (in the catalog) shows.
    std::string copy = ReadHostFile(kept[0]);
    ASSERT_NE(copy.find("Todo lo que necesita saber"), std::string::npos);
    copy[copy.find("Todo lo que necesita saber")] = 'X';
    WriteHostFile(kept[0], copy);
    reports = 0;
    open_and_compare(60, 1);
    EXPECT_EQ(reports, 0);
  }
}

// Damaged hunks are found by their check values or by their decoder: a file that lies in one fails naming the hunk,
// never reads as wrong bytes. The disc is the sample disc and a large file of random bytes that fills most hunks.
TEST(ChdBroken, ADamagedHunkFailsTheReadsOfItsFileNeverGivesWrongBytes) {
  const TempFolder temp;
  std::filesystem::copy(kSampleDisc, temp / "disc", std::filesystem::copy_options::recursive);
  std::string big(1 << 20, '\0');
  std::mt19937 random(4);
  for (char& c : big) c = static_cast<char>(random());
  WriteHostFile(temp / "disc/ZZ/BIG.BIN", big);
  for (const char* codec : {"cdlz", "cdzl", "cdfl"}) {
    SCOPED_TRACE(codec);
    const std::filesystem::path good = temp / (std::string(codec) + ".chd");
    ASSERT_TRUE(
        testing::MakeImage(temp / "disc", good, std::string("--names joliet --mode MODE1/2352 --codec ") + codec));
    std::string chd = ReadHostFile(good);
    const std::uint64_t map_offset = BigEndianAt(chd, 40, 8);
    const std::uint64_t first_hunk = BigEndianAt(chd, map_offset + 4, 6);
    ASSERT_LT(first_hunk, map_offset);
    // A byte halfway into the hunks: inside the large file, which takes nearly all of them.
    const std::uint64_t at = first_hunk + (map_offset - first_hunk) / 2;
    chd[at] = static_cast<char>(chd[at] ^ 0x10);
    const std::filesystem::path damaged = temp / (std::string(codec) + "-damaged.chd");
    WriteHostFile(damaged, chd);

    Result<std::unique_ptr<Disc>> disc = OpenDisc(damaged);
    ASSERT_TRUE(disc.ok()) << disc.error().Message();
    const Comparison compared = CompareWithTheSampleDisc(**disc);
    EXPECT_EQ(compared.equal, 61);
    EXPECT_TRUE(compared.failures.empty()) << compared.failures.front();
    std::optional<DiscEntry> entry = (*disc)->Find("\\ZZ\\BIG.BIN");
    ASSERT_TRUE(entry);
    Result<std::unique_ptr<DiscBytes>> source = (*disc)->Open(*entry);
    ASSERT_TRUE(source.ok());
    Result<WholeFile> whole = ReadAll(**source, 1 << 26);
    ASSERT_FALSE(whole.ok());
    const std::string message = whole.error().Message();
    EXPECT_NE(message.find(damaged.string()), std::string::npos) << message;
    EXPECT_NE(message.find("of the CHD image is damaged"), std::string::npos) << message;
    // The hunks before and after the damaged one still read.
    std::string head(64 * 1024, '\0');
    ASSERT_FALSE(ReadExactly(**source, 0, head));
    EXPECT_EQ(head, big.substr(0, head.size()));
    ASSERT_FALSE(ReadExactly(**source, big.size() - head.size(), head));
    EXPECT_EQ(head, big.substr(big.size() - head.size()));
  }
}

}  // namespace
}  // namespace qob
