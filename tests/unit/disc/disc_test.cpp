/*
 * Opens discs from the sample folder and from every image kind built from it, and checks that each
 * gives the same files, catalog, menu folder and path rules. Helpers read entries through
 * Disc::Find, Disc::Open and ReadAll, list folders, or patch ISO 9660 directory records and NRG
 * chunks in memory, so that malformed images can be written to a temporary folder and reopened.
 * Lower-level pieces are tested directly too: cue sheet parsing, the sector layouts that reduce
 * raw sectors to user data, the track tables of multi-session images, private copies and disc
 * identity. Most tests first assert that SampleImages::Get() succeeded, because they read the
 * images it provides.
 */
#include "disc/disc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes/whole_file.h"
#include "catalog/disc_catalog.h"
#include "disc/image/clonecd_image.h"
#include "disc/image/cue_sheet.h"
#include "disc/image/image_tracks.h"
#include "disc/image/mds_image.h"
#include "disc/image/nrg_image.h"
#include "disc/image/raw_sectors.h"
#include "disc/image/sectors.h"
#include "disc/private_copy.h"
#include "tests/support/disc_images.h"
#include "tests/support/host_environment.h"

namespace qob {
namespace {

using testing::ImageKind;
using testing::ImageKinds;
using testing::ReadHostFile;
using testing::SampleImages;
using testing::WriteHostFile;

// Every image test compares against this folder, so its contents fix the counts asserted below: 61
// files and 60 catalog records.
const std::filesystem::path kSampleDisc = std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc";

// On failure this records the error's message without ending the test, and returns nullptr so that
// the caller's ASSERT_TRUE stops it. The Result is moved from only when it holds a disc.
std::unique_ptr<Disc> Open(const std::filesystem::path& location) {
  Result<std::unique_ptr<Disc>> disc = OpenDisc(location);
  EXPECT_TRUE(disc.ok()) << (disc.ok() ? "" : disc.error().Message());
  return disc.ok() ? std::move(*disc) : nullptr;
}

// Returns a file's bytes, or a marker in angle brackets: "<not found>" for a missing path or a
// folder, otherwise the open or read error's message. The cut-image test counts strings that start
// with "<" as refused reads.
std::string ReadEntry(const Disc& disc, const std::string& disc_path) {
  std::optional<DiscEntry> entry = disc.Find(disc_path);
  if (!entry || !entry->is_file) return "<not found>";
  Result<std::unique_ptr<DiscBytes>> source = disc.Open(*entry);
  if (!source) return "<" + source.error().Message() + ">";
  Result<WholeFile> whole = ReadAll(**source, 1 << 26);
  if (!whole) return "<" + whole.error().Message() + ">";
  // Building the string from pointer and size keeps any zero bytes inside the file, which a
  // C-string constructor would cut off.
  return std::string(whole->bytes.get(), whole->size);
}

// Every file of the sample disc, as a disc path ("\UTIL\WIN\EDITOR.ZIP").
std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(kSampleDisc)) {
    // Only files are compared byte for byte, so folders are skipped.
    if (!item.is_regular_file()) continue;
    // The leading backslash roots the relative path like a disc path. For example, host
    // UTIL/WIN/EDITOR.ZIP becomes \UTIL\WIN\EDITOR.ZIP after the replace below. The list follows
    // the iterator's order and is not sorted.
    std::string path = "\\" + std::filesystem::relative(item.path(), kSampleDisc).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    files.push_back(path);
  }
  return files;
}

// Parameterised by ImageKind, so the same checks run once for each image format built from the
// sample folder.
class ImageOfTheSampleDisc : public ::testing::TestWithParam<ImageKind> {};

TEST_P(ImageOfTheSampleDisc, HoldsEveryFileOfTheFolderByteForByte) {
  ASSERT_TRUE(SampleImages::Get().ok());
  std::unique_ptr<Disc> image = Open(SampleImages::Get().Of(GetParam()));
  ASSERT_TRUE(image);
  // Images carry a whole-disc stamp; folder discs do not (see FolderDisc below).
  EXPECT_TRUE(image->WholeDiscStamp().has_value());
  EXPECT_EQ(image->MenuFolder(), "\\MENU");
  // An intact image raises no notices, while a truncated one raises one (see the cut-short test
  // below).
  EXPECT_TRUE(image->Notices().empty());
  const std::vector<std::string> files = SampleFiles();
  // Pinning the count makes a change to the sample folder fail here, instead of passing quietly
  // with fewer comparisons.
  ASSERT_EQ(files.size(), 61u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The disc path is turned back into a host path by dropping the leading backslash and swapping
    // the separators.
    std::string host = file.substr(1);
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_EQ(ReadEntry(*image, file), ReadHostFile(kSampleDisc / host));
  }
  // Letter case is ignored, and the archive path the menu builds leads from the menu folder.
  EXPECT_EQ(ReadEntry(*image, image->FromMenuFolder("..\\util\\Win\\editor.zip")),
            ReadHostFile(kSampleDisc / "UTIL/WIN/EDITOR.ZIP"));
  // A missing name gives an empty optional, not an error.
  EXPECT_FALSE(image->Find("\\UTIL\\WIN\\FALTA.ZIP"));
  // A lower-case path still finds the folder, and Find reports folders with is_file false.
  std::optional<DiscEntry> folder = image->Find("\\util\\win");
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->is_file);
}

// The catalog read from each image must match the one read from the folder, record by record,
// across all four text fields.
TEST_P(ImageOfTheSampleDisc, CatalogLoadsAsFromTheFolder) {
  ASSERT_TRUE(SampleImages::Get().ok());
  std::unique_ptr<Disc> image = Open(SampleImages::Get().Of(GetParam()));
  std::unique_ptr<Disc> folder = Open(kSampleDisc);
  ASSERT_TRUE(image && folder);
  TitleStore from_image;
  TitleStore from_folder;
  // LoadCatalogFromDisc returns an empty optional on success, hence ASSERT_FALSE.
  ASSERT_FALSE(LoadCatalogFromDisc(from_image, *image));
  ASSERT_FALSE(LoadCatalogFromDisc(from_folder, *folder));
  ASSERT_EQ(from_image.RecordCount(), 60);
  ASSERT_EQ(from_image.RecordCount(), from_folder.RecordCount());
  for (std::int64_t i = 0; i < from_image.RecordCount(); ++i) {
    for (TextField field : {TextField::FileName, TextField::Title, TextField::Description, TextField::Folder}) {
      EXPECT_EQ(from_image.Text(i, field), from_folder.Text(i, field));
    }
  }
}

