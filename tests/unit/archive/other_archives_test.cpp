// Titles that are LZH, RAR, 7z, CAB, ARJ or ARC archives, or no archive at all, on every road a ZIP takes:
// installed, listed, read and checked, on archives made at test time (tests/support/make_other_archives.py) and
// read by the real libarchive, arj and nomarch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "archive/archive_kinds.h"
#include "archive/archive_listing.h"
#include "archive/entry_reads.h"
#include "bytes/disc_bytes.h"
#include "install/extract.h"
#include "tests/support/environment_guard.h"
#include "tests/support/host_environment.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::EnvironmentGuard;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// What a folder holds, by relative name: "file:<content>" or "dir".
using Tree = std::map<std::string, std::string>;
Tree TreeOf(const fs::path& folder) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).string();
    tree[name] = it->is_directory() ? "dir" : "file:" + ReadFile(it->path());
  }
  return tree;
}

std::map<std::string, std::string> IssuesOf(const std::vector<EntryIssue>& issues) {
  std::map<std::string, std::string> map;
  for (const EntryIssue& issue : issues) map[issue.name] = issue.reason;
  return map;
}

const std::string kReadme =
    "L\x82"
    "ame: t\xA1tulo de prueba\r\n";  // as code page 850 writes it
std::string Year() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "A\xA4o de 1998\r\n";
  return text;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

struct KindCase {
  const char* file;
  ArchiveKind kind;
  Tree installed;      // what installing it writes
  bool keeps_time;     // the files get the archive's times
  bool uses_program;   // unpacked by arj or nomarch
  const char* method;  // how ls names the method of LEEME.TXT
};

std::vector<KindCase> KindCases() {
  const Tree with_folder = {{"LEEME.TXT", "file:" + kReadme}, {"DATOS", "dir"}, {"DATOS/AÑO.TXT", "file:" + Year()}};
  const Tree flat = {{"LEEME.TXT", "file:" + kReadme}, {"AÑO.TXT", "file:" + Year()}};
  return {
      {"GOOD.LZH", ArchiveKind::kLzh, with_folder, true, false, "lzh"},
      {"GOOD.RAR", ArchiveKind::kRar, with_folder, true, false, "rar"},
      {"GOOD.7Z", ArchiveKind::kSevenZip, with_folder, true, false, "7z"},
      {"GOOD.CAB", ArchiveKind::kCab, with_folder, true, false, "cab"},
      {"GOOD.ARJ", ArchiveKind::kArj, with_folder, true, true, "stored"},
      {"GOOD.ARC", ArchiveKind::kArc, flat, true, true, "stored"},
      // Known by its bytes, whatever its name says.
      {"SIETE.ZIP", ArchiveKind::kSevenZip, with_folder, true, false, "7z"},
      // No archive: the file itself is the title.
      {"LEEME.TXT", ArchiveKind::kPlainFile, {{"LEEME.TXT", "file:" + kReadme}}, false, false, "file"},
  };
}

class OtherArchives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    archives_ = new TempFolder;
    const std::string make =
        "python3 '" QOB_SOURCE_DIR "/tests/support/make_other_archives.py' '" + archives_->path().string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete archives_;
    archives_ = nullptr;
  }
  static fs::path Archive(const std::string& name) { return archives_->path() / name; }
  static std::unique_ptr<DiscBytes> Open(const std::string& name) {
    Result<std::unique_ptr<DiscBytes>> bytes = OpenHostFile(Archive(name));
    EXPECT_TRUE(bytes) << name;
    return bytes ? std::move(*bytes) : MakeMemoryBytes("", name);
  }

  TempFolder root_;
  fs::path destination_ = root_ / "home/JUEGOS";  // "../" from here would land in home/
  static TempFolder* archives_;
};
TempFolder* OtherArchives::archives_ = nullptr;

TEST_F(OtherArchives, EachKindInstallsWholeWithItsNamesAndTimes) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.file);
    TempFolder root;
    const fs::path destination = root / "JUEGOS";
    const InstallResult result = InstallArchiveFile(Archive(c.file), destination);
    EXPECT_TRUE(result.Complete()) << (result.error ? result.error->Message() : "");
    EXPECT_EQ(TreeOf(destination), c.installed);
    EXPECT_EQ(result.used_external_extractor, c.uses_program);
    std::int64_t files = 0;
    for (const auto& [name, what] : c.installed) files += what == "dir" ? 0 : 1;
    EXPECT_EQ(result.files_installed, files);
    struct stat info {};
    ASSERT_EQ(::stat((destination / "LEEME.TXT").c_str(), &info), 0);
    if (c.keeps_time) {
      EXPECT_EQ(info.st_mtime, LocalTime(1998, 5, 17, 10, 30));
    }
    // The same title again replaces what is there, leaving no temporary file.
    const InstallResult again = InstallArchiveFile(Archive(c.file), destination);
    EXPECT_TRUE(again.Complete());
    EXPECT_EQ(TreeOf(destination), c.installed);
  }
}

