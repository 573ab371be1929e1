// The table of image formats: what it says of file names, and the files outside C++ that must say the same (the
// bash completion, the desktop entry's MIME types, the package's own MIME types).
#include "disc/image/image_formats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace qob {
namespace {

// The packaging folder is found from the QOB_SOURCE_DIR macro, so these tests read the files kept
// in the source tree and not copies of them.
const std::filesystem::path kPackaging = std::filesystem::path(QOB_SOURCE_DIR) / "packaging";

// A file that cannot be opened gives an empty string, so a test built on it fails on its own
// expectations instead of stopping with an exception.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching std::tolower as negative
  // values, which the C library does not accept.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(ImageFormatsTest, EveryFormatHasExtensionsAndAWayToOpenItsFiles) {
  for (const ImageFormat& format : ImageFormats()) {
    SCOPED_TRACE(std::string(format.name));
    ASSERT_FALSE(format.extensions.empty());
    EXPECT_NE(format.recognise, nullptr);
    // A format may lack an opener only if it is an archive, and every archive must lack one; both
    // directions are checked by comparing the two booleans.
    EXPECT_EQ(format.open == nullptr, format.role == ImageRole::kArchive);
    // Each stored extension must be exactly what ExtensionOf gives back for a name ending in it,
    // so an entry stored in any other form fails here.
    for (std::string_view extension : format.extensions)
      EXPECT_EQ(ExtensionOf("x" + std::string(extension)), extension);
  }
}

// Which format the first bytes (and the name) of a file say, in the table's order; archives only when asked for, and
// ISO 9660 when nothing else is recognised.
TEST(ImageFormatsTest, AFileIsRecognisedByItsBytesAndSomeByTheirName) {
  // The marker sits at byte 32768, so the buffer must be longer than 32774 bytes; 40000 leaves
  // room.
  std::string iso(40000, '\0');
  iso.replace(32768, 6,
              "\x01"
              "CD001");
  std::string raw(2352, '\0');
  // The length 12 is passed explicitly because the literal begins with a zero byte, which would
  // otherwise end it at once.
  raw.replace(0, 12, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
  // An empty with_archives means the answer is the same whether or not archives are asked for.
  struct Case {
    std::string name;
    std::string bytes;
    std::string format;         // archives not asked for
    std::string with_archives;  // archives asked for, when it differs
  };
  // Bytes win over names: disc.bin holding the ISO marker is ISO 9660 and disc.iso holding
  // "MComprHD" is CHD. The cue sheet and CloneCD texts are recognised under any name, and their
  // own extensions are enough even for meaningless bytes. Archives fall back to ISO 9660 unless
  // asked for.
  const std::vector<Case> cases = {
      {"disc.bin", iso, "ISO 9660", ""},
      {"disc.img", raw, "raw sectors", ""},
      {"sheet.txt", "\xEF\xBB\xBF  FILE \"DISC.BIN\" BINARY\n", "cue sheet", ""},
      {"sheet.cue", "anything", "cue sheet", ""},
      {"control.txt", "[CloneCD]\r\n", "CloneCD", ""},
      {"control.ccd", "anything", "CloneCD", ""},
      {"alcohol.bin", "MEDIA DESCRIPTOR\x01\x05", "Alcohol", ""},
      {"disc.iso", "MComprHD", "CHD", ""},
      {"disc.dat", "PK\x03\x04 and the rest", "ISO 9660", "ZIP"},
      {"disc.dat", std::string("7z\xBC\xAF\x27\x1C", 6), "ISO 9660", "7z"},
      {"disc.dat", "Rar!\x1A\x07\x00", "ISO 9660", "RAR"},
      {"notes.txt", "nothing a disc holds", "ISO 9660", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.format);
    // The name is given twice, once to the probe and once to the memory bytes, because some
    // formats are recognised by name alone.
    Result<ImageProbe> probe = ProbeImage(c.name, MakeMemoryBytes(c.bytes, c.name));
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(RecogniseImage(*probe, false).name, c.format);
    EXPECT_EQ(RecogniseImage(*probe, true).name, c.with_archives.empty() ? c.format : c.with_archives);
  }
}

TEST(ImageFormatsTest, NamesAreReadByTheirExtensionWhateverTheirLetterCase) {
  struct Case {
    std::string name;
    // disc.img, disc.sub and disc.MDF count as image files yet have no format of their own, since
    // they are only data files. Archives have a format but are not image files.
    bool image_file;  // HasImageExtension: an image, a descriptor or a descriptor's data file
    std::string format;
  };
  // "a/b.c/disc.Cue" shows that a dot in a folder name does not hide the file's own extension.
  // ".iso" and "iso" show that a name must have a stem and a dot. "dir.iso\\readme" shows that a
  // dot before a backslash makes no extension.
  const std::vector<Case> cases = {
      {"DISC.ISO", true, "ISO 9660"},
      {"a/b.c/disc.Cue", true, "cue sheet"},
      {"disc.bin", true, "raw sectors"},
      {"disc.img", true, ""},
      {"disc.sub", true, ""},
      {"disc.MDF", true, ""},
      {"disc.chd", true, "CHD"},
      {"disc.nrg", true, "Nero"},
      {"disc.ccd", true, "CloneCD"},
      {"disc.mds", true, "Alcohol"},
      {"disc.zip", false, "ZIP"},
      {"DISC.7Z", false, "7z"},
      {"disc.rar", false, "RAR"},
      {"disc.txt", false, ""},
      {".iso", false, ""},
      {"iso", false, ""},
      {"dir.iso\\readme", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasImageExtension(c.name), c.image_file);
    const ImageFormat* format = FormatNamed(c.name);
    EXPECT_EQ(format == nullptr ? std::string() : std::string(format->name), c.format);
  }
}

TEST(ImageFormatsTest, AFolderShowsItsImagesButNotDataFilesBesideTheirDescriptorsNorArchives) {
  const testing::TempFolder dir;
  // Each data file is paired with its descriptor under the same stem, sometimes with the
  // descriptor's extension in another letter case (sheet.CUE, Capital.Cue). alone.bin has no
  // descriptor.
  for (const char* name : {"alone.bin", "sheet.bin", "sheet.CUE", "clone.img", "clone.ccd", "alcohol.mdf",
                           "alcohol.mds", "disc.iso", "disc.zip", "notes.txt", "Capital.bin", "Capital.Cue"}) {
    // The temporary stream closes at the end of the statement, so every file exists before the
    // folder is listed.
    std::ofstream(dir.path() / name) << "x";
  }
  // Data files beside their descriptor are hidden, while a lone .bin stays visible. Archives and
  // unknown names are never shown.
  const std::set<std::string> found_expected = {"alone.bin",   "sheet.CUE", "clone.ccd",
                                                "alcohol.mds", "disc.iso",  "Capital.Cue"};
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(FoundAsDiscImage(entry.path()), found_expected.contains(name));
  }
}