// The lambda names each instance after its ImageKind, so a failure shows which image format broke.
INSTANTIATE_TEST_SUITE_P(Kinds, ImageOfTheSampleDisc, ::testing::ValuesIn(ImageKinds()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Folders ---------------------------------------------------------------------------------------------------

TEST(FolderDisc, TheRootOrTheMenuFolderOpenTheSameDisc) {
  // Opening either the disc root or its MENU subfolder must give the same disc, rooted at the
  // sample folder.
  for (const std::filesystem::path& location : {kSampleDisc, kSampleDisc / "MENU"}) {
    SCOPED_TRACE(location.string());
    std::unique_ptr<Disc> disc = Open(location);
    ASSERT_TRUE(disc);
    // A folder disc has no whole-disc stamp.
    EXPECT_FALSE(disc->WholeDiscStamp().has_value());
    EXPECT_EQ(disc->MenuFolder(), "\\MENU");
    Result<DiscEntry> catalog = disc->FindCatalog();
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->path, "\\MENU\\ficheros.txt");
    EXPECT_EQ(ReadEntry(*disc, disc->FromMenuFolder("..\\UTIL\\WIN\\EDITOR.ZIP")),
              ReadHostFile(kSampleDisc / "UTIL/WIN/EDITOR.ZIP"));
    // HostPath maps an entry found by a lower-case disc path back to the absolute, lexically
    // normal host path, which keeps the host's letter case.
    EXPECT_EQ(disc->HostPath(*disc->Find("\\util\\win\\editor.zip")),
              std::filesystem::absolute(kSampleDisc / "UTIL/WIN/EDITOR.ZIP").lexically_normal());
  }
}

// SplitDiscPath accepts both separators and drops empty and "." parts. A ".." removes only a name
// already collected, so steps above the root are dropped silently.
TEST(DiscPaths, DotsNeverClimbAboveTheRoot) {
  struct Case {
    const char* path;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"\\UTIL\\WIN\\EDITOR.ZIP", {"UTIL", "WIN", "EDITOR.ZIP"}},
      {"\\MENU\\..\\UTIL\\EDITOR.ZIP", {"UTIL", "EDITOR.ZIP"}},
      {"\\..\\..\\etc\\passwd", {"etc", "passwd"}},
      {"UTIL//WIN\\.\\X.ZIP", {"UTIL", "WIN", "X.ZIP"}},
      {"\\", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SplitDiscPath(c.path), c.names);
  }
  // From the menu folder \MENU, one ".." reaches the root; a second would leave the disc, and the disc's rule
  // refuses it, though FromMenuFolder stops it at the root.
  std::unique_ptr<Disc> disc = OpenMenuFolder(kSampleDisc / "MENU");
  // Resolve starts from the menu folder. From \MENU one ".." reaches the root, so the first two
  // paths stay on the disc. The last two need a second step up and must fail with kOutsideDisc.
  const std::vector<std::pair<const char*, bool>> leaving = {
      {"..\\UTIL\\WIN\\EDITOR.ZIP", false},
      {"..\\UTIL\\..\\UTIL\\EDITOR.ZIP", false},
      {"..\\..\\etc\\passwd", true},
      {"..\\UTIL\\..\\..\\X.ZIP", true},
  };
  for (const auto& [path, leaves] : leaving) {
    SCOPED_TRACE(path);
    const Result<DiscFile> file = disc->Resolve(path);
    // A path counts as leaving only when Resolve fails with exactly kOutsideDisc. For the paths
    // that stay, the file need not exist: any other outcome passes.
    EXPECT_EQ(!file.ok() && file.error().kind == ErrorKind::kOutsideDisc, leaves);
  }
  // Unlike Resolve, FromMenuFolder stops at the root, so the same path becomes a disc path inside
  // the disc.
  EXPECT_EQ(disc->FromMenuFolder("..\\..\\etc\\passwd"), "\\etc\\passwd");
}

// --- The menu folder of an image ---------------------------------------------------------------------------------

TEST(ImageMenuFolder, MenuWinsThenTheFirstInByteOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> catalogs;  // folders holding ficheros.txt ("" for the root)
    std::string menu_folder;
  };
  // Each case writes a catalog into the listed folders. A MENU folder in any letter case beats the
  // root and the other folders. Among other folders directly under the root, the first in byte
  // order wins, and upper-case letters sort before lower-case ones. A catalog two levels down does
  // not count, so A/B leaves the menu folder at the root.
  const std::vector<Case> cases = {
      {"root only", {""}, "\\"},
      {"root and MENU", {"", "menu"}, "\\menu"},
      {"two folders, none MENU", {"ZETA", "BETA"}, "\\BETA"},
      {"upper case sorts first", {"beta", "ALFA", "Menu"}, "\\Menu"},
      {"deeper folders do not count", {"A/B"}, "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder scratch;
    for (const std::string& folder : c.catalogs) {
      WriteHostFile(scratch / "disc" / folder / "ficheros.txt", "1;\"A.ZIP\"\r\n");
    }
    // OTRO holds no catalog and must never be chosen.
    WriteHostFile(scratch / "disc" / "OTRO" / "x.txt", "x");
    // Rock Ridge names keep the letter case of the folder names, and the expected menu folders
    // depend on that.
    ASSERT_TRUE(testing::MakeImage(scratch / "disc", scratch / "disc.iso", "--names rockridge"));
    std::unique_ptr<Disc> disc = Open(scratch / "disc.iso");
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->MenuFolder(), c.menu_folder);
    // FindCatalog fails only in the case whose one catalog lies two levels down.
    EXPECT_EQ(disc->FindCatalog().ok(), c.catalogs.size() != 1 || c.catalogs[0] != "A/B");
  }
}

TEST(ImageMenuFolder, ACatalogNamedSoOnlyAmongThe83NamesStillPicksItsFolder) {
  testing::TempFolder scratch;
  WriteHostFile(scratch / "disc/MENU/ficheros.txt", "1;\"A.ZIP\"\r\n");
  WriteHostFile(scratch / "disc/OTRO/x.txt", "x");
  ASSERT_TRUE(testing::MakeImage(scratch / "disc", scratch / "disc.iso", "--names rockridge"));
  // The Rock Ridge name becomes another: the catalog keeps its name only in the 8.3 tree.
  std::string image = ReadHostFile(scratch / "disc.iso");
  std::size_t renamed = 0;
  // The search is case-sensitive, so it changes only the lower-case Rock Ridge name and never the
  // upper-case 8.3 record. Each search resumes at the replaced spot, which no longer matches.
  for (std::size_t at = image.find("ficheros.txt"); at != std::string::npos; at = image.find("ficheros.txt", at)) {
    image.replace(at, 12, "ficheros.old");
    ++renamed;
  }
  // Exactly one hit shows that only the long name was renamed and the 8.3 name is intact.
  ASSERT_EQ(renamed, 1u);
  WriteHostFile(scratch / "renamed.iso", image);
  std::unique_ptr<Disc> disc = Open(scratch / "renamed.iso");
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->MenuFolder(), "\\MENU");
  const Result<DiscEntry> catalog = disc->FindCatalog();
  ASSERT_TRUE(catalog);
  // The old lower-case path still reads the catalog, because the 8.3 name matches it regardless of
  // letter case.
  EXPECT_EQ(ReadEntry(*disc, "\\MENU\\ficheros.txt"), "1;\"A.ZIP\"\r\n");
}

TEST(ImageNames, APathMissingFromJolietNamesIsFoundAmongThe83Names) {
  testing::TempFolder scratch;
  WriteHostFile(scratch / "disc/MENU/ficheros.txt", "catalog");
  WriteHostFile(scratch / "disc/Utilidades varias/Agenda para Windows.zip", "agenda");
  // A Joliet image keeps long names beside the 8.3 names of the same files.
  ASSERT_TRUE(testing::MakeImage(scratch / "disc", scratch / "disc.iso", "--names joliet"));
  std::unique_ptr<Disc> disc = Open(scratch / "disc.iso");
  ASSERT_TRUE(disc);
  // The long names first, then the names the catalog of an 8.3 disc writes (xorriso's 8.3 form of them).
  EXPECT_EQ(ReadEntry(*disc, "\\utilidades varias\\agenda para windows.zip"), "agenda");
  // Both letter cases of the 8.3 path reach the file, so 8.3 lookup also ignores letter case.
  EXPECT_EQ(ReadEntry(*disc, "\\UTILIDAD\\AGENDA_P.ZIP"), "agenda");
  EXPECT_EQ(ReadEntry(*disc, "\\utilidad\\agenda_p.zip"), "agenda");
}