TEST_F(OtherArchives, EachKindIsListedReadAndCheckedAsItInstalls) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<DiscBytes> source = Open(c.file);
    const ArchiveContents contents = ReadArchiveContents(*source, c.file, kShownTextLimit);
    ASSERT_FALSE(contents.listing.error) << contents.listing.error->Message();
    EXPECT_EQ(contents.listing.directory.kind, c.kind);
    Tree listed;
    for (const ArchiveEntryInfo& entry : contents.listing.entries) {
      EXPECT_TRUE(entry.refusal.empty()) << entry.name << ": " << entry.refusal;
      listed[entry.folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name] =
          entry.folder ? "dir" : "file:" + std::to_string(entry.size);
    }
    Tree expected;
    for (const auto& [name, what] : c.installed) {
      // 7z and CAB name a folder only through its files' names; the others may list it on its own.
      if (what == "dir" && !listed.contains(name)) continue;
      expected[name] = what == "dir" ? "dir" : "file:" + std::to_string(what.size() - 5);
    }
    EXPECT_EQ(listed, expected);
    const std::optional<std::size_t> readme = FindEntry(contents.listing.entries, "LEEME.TXT");
    ASSERT_TRUE(readme);
    EXPECT_EQ(MethodName(contents.listing.entries[*readme].method, c.kind), c.method);
    // F3's read-me: LEEME.TXT, decoded from code page 850.
    ASSERT_TRUE(contents.readme);
    EXPECT_FALSE(contents.readme_text.error) << contents.readme_text.error->Message();
    EXPECT_EQ(contents.readme_text.text, "Léame: título de prueba\n");
    // Another entry, by its name, as "qobcat show INDEX ENTRY" reads it.
    if (c.kind != ArchiveKind::kPlainFile) {
      const std::optional<std::size_t> year =
          FindEntry(contents.listing.entries, c.kind == ArchiveKind::kArc ? "AÑO.TXT" : "DATOS/AÑO.TXT");
      ASSERT_TRUE(year);
      const EntryText text = ReadEntryText(*source, c.file, contents.listing, *year, 30);
      EXPECT_FALSE(text.error);
      EXPECT_EQ(text.text, "Año de 1998\nAño de 1998\nAño ");
      EXPECT_TRUE(text.cut);
    }
    const ArchiveTestResult test = TestArchive(*source, contents.listing.directory);
    EXPECT_TRUE(test.Sound()) << (test.error ? test.error->Message() : "");
    EXPECT_EQ(test.entries_tested, static_cast<std::int64_t>(contents.listing.entries.size()));
  }
}