TEST(ImageFormatsTest, TheFileDialogFilterAndMessagesNameEveryFormat) {
  const std::string patterns = ImageNamePatterns();
  const std::string text = ImageExtensionsText();
  for (const ImageFormat& format : ImageFormats()) {
    for (std::string_view extension : format.extensions) {
      SCOPED_TRACE(std::string(extension));
      std::string upper(extension);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The lower-case pattern is looked up without an added trailing space, so it must always be
      // followed by another pattern, such as its upper-case twin.
      EXPECT_NE(patterns.find("*" + std::string(extension) + " "), std::string::npos);
      // A space is appended so the upper-case form also matches when it is the last pattern of the
      // string.
      EXPECT_NE((patterns + " ").find("*" + upper + " "), std::string::npos);
      // The human-readable text names an extension exactly when its format is not an archive.
      EXPECT_EQ(text.find(std::string(extension)) != std::string::npos, format.role != ImageRole::kArchive);
    }
    // A descriptor's data file (CloneCD's .img, Alcohol's .mdf) is offered too, once.
    for (std::string_view extension : format.data_extensions) {
      SCOPED_TRACE(std::string(extension));
      const std::string pattern = "*" + std::string(extension) + " ";
      const std::size_t at = (patterns + " ").find(pattern);
      EXPECT_NE(at, std::string::npos);
      // Searching again from at + 1 must find nothing, so a data extension shared by two formats
      // is still listed only once.
      EXPECT_EQ((patterns + " ").find(pattern, at + 1), std::string::npos);
    }
  }
}