// --- Raw sectors ---------------------------------------------------------------------------------------------------

// User data of sector n: every byte (n * 7 + i) mod 251, so a byte out of place shows.
char UserByte(std::uint64_t sector, std::size_t i) {
  // For example, sector 2, byte 3 gives (14 + 3) mod 251 = 17. Sector n starts at 7n mod 251, and
  // 7 shares no factor with 251. So each of the first 251 sectors starts its pattern at a
  // different value, and a shifted or swapped sector shows.
  return static_cast<char>((sector * 7 + i) % 251);
}

// Builds count raw sectors of the layout's size. Bytes outside the user data are 0xEE filler, and
// the user bytes start at data_offset.
std::string RawSectors(int count, SectorLayout layout) {
  std::string raw;
  for (int s = 0; s < count; ++s) {
    std::string sector(layout.sector_size, '\xEE');  // sync, header and error correction: never user data
    for (std::size_t i = 0; i < kUserDataSize; ++i)
      sector[layout.data_offset + i] = UserByte(static_cast<std::uint64_t>(s), i);
    raw += sector;
  }
  return raw;
}

TEST(SectorSource, HandsOnTheUserDataOfEverySectorAndNothingElse) {
  for (const char* mode : {"MODE1/2048", "MODE1/2352", "MODE2/2352"}) {
    SCOPED_TRACE(mode);
    // The three modes differ only in sector size and in where user data starts.
    const SectorLayout layout = *LayoutOfTrackMode(mode);
    std::string raw = RawSectors(5, layout);
    // The source must round its size down to whole sectors, so 5 full sectors give Size() = 5 *
    // kUserDataSize.
    raw += std::string(layout.sector_size / 2, '\xEE');  // a last sector cut short is left out
    // The source starts at byte 0 of the raw bytes. The offsets read below count user bytes only,
    // not raw bytes.
    std::unique_ptr<DiscBytes> data = MakeSectorBytes(MakeMemoryBytes(raw), 0, layout);
    ASSERT_EQ(data->Size(), 5u * kUserDataSize);
    // Reads across sector borders, at the start, the end and past it.
    for (auto [offset, length] : std::vector<std::pair<std::uint64_t, std::size_t>>{
             {0, 10}, {2040, 20}, {100, 3 * kUserDataSize}, {5 * kUserDataSize - 5, 100}, {5 * kUserDataSize, 10}}) {
      std::string got(length, '\0');
      Result<std::size_t> count = data->ReadAt(offset, got);
      ASSERT_TRUE(count.ok());
      const std::uint64_t end = 5 * kUserDataSize;
      // The expected count is what is left before the end, capped by the length. For example,
      // offset 5 * kUserDataSize - 5 with length 100 gives 5, and an offset at the end gives 0
      // without an error.
      EXPECT_EQ(*count, std::min<std::uint64_t>(length, end - std::min(offset, end)));
      for (std::size_t i = 0; i < *count; ++i) {
        const std::uint64_t at = offset + i;
        // User offset at belongs to sector at / kUserDataSize, at position at % kUserDataSize.
        ASSERT_EQ(got[i], UserByte(at / kUserDataSize, at % kUserDataSize)) << "at " << at;
      }
    }
  }
  // LayoutOfTrackMode gives no layout for modes the menu cannot read.
  EXPECT_FALSE(LayoutOfTrackMode("MODE2/2336"));
  EXPECT_FALSE(LayoutOfTrackMode("AUDIO"));
}