TEST_F(OtherArchives, HostileNamesAreRefusedInEveryKindAndNothingLandsOutside) {
  struct Case {
    const char* file;
    std::map<std::string, std::string> refused;
    Tree installed;
  };
  const Tree inside = {{"DENTRO.TXT", "file:dentro\r\n"}};
  const std::map<std::string, std::string> both = {{"../FUERA.TXT", "sale de la carpeta de destino"},
                                                   {"/ABSOLUTO.TXT", "ruta absoluta"}};
  const std::vector<Case> cases = {
      {"HOSTILE.LZH", both, inside},
      {"HOSTILE.RAR", both, inside},
      {"HOSTILE.ARJ", both, inside},
      {"HOSTILE.CAB", both, inside},
      {"HOSTILE.ARC", {{"../FUERA.TXT", "sale de la carpeta de destino"}}, inside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder root;
    const fs::path destination = root / "home/JUEGOS";
    const InstallResult result = InstallArchiveFile(Archive(c.file), destination);
    EXPECT_FALSE(result.error) << result.error->Message();
    EXPECT_EQ(IssuesOf(result.refused), c.refused);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(TreeOf(root.path()),
              (Tree{{"home", "dir"}, {"home/JUEGOS", "dir"}, {"home/JUEGOS/DENTRO.TXT", "file:dentro\r\n"}}));
    // Listing and checking refuse the same entries.
    std::unique_ptr<DiscBytes> source = Open(c.file);
    const ArchiveListing listing = ListArchiveEntries(*source, c.file);
    std::map<std::string, std::string> listed;
    for (const ArchiveEntryInfo& entry : listing.entries) {
      if (!entry.refusal.empty()) listed[entry.name] = entry.refusal;
    }
    EXPECT_EQ(listed, c.refused);
    EXPECT_EQ(IssuesOf(TestArchive(*source, listing.directory).refused), c.refused);
  }
  // A 7z holding an absolute path (7z -spf).
  const InstallResult absolute = InstallArchiveFile(Archive("HOSTILE.7Z"), destination_);
  ASSERT_EQ(absolute.refused.size(), 1u);
  EXPECT_EQ(absolute.refused[0].reason, "ruta absoluta");
  EXPECT_EQ(absolute.files_installed, 0);
}

TEST_F(OtherArchives, BrokenArchivesEndInAMessageAndLeaveNoPartialFile) {
  for (const char* kind : {"LZH", "RAR", "7Z", "CAB", "ARJ", "ARC"}) {
    const std::string file = std::string("BROKEN.") + kind;
    SCOPED_TRACE(file);
    TempFolder root;
    const fs::path destination = root / "JUEGOS";
    const InstallResult result = InstallArchiveFile(Archive(file), destination);
    EXPECT_FALSE(result.Complete());
    EXPECT_TRUE(result.error || !result.failed.empty());
    if (result.error) {
      EXPECT_FALSE(result.error->reason.empty());
    }
    for (const auto& [name, what] : TreeOf(destination)) {
      EXPECT_EQ(name.find(".qobmenu-"), std::string::npos) << name;
      if (name == "LEEME.TXT") {
        EXPECT_EQ(what, "file:" + kReadme);  // what was written is whole
      }
    }
  }
}

TEST_F(OtherArchives, AStoredEntryWhoseCrcFailsIsNeitherInstalledNorCalledSound) {
  // The archives written here store their entries as they are: a byte of LEEME.TXT changed in place leaves every
  // header whole, so only the entry's CRC tells.
  for (const char* file : {"GOOD.RAR", "GOOD.LZH"}) {
    SCOPED_TRACE(file);
    std::string bytes = ReadFile(Archive(file));
    const std::size_t at = bytes.find(kReadme);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] = static_cast<char>(bytes[at + 3] ^ 0x20);
    TempFolder scratch;
    const fs::path damaged = scratch / file;
    WriteFile(damaged, bytes);
    const InstallResult result = InstallArchiveFile(damaged, scratch / "JUEGOS");
    EXPECT_FALSE(result.Complete());
    EXPECT_TRUE(IssuesOf(result.failed).contains("LEEME.TXT")) << result.failed.size();
    EXPECT_FALSE(fs::exists(scratch / "JUEGOS" / "LEEME.TXT"));
    Result<std::unique_ptr<DiscBytes>> source = OpenHostFile(damaged);
    ASSERT_TRUE(source);
    const ArchiveListing listing = ListArchiveEntries(**source, file);
    const ArchiveTestResult test = TestArchive(**source, listing.directory);
    EXPECT_FALSE(test.Sound());
    EXPECT_TRUE(IssuesOf(test.failed).contains("LEEME.TXT"));
  }
}

std::string LittleEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  return out;
}