// bash-completion's _filedir takes alternatives of extensions ("iso|cue", or "@(iso|ISO|cue|CUE)"); every pattern
// given in a completion file must offer every extension of the table.
TEST(ImageFormatsTest, EveryCompletionPatternOffersEveryExtensionOfTheTable) {
  const std::regex filedir(R"(_filedir '([^']+)')");
  for (const char* program : {"qobmenu", "qobcat"}) {
    const std::string text = ReadText(kPackaging / "completion" / program);
    int patterns = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), filedir); it != std::sregex_iterator(); ++it) {
      ++patterns;
      std::string pattern = (*it)[1].str();
      // For "@(iso|ISO)", of size 10, substr(2, 7) leaves "iso|ISO". A bare "iso|cue" is left as
      // it is.
      if (pattern.starts_with("@(") && pattern.ends_with(")")) pattern = pattern.substr(2, pattern.size() - 3);
      std::set<std::string> offered;
      std::stringstream words(pattern);
      // Words are lowered into a set, so "iso" and "ISO" count as one offer.
      for (std::string word; std::getline(words, word, '|');) offered.insert(Lower(word));
      for (const ImageFormat& format : ImageFormats()) {
        for (std::string_view extension : format.extensions) {
          // substr(1) drops the leading dot, so ".iso" is compared as "iso".
          EXPECT_TRUE(offered.contains(std::string(extension.substr(1))))
              << program << "'s pattern " << (*it)[1].str() << " lacks " << extension;
        }
      }
    }
    // At least one _filedir pattern is required, so a completion file that no longer matches the
    // expression cannot pass with nothing checked.
    EXPECT_GT(patterns, 0) << program;
  }
}

TEST(ImageFormatsTest, TheDesktopEntryClaimsTheMimeTypesOfTheTableAndNoOther) {
  const std::string entry = ReadText(kPackaging / "io.github.qobmenu.Qobmenu.desktop");
  std::smatch line;
  // Requiring a newline before MimeType= matches only a key at the start of a line, never one
  // ending a longer key.
  ASSERT_TRUE(std::regex_search(entry, line, std::regex("\nMimeType=([^\n]*)")));
  std::set<std::string> claimed;
  std::stringstream types(line[1].str());
  // Empty pieces are skipped because the value ends with a semicolon, which leaves an empty last
  // field.
  for (std::string type; std::getline(types, type, ';');) {
    if (!type.empty()) claimed.insert(type);
  }
  std::set<std::string> table;
  for (const ImageFormat& format : ImageFormats()) {
    for (std::string_view type : format.mime_types) table.insert(std::string(type));
  }
  // Set equality fails on a type in either place but not the other. Repeated types collapse.
  EXPECT_EQ(claimed, table);
}

TEST(ImageFormatsTest, ThePackagesOwnMimeTypesGlobTheExtensionsOfTheirFormat) {
  const std::string xml = ReadText(kPackaging / "io.github.qobmenu.Qobmenu.mime.xml");
  // The lazy body stops at the first closing tag, so each match holds a single mime-type element.
  const std::regex type(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
  // Only self-closing globs starting with "*" are read, and the capture keeps the dot: "*.iso"
  // gives ".iso".
  const std::regex glob(R"re(<glob pattern="\*([^"]+)"/>)re");
  int types = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), type); it != std::sregex_iterator(); ++it) {
    ++types;
    const std::string name = (*it)[1].str();
    SCOPED_TRACE(name);
    const ImageFormat* owner = nullptr;
    for (const ImageFormat& format : ImageFormats()) {
      for (std::string_view mime : format.mime_types) {
        if (mime == name) owner = &format;
      }
    }
    ASSERT_NE(owner, nullptr) << "no format of the table has this MIME type";
    std::set<std::string> globs;
    const std::string body = (*it)[2].str();
    for (auto g = std::sregex_iterator(body.begin(), body.end(), glob); g != std::sregex_iterator(); ++g) {
      globs.insert((*g)[1].str());
    }
    // The globs must equal the format's extensions exactly, with none missing and none extra, in
    // the same letter case.
    EXPECT_EQ(globs, std::set<std::string>(owner->extensions.begin(), owner->extensions.end()));
  }
  // At least one mime-type element is required, so an unreadable or reshaped file cannot pass by
  // matching nothing.
  EXPECT_GT(types, 0);
}

}  // namespace
}  // namespace qob