TEST(CueSheet, FindsTheFirstDataTrackPastAudio) {
  const std::string text =
      "REM made by hand\r\nFILE \"Disco uno.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n"
      "    INDEX 01 00:02:00\r\n  TRACK 02 mode1/2352\r\n    INDEX 01 01:00:05\r\n";
  Result<std::vector<CueTrack>> tracks = ParseCueSheet(text, "x.cue");
  ASSERT_TRUE(tracks.ok());
  ASSERT_EQ(tracks->size(), 2u);
  EXPECT_EQ((*tracks)[0].mode, "AUDIO");
  // INDEX 01 00:02:00 is 2 seconds at 75 frames a second, which is 150 frames. The INDEX 00 line
  // before it does not set index1_frame.
  EXPECT_EQ((*tracks)[0].index1_frame, 150u);
  // The quoted FILE name keeps its space, and each track takes the file named before it.
  EXPECT_EQ((*tracks)[1].file, "Disco uno.bin");
  // Modes are stored in upper case whatever case the sheet used.
  EXPECT_EQ((*tracks)[1].mode, "MODE1/2352");
  // 01:00:05 is 60 * 75 + 5 = 4505 frames.
  EXPECT_EQ((*tracks)[1].index1_frame, 60u * 75 + 5);
  // Each is rejected: an empty sheet, a TRACK with no FILE before it, and an index time whose
  // seconds field is not a number.
  for (const char* bad : {"", "TRACK 01 MODE1/2352\n", "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 1:x:00\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseCueSheet(bad, "x.cue").ok());
  }
}

// --- Bad images ----------------------------------------------------------------------------------------------------

std::uint32_t Le32(const std::string& image, std::size_t at) {
  std::uint32_t value = 0;
  // Reads little-endian by starting at the highest byte and shifting each lower byte in. For
  // example, bytes 10 00 00 00 give 16.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(image[at + static_cast<std::size_t>(i)]);
  return value;
}

// Writes a 32-bit number in both byte orders, as ISO 9660 stores it.
void SetBoth32(std::string& image, std::size_t at, std::uint32_t value) {
  // The low byte goes first in at..at+3, and the same bytes go in reverse order in at+4..at+7. So
  // 16 becomes 10 00 00 00 00 00 00 10.
  for (int i = 0; i < 4; ++i) {
    image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    image[at + 7 - static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  }
}

// The primary volume descriptor is sector 16 of 2048-byte sectors, and its root directory record
// starts 156 bytes into it: byte 32924.
constexpr std::size_t kRootRecord = 16 * 2048 + 156;

// Where the directory record called name lies in the directory that the record at `directory` describes.
std::size_t FindRecord(const std::string& image, std::size_t directory, const std::string& name) {
  // Bytes 2 and 10 of a directory record start the little-endian halves of the extent's first
  // sector and of its length in bytes.
  const std::size_t start = std::size_t{Le32(image, directory + 2)} * 2048;
  const std::size_t end = start + Le32(image, directory + 10);
  for (std::size_t at = start; at < end;) {
    const auto length = static_cast<unsigned char>(image[at]);
    // A zero length byte pads the rest of a sector, because records never span sectors. The walk
    // jumps to the next sector start; for example, 4100 moves to (4100 / 2048 + 1) * 2048 = 6144.
    if (length == 0) {
      at = (at / 2048 + 1) * 2048;
      continue;
    }
    // The name length is at byte 32 and the name starts at byte 33. Stored file names carry a
    // version such as ";1", so callers pass the full stored name.
    const auto name_length = static_cast<unsigned char>(image[at + 32]);
    if (image.compare(at + 33, name_length, name) == 0) return at;
    at += length;
  }
  // A missing name records a test failure, but the caller goes on with offset 0.
  ADD_FAILURE() << name << " not found";
  return 0;
}

TEST(BadImages, EachEndsInAClearError) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path images = SampleImages::Get().Folder();
  testing::TempFolder scratch;
  const std::string plain = ReadHostFile(images / "plain.iso");

  std::string loop = plain;  // MENU holds the root again
  const std::size_t menu = FindRecord(loop, kRootRecord, "MENU");
  // Giving MENU the root's extent and length makes the tree contain itself, and opening must
  // report this as a loop.
  SetBoth32(loop, menu + 2, Le32(loop, kRootRecord + 2));
  SetBoth32(loop, menu + 10, Le32(loop, kRootRecord + 10));
  WriteHostFile(scratch / "loop.iso", loop);

  std::string huge_folder = plain;  // the root directory claims 2 GiB
  SetBoth32(huge_folder, kRootRecord + 10, 0x7FFFF800);
  WriteHostFile(scratch / "huge-folder.iso", huge_folder);

  std::string huge_subfolder = plain;  // MENU claims 2 GiB: libarchive would ask for a buffer that size
  SetBoth32(huge_subfolder, FindRecord(huge_subfolder, kRootRecord, "MENU") + 10, 0x7FFFF800);
  WriteHostFile(scratch / "huge-subfolder.iso", huge_subfolder);

  WriteHostFile(scratch / "text.iso", "not an image at all\n");
  // None of these three files holds a volume: text, 64 KiB of zeros and an empty file. Each must
  // be reported as not a disc image.
  WriteHostFile(scratch / "zeros.iso", std::string(64 * 1024, '\0'));
  WriteHostFile(scratch / "nothing.iso", "");
  WriteHostFile(scratch / "missing.cue", "FILE \"Falta.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  WriteHostFile(scratch / "mode.cue", "FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE2/2336\n    INDEX 01 00:00:00\n");
  WriteHostFile(scratch / "audio.cue", "FILE \"mode1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // mode1.bin is copied beside the sheets, so mode.cue and audio.cue fail on their track modes and
  // not on a missing file.
  std::filesystem::copy_file(images / "mode1.bin", scratch / "mode1.bin");
  // A sheet may name its data file only beside itself: a good image one folder up, or by its full host path, is
  // never opened.
  std::filesystem::create_directory(scratch / "sub");
  WriteHostFile(scratch / "sub/up.cue", "FILE \"../mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  // The full host path names a real file, yet the expected error looks for mode1.bin inside sub,
  // beside the sheet.
  WriteHostFile(scratch / "sub/host.cue", "FILE \"" + (scratch / "mode1.bin").string() +
                                              "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  WriteHostFile(scratch / "sub/dots.cue", "FILE \"..\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");

  struct Case {
    std::string file;
    std::string message;  // a part of the error's message
  };
  // Only part of each message is checked, so the wording around it may change.
  const std::vector<Case> cases = {
      {"loop.iso", "loop"},
      {"huge-folder.iso", "huge-folder.iso"},
      {"huge-subfolder.iso", "more than the whole image holds"},
      {"sub/up.cue", "\"../mode1.bin\": No such file or directory"},
      {"sub/host.cue", "No such file or directory (" + (scratch / "sub/mode1.bin").string() + ")"},
      {"sub/dots.cue", "names no file"},
      {"text.iso", "not a disc image"},
      {"zeros.iso", "not a disc image"},
      {"nothing.iso", "not a disc image"},
      {"missing.cue", "\"Falta.bin\": No such file or directory"},
      {"mode.cue", "track 1 is MODE2/2336, which the menu cannot read"},
      {"audio.cue", "audio tracks only"},
      {"absent.iso", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // absent.iso is never written, so its case covers a path that does not exist.
    Result<std::unique_ptr<Disc>> disc = OpenDisc(scratch / c.file);
    ASSERT_FALSE(disc.ok());
    EXPECT_NE(disc.error().Message().find(c.message), std::string::npos) << disc.error().Message();
  }
}

// Copies an image's files (the description and what lies beside it with the same stem) into folder.
void CopyImage(const std::filesystem::path& images, const std::string& stem, const std::filesystem::path& folder) {
  // Files are matched by name prefix, so the stem "extra" also copies extra-data.bin and
  // extra-audio.bin, which the sheets below name.
  for (const auto& entry : std::filesystem::directory_iterator(images)) {
    if (entry.path().filename().string().starts_with(stem)) {
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    }
  }
}

void PutBe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Writes the value big-endian over four bytes that must already exist, at..at+3.
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

TEST(BurnerImages, BrokenOnesEndInAClearError) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path images = SampleImages::Get().Folder();
  testing::TempFolder scratch;
  const std::string nero = ReadHostFile(images / "nero.nrg");
  // The footer: "NER5", then where the first chunk lies (64 bits, big-endian).
  ASSERT_EQ(nero.compare(nero.size() - 12, 4, "NER5"), 0);
  // The footer's last 8 bytes, read big-endian, give the start of the chunk chain. It must begin
  // with CUEX for the patches below to hit their fields.
  const std::size_t first = [&] {
    std::size_t value = 0;
    for (std::size_t i = nero.size() - 8; i < nero.size(); ++i)
      value = value << 8 | static_cast<unsigned char>(nero[i]);
    return value;
  }();
  ASSERT_EQ(nero.compare(first, 4, "CUEX"), 0);

  std::string footer_past = nero;  // the footer points past the file's end
  // Only the last four bytes of the 64-bit offset change, and the expected message reports the
  // offset as nero.size() + 100.
  PutBe32(footer_past, footer_past.size() - 4, static_cast<std::uint32_t>(nero.size() + 100));
  WriteHostFile(scratch / "footer-past.nrg", footer_past);
  std::string chunk_past = nero;  // the first chunk claims more bytes than the chain holds
  // A chunk's 32-bit length follows its 4-byte id, so byte first + 4 holds CUEX's length.
  PutBe32(chunk_past, first + 4, 0x7FFFFFF0);
  WriteHostFile(scratch / "chunk-past.nrg", chunk_past);
  std::string no_end = nero;  // no END!: the last chunk runs into the footer
  // The last END! is taken as the chain's end. Renaming it and giving it 16 bytes makes the walk
  // run into the footer.
  const std::size_t end_chunk = no_end.rfind("END!");
  no_end.replace(end_chunk, 4, "ENDX");
  PutBe32(no_end, end_chunk + 4, 16);
  WriteHostFile(scratch / "no-end.nrg", no_end);
  std::string track_past = nero;  // DAOX: the track's INDEX 01 lies past the file's end
  const std::size_t daox = nero.find("DAOX", first);
  ASSERT_NE(daox, std::string::npos);
  // This field is the one the expected message reports as track 1's start: 0x7FFFFFF0 is
  // 2147483632.
  PutBe32(track_past, daox + 8 + 22 + 18 + 8 + 4, 0x7FFFFFF0);
  WriteHostFile(scratch / "track-past.nrg", track_past);

  const std::string mds = ReadHostFile(images / "cooked.mds");
  // The description is cut twice, at the points the expected messages name: inside its header, and
  // before the tracks of session 1.
  WriteHostFile(scratch / "header.mds", mds.substr(0, 0x40));
  WriteHostFile(scratch / "tracks.mds", mds.substr(0, 0x58 + 24 + 40));
  std::filesystem::copy_file(images / "cooked.mds", scratch / "alone.mds");  // no alone.mdf beside it

  const std::string ccd = ReadHostFile(images / "clone.ccd");
  // Cutting the text before [Entry 3] leaves a description in which the reader finds no track.
  WriteHostFile(scratch / "cut.ccd", ccd.substr(0, ccd.find("[Entry 3]")));
  std::filesystem::copy_file(images / "clone.img", scratch / "cut.img");
  // A Point value that is not a number.
  WriteHostFile(scratch / "bad.ccd", "[CloneCD]\r\n[Entry 0]\r\nPoint=zz\r\n");
  std::filesystem::copy_file(images / "clone.ccd", scratch / "alone.ccd");  // no alone.img

  // Sessions that run backwards: session 1 after session 2 must be refused.
  WriteHostFile(scratch / "backwards.cue",
                "REM SESSION 02\nFILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                "    INDEX 01 00:00:00\nREM SESSION 01\n");

  struct Case {
    std::string file;
    std::string message;  // a part of the error's message
  };
  const std::vector<Case> cases = {
      {"footer-past.nrg", "its chunk chain points past its end (a chunk at byte " + std::to_string(nero.size() + 100)},
      {"chunk-past.nrg", "chunk CUEX at byte " + std::to_string(first) + " claims 2147483632 bytes"},
      {"no-end.nrg", "points past its end (chunk ENDX at byte " + std::to_string(end_chunk) + " claims 16 bytes"},
      {"track-past.nrg", "track 1 begins at byte 2147483632, past the end of its data file"},
      {"header.mds", "cut short before the end of its header"},
      {"tracks.mds", "the tracks of session 1 lie past its end"},
      {"alone.mds", "\"alone.mdf\": No such file or directory"},
      {"cut.ccd", "lists no track"},
      {"bad.ccd", "bad value in \"Point=zz\""},
      {"alone.ccd", "\"alone.img\": No such file or directory"},
      {"backwards.cue", "bad REM SESSION 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result<std::unique_ptr<Disc>> disc = OpenDisc(scratch / c.file);
    ASSERT_FALSE(disc.ok());
    EXPECT_NE(disc.error().Message().find(c.message), std::string::npos) << disc.error().Message();
  }
}

std::string Be(std::uint64_t value, int bytes) {
  std::string out;
  // Encodes the low `bytes` bytes of value big-endian. For example, Be(2352, 2) is 09 30.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// The other ways Nero describes a disc, each written around the sectors of the test image (a pregap of 150 raw
// sectors, then the track): version 1 (32-bit offsets, the NERO footer) disc-at-once with CUES and DAOI, and
// track-at-once (ETNF, ETN2) in both versions.
TEST(NeroImages, EveryDescriptionOfTheTrackReadsTheSameDisc) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::string nero = ReadHostFile(SampleImages::Get().Folder() / "nero.nrg");
  // The last 8 bytes give where the chain starts, which is also where the sector data ends.
  const std::size_t chain = [&] {
    std::size_t value = 0;
    for (std::size_t i = nero.size() - 8; i < nero.size(); ++i)
      value = value << 8 | static_cast<unsigned char>(nero[i]);
    return value;
  }();
  const std::string sectors = nero.substr(0, chain);
  // A pregap of 150 raw sectors of 2352 bytes takes 352800 bytes.
  const std::uint64_t start = 150 * 2352;
  const std::uint64_t length = sectors.size() - start;
  // A chunk is its id, then its body length as 4 big-endian bytes, then the body. END! has an
  // empty body.
  const auto chunk = [](const std::string& id, const std::string& body) { return id + Be(body.size(), 4) + body; };
  const std::string end = chunk("END!", "");
  // CUES: control, track, index, a zero, then minute, second and frame with the two seconds of lead-in.
  const std::string cues =
      std::string("\x41\x01\x00\x00\x00\x00\x00\x00", 8) + std::string("\x41\x01\x01\x00\x00\x00\x02\x00", 8);
  const std::string daoi = Be(0, 4) + std::string(14, '\0') + Be(0, 2) + "\x01\x01" + std::string(12, '\0') +
                           Be(2352, 2) + Be(0x0500, 2) + Be(1, 2) + Be(0, 4) + Be(start, 4) + Be(start + length, 4);
  struct Case {
    std::string name;
    std::string image;
  };
  // Version 1 ends with NERO and a 4-byte chain offset, version 2 with NER5 and an 8-byte one. The
  // offsets inside ETNF and ETN2 have the same widths.
  const std::vector<Case> cases = {
      {"v1 disc-at-once", sectors + chunk("CUES", cues) + chunk("DAOI", daoi) + end + "NERO" + Be(chain, 4)},
      {"v1 track-at-once", sectors + chunk("ETNF", Be(start, 4) + Be(length, 4) + Be(5, 4) + Be(0, 4) + Be(0, 4)) +
                               chunk("SINF", Be(1, 4)) + end + "NERO" + Be(chain, 4)},
      {"v2 track-at-once", sectors + chunk("ETN2", Be(start, 8) + Be(length, 8) + Be(5, 4) + Be(0, 4) + Be(0, 8)) +
                               end + "NER5" + Be(chain, 8)},
  };
  testing::TempFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(scratch / "disc.nrg", c.image);
    std::unique_ptr<Disc> disc = Open(scratch / "disc.nrg");
    ASSERT_TRUE(disc);
    EXPECT_TRUE(disc->Notices().empty());
    // Each 2352-byte track sector yields 2048 user bytes, so the actual size is length / 2352 *
    // 2048.
    EXPECT_EQ(disc->ImageSize()->actual, length / 2352 * 2048);
    EXPECT_EQ(ReadEntry(*disc, "\\UTIL\\WIN\\EDITOR.ZIP"), ReadHostFile(kSampleDisc / "UTIL/WIN/EDITOR.ZIP"));
  }
}

// The tables of contents of a CD-Extra as each burner program keeps it: 300 sectors of music at address 0, then the
// data session after the first lead-out (90 s), the next lead-in (60 s) and the pregap (2 s), at 11700. Where the
// sectors lie in the file differs: Nero keeps each session's first pregap, CloneCD and Alcohol keep none.
TEST(CdExtra, EachBurnerProgramsTableOfContentsPlacesTheDataSession) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path images = SampleImages::Get().Folder();
  struct Case {
    std::string file;
    std::uint32_t data_sector_size;
    std::uint64_t data_offset;  // bytes before it: the music (and Nero's pregaps) in sectors of the image's size
  };
  // 11700 is (90 + 60 + 2) * 75 + 300. The NRG file keeps a 150-sector pregap before the music and
  // before the data, giving 600 sectors of 2352 bytes in front of it. The CCD and MDS files put
  // the data right after the 300 music sectors, and MDS sectors are 2448 bytes.
  const std::vector<Case> cases = {
      {"extra.nrg", 2352, (150 + 300 + 150) * 2352}, {"extra.ccd", 2352, 300 * 2352}, {"extra.mds", 2448, 300 * 2448}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = images / c.file;
    std::shared_ptr<DiscBytes> file = std::move(*OpenHostFile(path));
    // The reader is chosen by extension. The CCD and MDS readers are given the extension of their
    // data file.
    Result<std::vector<ImageTrack>> tracks = c.file.ends_with(".nrg")   ? ReadNrgTracks(path, file)
                                             : c.file.ends_with(".ccd") ? ReadCloneCdTracks(path, *file, ".img")
                                                                        : ReadMdsTracks(path, *file, ".mdf");
    ASSERT_TRUE(tracks.ok()) << tracks.error().Message();
    ASSERT_EQ(tracks->size(), 2u);
    const ImageTrack& music = (*tracks)[0];
    const ImageTrack& data = (*tracks)[1];
    EXPECT_EQ(std::tuple(music.session, music.number, music.audio, music.address),
              std::tuple(1, 1, true, std::optional<std::int64_t>(0)));
    EXPECT_EQ(std::tuple(data.session, data.number, data.audio, data.address),
              std::tuple(2, 2, false, std::optional<std::int64_t>(11700)));
    EXPECT_EQ(data.offset, c.data_offset);
    ASSERT_TRUE(data.layout);
    EXPECT_EQ(data.layout->sector_size, c.data_sector_size);
    // In both sector sizes, user data begins 16 bytes into each raw sector.
    EXPECT_EQ(data.layout->data_offset, 16u);
    // The data track's first sector is the one its header says is address 11700.
    EXPECT_EQ(RawSectorAddress(*data.file, data.offset), 11700);
  }
}

// A CD-Extra's data session found however its sheet describes the music before it: a lead-out of the wrong length,
// music in files of unknown length (MP3) or missing altogether. The file system itself says where it starts.
TEST(CdExtra, TheDataSessionIsFoundWhereverTheSheetPutsIt) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path images = SampleImages::Get().Folder();
  testing::TempFolder scratch;
  CopyImage(images, "extra", scratch.path());
  // Every sheet ends with this data session, and only the music before it varies.
  const std::string data_track =
      "REM SESSION 02\nFILE \"extra-data.bin\" BINARY\n  TRACK 02 MODE1/2048\n"
      "    INDEX 01 00:00:00\n";
  const std::vector<std::pair<std::string, std::string>> sheets = {
      {"short-lead-out.cue",
       "REM SESSION 01\nFILE \"extra-audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "REM LEAD-OUT 00:10:00\n" +
           data_track},
      {"mp3.cue", "REM SESSION 01\nFILE \"Cancion.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n" + data_track},
      {"ogg-and-wave.cue",
       "FILE \"uno.ogg\" OGG\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nFILE \"dos.wav\" WAVE\n  TRACK 02 AUDIO\n"
       "    INDEX 01 00:00:00\n" +
           data_track},
  };
  // extra.cue is the reference; each odd sheet must give the same data size.
  std::unique_ptr<Disc> reference = Open(images / "extra.cue");
  ASSERT_TRUE(reference);
  for (const auto& [name, sheet] : sheets) {
    SCOPED_TRACE(name);
    WriteHostFile(scratch / name, sheet);
    std::unique_ptr<Disc> disc = Open(scratch / name);
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->MenuFolder(), "\\MENU");
    EXPECT_TRUE(disc->Notices().empty());
    EXPECT_EQ(ReadEntry(*disc, "\\UTIL\\WIN\\EDITOR.ZIP"), ReadHostFile(kSampleDisc / "UTIL/WIN/EDITOR.ZIP"));
    // An equal ImageSize shows that each sheet's data session was placed the same way as the
    // reference's.
    EXPECT_EQ(disc->ImageSize()->actual, reference->ImageSize()->actual);
  }
}

// Only what DOSBox mounts as it stands is offered for mounting: an ISO file, a cue sheet of one session of binary
// files whose first track is data.
TEST(MountableImage, OnlyIsoFilesAndPlainCueSheets) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path images = SampleImages::Get().Folder();
  for (const ImageKind& kind : ImageKinds()) {
    SCOPED_TRACE(kind.name);
    std::unique_ptr<Disc> disc = Open(SampleImages::Get().Of(kind));
    ASSERT_TRUE(disc);
    const std::string file = kind.file;
    // Of the sample kinds, only .iso files and these three cue sheets may be offered; every other
    // kind gives an empty path.
    const bool mountable = file.ends_with(".iso") || file == "mode1.cue" || file == "mode2.cue" || file == "cooked.cue";
    EXPECT_EQ(disc->MountableImage(), mountable ? SampleImages::Get().Of(kind) : std::filesystem::path());
  }
  std::unique_ptr<Disc> folder = Open(kSampleDisc);
  ASSERT_TRUE(folder);
  // A folder disc offers no image to mount.
  EXPECT_EQ(folder->MountableImage(), std::filesystem::path());
  testing::TempFolder scratch;
  std::filesystem::copy_file(images / "mode1.bin", scratch / "mode1.bin");
  // Music after the data: still one session, but a WAVE file DOSBox 0.74 would have to decode.
  WriteHostFile(scratch / "wave.cue",
                "FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                "FILE \"musica.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  std::unique_ptr<Disc> wave = Open(scratch / "wave.cue");
  ASSERT_TRUE(wave);
  // The sheet is refused for mounting, but the disc still reads its data track.
  EXPECT_EQ(wave->MountableImage(), std::filesystem::path());
  EXPECT_EQ(ReadEntry(*wave, "\\UTIL\\WIN\\EDITOR.ZIP"), ReadHostFile(kSampleDisc / "UTIL/WIN/EDITOR.ZIP"));
}

TEST(CueSheet, TheDataFileIsFoundBesideTheSheetWhateverFolderItWasWrittenIn) {
  ASSERT_TRUE(SampleImages::Get().ok());
  testing::TempFolder scratch;
  std::filesystem::copy_file(SampleImages::Get().Folder() / "mode1.bin", scratch / "mode1.bin");
  // The FILE line holds a drive-letter path whose folders do not exist here, and its name is in
  // another letter case. The data file must still be found beside the sheet.
  WriteHostFile(scratch / "windows.cue",
                "FILE \"D:\\RIPS\\MODE1.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  Result<std::unique_ptr<Disc>> disc = OpenDisc(scratch / "windows.cue");
  ASSERT_TRUE(disc.ok()) << disc.error().Message();
  EXPECT_TRUE((*disc)->FindCatalog());
}

TEST(BadImages, AnImageCutShortSaysSoAndReadsWhatIsThere) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::string whole = ReadHostFile(SampleImages::Get().Folder() / "plain.iso");
  testing::TempFolder scratch;
  // Cut in the middle of the files, just after the catalog: the catalog and the archives before it are still read.
  const std::size_t catalog = FindRecord(whole, FindRecord(whole, kRootRecord, "MENU"), "FICHEROS.TXT;1");
  const std::size_t catalog_end = std::size_t{Le32(whole, catalog + 2)} * 2048 + Le32(whole, catalog + 10);
  // Keeping 100 bytes past the catalog cuts the image inside whatever follows the catalog.
  WriteHostFile(scratch / "cut.iso", whole.substr(0, catalog_end + 100));
  std::unique_ptr<Disc> cut = Open(scratch / "cut.iso");
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->Notices().size(), 1u);
  EXPECT_NE(cut->Notices()[0].find("cut short"), std::string::npos);
  TitleStore store;
  EXPECT_FALSE(LoadCatalogFromDisc(store, *cut));
  // The whole catalog lies before the cut, so all 60 records load.
  EXPECT_EQ(store.RecordCount(), 60);
  int readable = 0;
  int refused = 0;
  for (const std::string& file : SampleFiles()) {
    std::string bytes = ReadEntry(*cut, file);
    if (bytes.starts_with("<")) {
      ++refused;
      // Refused files either fail as past the end or are not found at all.
      EXPECT_TRUE(bytes.find("past the end") != std::string::npos || bytes == "<not found>") << bytes;
    } else {
      ++readable;
    }
  }
  // Both counts above zero show that the cut falls between the files, not before or after all of
  // them.
  EXPECT_GT(readable, 0);
  EXPECT_GT(refused, 0);
  // Cut before the file tree: nothing to read, and the error says why.
  WriteHostFile(scratch / "stub.iso", whole.substr(0, 40 * 1024));
  Result<std::unique_ptr<Disc>> stub = OpenDisc(scratch / "stub.iso");
  ASSERT_FALSE(stub.ok());
  EXPECT_NE(stub.error().Message().find("cut short"), std::string::npos) << stub.error().Message();
}

TEST(BadImages, AFileClaimingMoreThanTheImageHoldsIsRefusedWithoutReadingIt) {
  ASSERT_TRUE(SampleImages::Get().ok());
  std::string image = ReadHostFile(SampleImages::Get().Folder() / "plain.iso");
  const std::size_t menu = FindRecord(image, kRootRecord, "MENU");
  const std::size_t catalog = FindRecord(image, menu, "FICHEROS.TXT;1");
  SetBoth32(image, catalog + 10, 0xFFFFF000);
  testing::TempFolder scratch;
  WriteHostFile(scratch / "huge-file.iso", image);
  Result<std::unique_ptr<Disc>> disc = OpenDisc(scratch / "huge-file.iso");
  // Either outcome passes. Opening may refuse the image and name it, or it opens and loading the
  // catalog then fails as past the end.
  if (!disc.ok()) {
    EXPECT_NE(disc.error().Message().find("huge-file.iso"), std::string::npos);
    return;
  }
  TitleStore store;
  std::optional<Error> failure = LoadCatalogFromDisc(store, **disc);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->reason.find("past the end"), std::string::npos) << failure->reason;
}