std::uint32_t Crc32Of(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A RAR 4 archive of one stored entry (the format's technical note: marker, archive header, file header, data, end
// block) whose header declares `declared` bytes while `data` follows; its CRC is the data's own.
std::string Rar4Declaring(const std::string& name, const std::string& data, std::uint64_t declared) {
  auto block = [](int kind, std::uint64_t flags, const std::string& body) {
    const std::string header =
        std::string(1, static_cast<char>(kind)) + LittleEndian(flags, 2) + LittleEndian(7 + body.size(), 2) + body;
    return LittleEndian(Crc32Of(header) & 0xFFFF, 2) + header;
  };
  const std::string body = LittleEndian(data.size(), 4) + LittleEndian(declared, 4) + std::string(1, '\0') +
                           LittleEndian(Crc32Of(data), 4) + LittleEndian(0x24B15000, 4) + std::string(1, '\x14') +
                           std::string(1, '\x30') + LittleEndian(name.size(), 2) + LittleEndian(0x20, 4) + name;
  return "Rar!\x1a\x07" + std::string(1, '\0') + block(0x73, 0, std::string(6, '\0')) + block(0x74, 0x8000, body) +
         data + block(0x7B, 0x4000, "");
}

// An entry whose header declares more bytes than its data hold is installed as incomplete, never as a whole file:
// the sizes tell where the CRC, taken of the data that are there, cannot.
TEST_F(OtherArchives, AnEntryDeclaringMoreThanItHoldsIsNotInstalledWhole) {
  const std::string data = "solo esto\r\n";
  const fs::path archive = WriteFile(root_ / "MENTIRA.RAR", Rar4Declaring("MENTIRA.TXT", data, data.size() + 5000));
  WriteFile(root_ / "CABAL.RAR", Rar4Declaring("CABAL.TXT", data, data.size()));
  const InstallResult whole = InstallArchiveFile(root_ / "CABAL.RAR", root_ / "whole");
  ASSERT_TRUE(whole.Complete()) << (whole.error ? whole.error->Message() : "");
  EXPECT_EQ(ReadFile(root_ / "whole" / "CABAL.TXT"), data);

  const InstallResult result = InstallArchiveFile(archive, destination_);
  EXPECT_FALSE(result.Complete());
  EXPECT_EQ(IssuesOf(result.failed),
            (std::map<std::string, std::string>{{"MENTIRA.TXT", "datos dañados (más cortos de lo que declara)"}}));
  EXPECT_FALSE(fs::exists(destination_ / "MENTIRA.TXT"));
  std::unique_ptr<DiscBytes> source = MakeMemoryBytes(ReadFile(archive), "MENTIRA.RAR");
  const ArchiveContents contents = ReadArchiveContents(*source, "MENTIRA.RAR", kShownTextLimit);
  ASSERT_FALSE(contents.listing.error);
  const ArchiveTestResult test = TestArchive(*source, contents.listing.directory);
  EXPECT_FALSE(test.Sound());
  EXPECT_EQ(IssuesOf(test.failed), IssuesOf(result.failed));
}

TEST_F(OtherArchives, ArjAndArcWithoutTheirProgramSaySoAndStillList) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"GOOD.ARJ", "es un archivo ARJ y no se encontró el programa arj"},
      {"GOOD.ARC", "es un archivo ARC y no se encontró el programa nomarch"},
  };
  TempFolder empty_path;
  EnvironmentGuard path({{"PATH", empty_path.path().string()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const InstallResult result = InstallArchiveFile(Archive(c.file), destination_);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->reason, c.reason);
    EXPECT_FALSE(fs::exists(destination_ / "LEEME.TXT"));
    std::unique_ptr<DiscBytes> source = Open(c.file);
    const ArchiveContents contents = ReadArchiveContents(*source, c.file, kShownTextLimit);
    EXPECT_FALSE(contents.listing.error);
    EXPECT_EQ(contents.listing.entries.size(), 2u);
    ASSERT_TRUE(contents.readme_text.error);
    EXPECT_EQ(contents.readme_text.error->reason, c.reason);
  }
}

TEST_F(OtherArchives, AFileWhoseNamePromisesAnArchiveItIsNotIsRefused) {
  const InstallResult result = InstallArchiveFile(Archive("FALSO.ARJ"), destination_);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->reason, "no es un archivo ARJ");
  EXPECT_FALSE(fs::exists(destination_ / "FALSO.ARJ"));
}

TEST_F(OtherArchives, APlainTitleKeepsTheWritersRules) {
  // A title that is a hidden file does not replace the one already there.
  TempFolder titles;
  WriteFile(titles / ".perfil", "del disco\n");
  fs::create_directories(destination_);
  WriteFile(destination_ / ".perfil", "mio\n");
  const InstallResult hidden = InstallArchiveFile(titles / ".perfil", destination_);
  ASSERT_EQ(hidden.refused.size(), 1u);
  EXPECT_EQ(hidden.refused[0].name, ".perfil");
  EXPECT_EQ(ReadFile(destination_ / ".perfil"), "mio\n");
  // A plain title installed into a folder where its name is a link is not written through the link.
  WriteFile(titles / "NOTAS.DOC", "notas\n");
  fs::create_symlink(root_ / "fuera.doc", destination_ / "NOTAS.DOC");
  const InstallResult linked = InstallArchiveFile(titles / "NOTAS.DOC", destination_);
  EXPECT_TRUE(linked.Complete());
  EXPECT_FALSE(fs::exists(root_ / "fuera.doc"));
  EXPECT_FALSE(fs::is_symlink(destination_ / "NOTAS.DOC"));
  EXPECT_EQ(ReadFile(destination_ / "NOTAS.DOC"), "notas\n");
}

}  // namespace
}  // namespace qob