TEST(BadImages, ANonRegularFileIsRefusedWithoutWaiting) {
  testing::TempFolder scratch;
  // The named pipe is readable and writable by its owner only. Opening a pipe for reading waits
  // for a writer, which is why the type must be checked first.
  ASSERT_EQ(::mkfifo((scratch / "fifo.iso").c_str(), 0600), 0);
  // /dev/zero is a character device that never ends. Both paths must be refused as not regular
  // files.
  for (const std::filesystem::path& path : {scratch / "fifo.iso", std::filesystem::path("/dev/zero")}) {
    Result<std::unique_ptr<Disc>> disc = OpenDisc(path);
    ASSERT_FALSE(disc.ok());
    EXPECT_NE(disc.error().Message().find("not a regular file"), std::string::npos);
  }
}

}  // namespace
}  // namespace qob

namespace qob {
namespace {

TEST(PrivateCopy, AnArchiveOfAnImageIsCopiedIntoAFolderThatGoesAwayAfterwards) {
  ASSERT_TRUE(SampleImages::Get().ok());
  // The copy goes through the sector source that reduces raw sectors to user data.
  std::unique_ptr<Disc> image = Open(SampleImages::Get().Of(ImageKinds()[4]));  // MODE2/2352 sectors
  ASSERT_TRUE(image);
  std::filesystem::path folder;
  {
    PrivateFolder scratch;
    Result<std::filesystem::path> made = scratch.Path();
    ASSERT_TRUE(made.ok());
    folder = *made;
    // Masking with perms::all keeps only the permission bits, which must be owner read, write and
    // execute alone (0700).
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::optional<DiscEntry> entry = image->Find("\\UTIL\\WIN\\EDITOR.ZIP");
    ASSERT_TRUE(entry);
    // CopyDiscFile returns no error on success.
    EXPECT_FALSE(CopyDiscFile(*image, *entry, folder / "EDITOR.ZIP"));
    EXPECT_EQ(ReadHostFile(folder / "EDITOR.ZIP"), ReadHostFile(kSampleDisc / "UTIL/WIN/EDITOR.ZIP"));
    // A copy that cannot be written says where.
    std::optional<Error> failure = CopyDiscFile(*image, *entry, folder / "no/such/folder/X.ZIP");
    ASSERT_TRUE(failure);
    // The error message must include the path that could not be written.
    EXPECT_NE(failure->Message().find("no/such/folder/X.ZIP"), std::string::npos);
  }
  // Leaving the scope destroys the PrivateFolder, which must remove the folder and the copy inside
  // it.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// --- Listing a folder ----------------------------------------------------------------------------------------------

// What ListFolder gives, one "F name size" or "D name" a line, for comparing a folder disc with its images.
std::vector<std::string> Listed(const Disc& disc, const std::string& folder) {
  std::vector<std::string> lines;
  for (const DiscEntry& entry : disc.ListFolder(folder)) {
    // Files carry their size and folders do not, so a size difference between disc kinds shows up
    // in the comparison.
    lines.push_back(entry.is_file ? "F " + entry.path + " " + std::to_string(entry.size) : "D " + entry.path);
  }
  return lines;
}

TEST(DiscListing, FoldersAndImagesListTheSameNamesAndNeverFollowLinks) {
  testing::TempFolder scratch;
  WriteHostFile(scratch / "disc/DOS/JUEGOS/Dibujo Facil.zip", "abc");
  WriteHostFile(scratch / "disc/DOS/JUEGOS/FILES.BBS", "x");
  WriteHostFile(scratch / "disc/DOS/Leeme.txt", "hola");
  WriteHostFile(scratch / "disc/a.txt", "1");
  WriteHostFile(scratch / "outside/secret.txt", "no");
  // One folder link points to a host folder outside the disc, and one file link points inside it.
  // Neither may appear in a listing, nor be entered.
  std::filesystem::create_directory_symlink(scratch / "outside", scratch / "disc/LINKED");
  std::filesystem::create_symlink("a.txt", scratch / "disc/DOS/to-a.txt");

  std::unique_ptr<Disc> folder = Open(scratch / "disc");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->MenuFolder(), "\\");
  // Names keep their stored letter case and come in byte order, so "D \DOS" precedes "F \a.txt".
  // Both disc kinds must match this order.
  const std::vector<std::string> root = {"D \\DOS", "F \\a.txt 1"};
  const std::vector<std::string> dos = {"D \\DOS\\JUEGOS", "F \\DOS\\Leeme.txt 4"};
  const std::vector<std::string> games = {"F \\DOS\\JUEGOS\\Dibujo Facil.zip 3", "F \\DOS\\JUEGOS\\FILES.BBS 1"};
  EXPECT_EQ(Listed(*folder, "\\"), root);
  // Folder paths are matched ignoring letter case, but the listed entries carry the stored names.
  EXPECT_EQ(Listed(*folder, "\\dos"), dos);
  EXPECT_EQ(Listed(*folder, "\\Dos\\juegos"), games);
  EXPECT_TRUE(Listed(*folder, "\\LINKED").empty());
  // The ".." is dropped at the root, which leaves \outside, a folder the disc does not hold.
  EXPECT_TRUE(Listed(*folder, "\\..\\outside").empty());
  EXPECT_TRUE(Listed(*folder, "\\NONE").empty());

  // The image holds no links (plain, Joliet) or keeps them as links (Rock Ridge): either way the lists match.
  std::filesystem::remove(scratch / "disc/LINKED");
  std::filesystem::remove(scratch / "disc/DOS/to-a.txt");
  ASSERT_TRUE(testing::MakeImage(scratch / "disc", scratch / "disc.iso", "--names rockridge"));
  std::unique_ptr<Disc> image = Open(scratch / "disc.iso");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->MenuFolder(), "\\");
  EXPECT_EQ(Listed(*image, "\\"), root);
  EXPECT_EQ(Listed(*image, "\\dos"), dos);
  EXPECT_EQ(Listed(*image, "\\Dos\\juegos"), games);
  // Listing a file's path gives nothing, not the file itself.
  EXPECT_TRUE(Listed(*image, "\\DOS\\Leeme.txt").empty());
}

TEST(DiscCatalog, IsReachedByTheDiscsOneRuleSoALinkOffTheDiscIsRefused) {
  testing::TempFolder scratch;
  const std::string catalog = "1;\"A.ZIP\"\r\n";
  WriteHostFile(scratch / "elsewhere/ficheros.txt", catalog);
  WriteHostFile(scratch / "inside/DATA/catalog.txt", catalog);
  std::filesystem::create_directories(scratch / "inside/MENU");
  // A relative link that stays on the disc: MENU/ficheros.txt leads to DATA/catalog.txt.
  std::filesystem::create_symlink("../DATA/catalog.txt", scratch / "inside/MENU/ficheros.txt");
  std::filesystem::create_directories(scratch / "outside/MENU");
  // An absolute link out of the disc, and below it a relative link that climbs past the disc's
  // root.
  std::filesystem::create_symlink(scratch / "elsewhere/ficheros.txt", scratch / "outside/MENU/ficheros.txt");
  std::filesystem::create_directories(scratch / "climbing/MENU");
  std::filesystem::create_symlink("../../elsewhere/ficheros.txt", scratch / "climbing/MENU/ficheros.txt");

  std::unique_ptr<Disc> inside = Open(scratch / "inside");
  ASSERT_TRUE(inside);
  const Result<DiscEntry> found = inside->FindCatalog();
  ASSERT_TRUE(found) << found.error().Message();
  // FindCatalog reports the link's target as a disc path.
  EXPECT_EQ(found->path, "\\DATA\\catalog.txt");
  TitleStore store;
  EXPECT_FALSE(LoadCatalogFromDisc(store, *inside));
  EXPECT_EQ(store.RecordCount(), 1);

  for (const char* name : {"outside", "climbing"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<Disc> disc = Open(scratch / name);
    ASSERT_TRUE(disc);
    const Result<DiscEntry> refused = disc->FindCatalog();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::kOutsideDisc);
    // The store still holds the one record loaded above, and a refused load must leave it empty.
    const std::optional<Error> failure = LoadCatalogFromDisc(store, *disc);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, ErrorKind::kOutsideDisc);
    EXPECT_NE(failure->Message().find("ficheros.txt"), std::string::npos) << failure->Message();
    EXPECT_EQ(store.RecordCount(), 0);
  }
}

TEST(DiscIdentity, IsTheImageFileWithItsLabelOrTheFolderDiscsCatalog) {
  ASSERT_TRUE(SampleImages::Get().ok());
  const std::filesystem::path iso = SampleImages::Get().Folder() / "joliet.iso";
  const Result<DiscIdentity> image = IdentifyDisc(iso);
  ASSERT_TRUE(image) << image.error().Message();
  // An image is identified by its own file and the volume label read from it. The stamp's size is
  // the file's size.
  EXPECT_EQ(image->file, iso);
  EXPECT_EQ(image->label, "QOBDISC");
  EXPECT_EQ(image->stamp.size, std::filesystem::file_size(iso));
  // An image whose first bytes hold no ISO 9660 volume has no label to give.
  const Result<DiscIdentity> chd = IdentifyDisc(SampleImages::Get().Folder() / "iso.chd");
  ASSERT_TRUE(chd) << chd.error().Message();
  EXPECT_EQ(chd->label, "");

  const std::filesystem::path sample = std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc";
  const Result<DiscIdentity> folder = IdentifyDisc(sample);
  ASSERT_TRUE(folder) << folder.error().Message();
  // A folder disc is identified by its catalog file and has no label. Its stamp hash differs from
  // the image's.
  EXPECT_EQ(folder->file, sample / "MENU" / "ficheros.txt");
  EXPECT_EQ(folder->label, "");
  EXPECT_NE(folder->stamp.hash, image->stamp.hash);

  testing::TempFolder scratch;
  WriteHostFile(scratch / "elsewhere/ficheros.txt", "1;\"A.ZIP\"\r\n");
  std::filesystem::create_directories(scratch / "disc/MENU");
  std::filesystem::create_symlink(scratch / "elsewhere/ficheros.txt", scratch / "disc/MENU/ficheros.txt");
  // A catalog reached through a link out of the disc is refused as in FindCatalog. A folder that
  // does not exist gives kNotFound.
  const Result<DiscIdentity> outside = IdentifyDisc(scratch / "disc");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind, ErrorKind::kOutsideDisc);
  EXPECT_EQ(IdentifyDisc(scratch / "none").error().kind, ErrorKind::kNotFound);
}

TEST(DiscListing, FromARootMenuFolderTheLeadingDotsNameTheRootAndNoFurther) {
  testing::TempFolder scratch;
  WriteHostFile(scratch / "disc/DOS/A.ZIP", "a");
  // B.ZIP lies beside the disc folder, one step above the disc's root.
  WriteHostFile(scratch / "B.ZIP", "b");
  std::unique_ptr<Disc> disc = Open(scratch / "disc");
  ASSERT_TRUE(disc);
  // With the menu folder at the root, one leading ".." stays at the root and a second would leave
  // the disc. The path reached keeps the stored letter case even when asked in lower case.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"..\\DOS\\A.ZIP", "\\DOS\\A.ZIP"}, {"DOS\\A.ZIP", "\\DOS\\A.ZIP"},      {".\\..\\DOS\\a.zip", "\\DOS\\A.ZIP"},
      {"..\\..\\B.ZIP", nullptr},         {"..\\DOS\\..\\..\\B.ZIP", nullptr},
  };
  for (const auto& [asked, reached] : cases) {
    SCOPED_TRACE(asked);
    const Result<DiscFile> file = disc->Resolve(asked);
    if (reached == nullptr) {
      ASSERT_FALSE(file.ok());
      EXPECT_EQ(file.error().kind, ErrorKind::kOutsideDisc);
    } else {
      ASSERT_TRUE(file.ok()) << file.error().Message();
      EXPECT_EQ(file->entry.path, reached);
    }
  }
}

}  // namespace
}  // namespace qob
