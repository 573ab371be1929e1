// Checking a disc's archives on real archives made at test time (make_audit_disc.py, which takes the installer
// tests' broken archives): every fault found once, in the title it belongs to, with checksums that agree with
// Python's; the same disc as an image, whole and cut short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "audit/checksums.h"
#include "audit/disc_audit.h"
#include "audit/image_check.h"
#include "audit/single_read.h"
#include "bytes/whole_file.h"
#include "catalog/disc_catalog.h"
#include "catalog/title_store.h"
#include "disc/disc.h"
#include "tests/support/disc_images.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

// One row of expected.tsv: the size and checksum strings the Python script computed for an
// archive. The audit's values are compared to these strings exactly.
struct Expected {
  std::uint64_t size = 0;
  std::string crc32, md5, sha1;
};

// The disc of make_audit_disc.py, its image, and the checksums Python gave each archive, made once for the suite.
class AuditedDisc : public ::testing::Test {
 protected:
  // Runs the script once for the whole suite, makes an ISO of its disc folder with Rock Ridge
  // names, then fills expected_ from expected.tsv, keyed by archive file name; each tab-separated
  // line holds name, size, CRC-32, MD5 and SHA-1, and a missing trailing field stays an empty
  // string.
  static void SetUpTestSuite() {
    root_ = new testing::TempFolder();
    const std::string make =
        "python3 '" QOB_SOURCE_DIR "/tests/unit/audit/make_audit_disc.py' '" + (*root_ / "fixture").string() + "'";
    // std::system gives 0 only when the shell ran the script and it exited with status 0; anything
    // else stops the setup before the image is made.
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(testing::MakeImage(*root_ / "fixture" / "disc", *root_ / "disc.iso", "--names rockridge"));
    std::ifstream tsv(*root_ / "fixture" / "expected.tsv");
    std::string line;
    while (std::getline(tsv, line)) {
      std::istringstream fields(line);
      std::string name, size;
      Expected e;
      std::getline(fields, name, '\t');
      std::getline(fields, size, '\t');
      std::getline(fields, e.crc32, '\t');
      std::getline(fields, e.md5, '\t');
      std::getline(fields, e.sha1, '\t');
      // An empty size column gives 0 rather than letting std::stoull throw on an empty string.
      e.size = size.empty() ? 0 : std::stoull(size);
      (*expected_)[name] = e;
    }
  }
  // root_ is reset to null after deletion so no test can reach the shared folder once the suite is
  // over; expected_ is left allocated.
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  // Opens a disc folder or image, loads its catalog into the caller's store and audits it. On an
  // open failure it returns an empty DiscAudit, so the callers' title-count assertions fail
  // instead of dereferencing a missing disc. The catalog load must give no error value before the
  // audit runs.
  static DiscAudit AuditOf(const std::filesystem::path& location, TitleStore& store) {
    Result<std::unique_ptr<Disc>> disc = OpenDisc(location);
    EXPECT_TRUE(disc.ok()) << (disc.ok() ? "" : disc.error().Message());
    if (!disc) return {};
    // The audit reads titles from the store, so the catalog has to be loaded into it first.
    EXPECT_FALSE(LoadCatalogFromDisc(store, **disc).has_value());
    return AuditDisc(store, **disc);
  }

  // Linear search by archive file name, returning the first match. A missing title is a non-fatal
  // failure with a null result, so the caller skips that case and goes on checking the rest.
  static const TitleAudit* Find(const DiscAudit& audit, const std::string& file_name) {
    for (const TitleAudit& title : audit.titles) {
      if (title.file_name == file_name) return &title;
    }
    ADD_FAILURE() << file_name << " not audited";
    return nullptr;
  }

  // Static members shared by every test of the fixture; expected_ is allocated at static
  // initialisation, before SetUpTestSuite fills it.
  static inline testing::TempFolder* root_ = nullptr;
  static inline auto* expected_ = new std::map<std::string, Expected>();
};

// What one fixture archive must look like after the audit; installable is the AND over all its
// method uses, so it is true for an archive that lists no methods.
struct Case {
  const char* file_name;
  ArchiveFault fault;
  const char* problem;  // a part of an entry's problem (or of the reason); "" for none
  std::int64_t encrypted;
  std::size_t warnings;       // sizes unlike the catalog's
  std::size_t same_bytes_as;  // other titles with the same bytes
  std::vector<std::string> methods;
  bool installable;
};

// Built once, on the first call. Its 14 entries must match the disc's audited titles one for one.
// Four have kNone (SOUND, COPIA, TAMANOS, ANTIGUO), which gives the 10 unsound that the first test
// expects.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"SOUND.ZIP", ArchiveFault::kNone, "", 0, 0, 1, {"stored", "deflated"}, true},
      {"COPIA.ZIP", ArchiveFault::kNone, "", 0, 0, 1, {"stored", "deflated"}, true},
      {"TAMANOS.ZIP", ArchiveFault::kNone, "", 0, 2, 0, {"stored"}, true},
      {"CRC.ZIP", ArchiveFault::kEntries, "CRC", 0, 0, 0, {"stored"}, true},
      {"CORTADO.ZIP", ArchiveFault::kCut, "cut short", 0, 0, 0, {}, true},
      {"SINDIR.ZIP", ArchiveFault::kCut, "cut short", 0, 0, 0, {}, true},
      {"CIFRADO.ZIP", ArchiveFault::kEntries, "cifrado", 1, 0, 0, {"stored"}, true},
      {"ANTIGUO.ZIP", ArchiveFault::kNone, "", 0, 0, 0, {"stored", "shrunk"}, true},
      {"ANTIGUOM.ZIP", ArchiveFault::kEntries, "CRC", 0, 0, 0, {"stored", "shrunk"}, true},
      {"REDUCIDO.ZIP", ArchiveFault::kEntries, "método de compresión 2", 0, 0, 0, {"reduced"}, false},
      {"NOZIP.ZIP", ArchiveFault::kNotZip, "no ZIP directory", 0, 0, 0, {}, true},
      {"FUERA.ZIP", ArchiveFault::kEntries, "../fuera.txt", 0, 0, 0, {"stored"}, true},
      {"INDICE.ZIP", ArchiveFault::kDamaged, "damaged ZIP directory", 0, 0, 0, {}, true},
      {"FALTA.ZIP", ArchiveFault::kMissing, "no such file", 0, 0, 0, {}, true},
  };
  return cases;
}

// Compares one audited title with its Case and with the Python checksums. When all_readable is
// false, same_bytes_as is not checked, because on a cut image the titles that cannot be read take
// no part in byte sharing.
void ExpectCase(const Case& c, const TitleAudit& title, const std::map<std::string, Expected>& expected,
                bool all_readable = true) {
  const ArchiveAudit& archive = title.archive;
  EXPECT_EQ(FaultWord(archive.fault), FaultWord(c.fault));
  // Problems are joined as reason, then "|name: reason" for each refused and then each failed
  // entry. For example, CRC.ZIP passes if "CRC" turns up anywhere in that string.
  std::string problems = archive.reason;
  for (const auto* list : {&archive.refused, &archive.failed}) {
    for (const EntryIssue& issue : *list) problems += "|" + issue.name + ": " + issue.reason;
  }
  // An empty problem demands that the reason and both entry lists are all empty, not just that the
  // joined string is empty.
  if (*c.problem == '\0') {
    EXPECT_TRUE(archive.refused.empty() && archive.failed.empty() && archive.reason.empty()) << problems;
  } else {
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
  }
  EXPECT_EQ(archive.encrypted, c.encrypted);
  EXPECT_EQ(title.warnings.size(), c.warnings);
  if (all_readable) {
    EXPECT_EQ(title.same_bytes_as.size(), c.same_bytes_as);
  }
  std::vector<std::string> methods;
  bool installable = true;
  for (const MethodUse& use : archive.methods) {
    methods.push_back(MethodName(use.method));
    installable = installable && use.installable;
  }
  EXPECT_EQ(methods, c.methods);
  EXPECT_EQ(installable, c.installable);

  // at() throws if the script wrote no row for the file, so every case, FALTA.ZIP included, needs
  // a row in expected.tsv.
  const Expected& e = expected.at(c.file_name);
  // A missing archive has nothing to checksum, so the comparisons below are skipped for it.
  if (c.fault == ArchiveFault::kMissing) {
    EXPECT_FALSE(archive.checksums.has_value());
    return;
  }
  ASSERT_TRUE(archive.checksums.has_value());
  // A sound archive is read once through, local headers looked at by the walk included.
  if (c.fault == ArchiveFault::kNone) {
    EXPECT_EQ(archive.bytes_read_again, 0u);
  }
  EXPECT_EQ(archive.size, e.size);
  EXPECT_EQ(archive.checksums->Crc32Hex(), e.crc32);
  EXPECT_EQ(archive.checksums->md5, e.md5);
  EXPECT_EQ(archive.checksums->sha1, e.sha1);
}

// The same expectations hold for the disc as a folder and as an ISO.
TEST_F(AuditedDisc, EveryFaultIsFoundInItsTitleWithChecksumsAsPythonGivesThem) {
  for (const std::filesystem::path& location : {*root_ / "fixture" / "disc", *root_ / "disc.iso"}) {
    SCOPED_TRACE(location.filename().string());
    TitleStore store;
    const DiscAudit audit = AuditOf(location, store);
    ASSERT_EQ(audit.titles.size(), Cases().size());
    EXPECT_EQ(audit.without_archive, 1);  // the record that names no archive is passed over
    for (const Case& c : Cases()) {
      SCOPED_TRACE(c.file_name);
      const TitleAudit* title = Find(audit, c.file_name);
      if (title != nullptr) ExpectCase(c, *title, *expected_);
    }
    // 14 archives minus the 4 with kNone. TAMANOS.ZIP counts as sound even with its two size
    // warnings.
    EXPECT_EQ(audit.Unsound(), 10);
    EXPECT_FALSE(audit.Sound());
    // Only an audited image gets an image check; a folder has none.
    EXPECT_EQ(audit.image.has_value(), location.extension() == ".iso");
    if (audit.image) {
      // The whole ISO must pass its own image check, so any fault counted above comes from the
      // archives alone.
      EXPECT_TRUE(audit.image->Sound());
    }
  }
}

// Works on a copy, so the extra catalog record never reaches the suite's shared fixture that the
// other tests read.
TEST_F(AuditedDisc, SameArchiveUnderTwoRecordsIsReadOnceAndBothSayItShares) {
  testing::TempFolder scratch;
  std::filesystem::copy(*root_ / "fixture" / "disc", scratch.path(), std::filesystem::copy_options::recursive);
  // A second record naming SOUND.ZIP itself.
  std::ofstream(scratch / "MENU" / "ficheros.txt", std::ios::app | std::ios::binary)
      << "\r\n0;\"SOUND.ZIP\";\"Otra vez\";\"*\";\"*\";\"\";\"4\";\"\";\"\";1;\"\\BIEN\";\"\";1;5000000;5000000;\"[1] "
         "X\"\r\n";
  TitleStore store;
  const DiscAudit audit = AuditOf(scratch.path(), store);
  // The appended record is the last one in the catalog, so its title is audited last.
  const TitleAudit& again = audit.titles.back();
  ASSERT_EQ(again.file_name, "SOUND.ZIP");
  EXPECT_EQ(again.archive.bytes_read, 0u);  // the earlier record's findings, not a second read
  ASSERT_TRUE(again.archive.checksums.has_value());
  EXPECT_EQ(again.archive.checksums->sha1, expected_->at("SOUND.ZIP").sha1);
  EXPECT_EQ(again.same_bytes_as.size(), 2u);  // SOUND.ZIP's first record and COPIA.ZIP
  EXPECT_EQ(again.warnings.size(), 2u);       // its own catalog sizes, not the first record's
}

TEST_F(AuditedDisc, AnImageCutShortIsAFaultAndEveryTitleStillHasItsLine) {
  testing::TempFolder scratch;
  // Reads the whole ISO into memory so a prefix of it can be written as a new file.
  const std::filesystem::path whole = *root_ / "disc.iso";
  const std::uintmax_t size = std::filesystem::file_size(whole);
  std::ifstream in(whole, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Cut just past the catalog: archives written after it lie past the end.
  const std::size_t catalog = bytes.find("\"Caso SOUND.ZIP\"");
  ASSERT_NE(catalog, std::string::npos);
  // Rounds up to the end of the 2048-byte sector holding the catalog's start. For example, a start
  // at byte 5000 gives (2 + 1) * 2048 = 6144, so the whole sector is kept.
  const std::size_t cut = (catalog / 2048 + 1) * 2048;
  std::ofstream(scratch / "cut.iso", std::ios::binary) << bytes.substr(0, cut);

  TitleStore store;
  const DiscAudit audit = AuditOf(scratch / "cut.iso", store);
  ASSERT_TRUE(audit.image.has_value());
  EXPECT_FALSE(audit.image->Sound());
  // actual is the length on hand and declared the whole image's size, as the volume still claims.
  EXPECT_EQ(audit.image->actual, cut);
  EXPECT_EQ(audit.image->declared, size);
  EXPECT_FALSE(audit.Sound());
  ASSERT_EQ(audit.titles.size(), Cases().size());
  // Archives before the cut are checked as on the whole image; those past it cannot be read, and say so.
  std::int64_t unreadable = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.file_name);
    const TitleAudit* title = Find(audit, c.file_name);
    if (title == nullptr) continue;
    if (title->archive.fault == ArchiveFault::kUnreadable) {
      ++unreadable;
      EXPECT_NE(title->archive.reason.find("cannot be read"), std::string::npos) << title->archive.reason;
      EXPECT_FALSE(title->archive.checksums.has_value());
    } else {
      ExpectCase(c, *title, *expected_, false);
    }
  }
  // At least one archive must lie past the cut, or the test would not exercise the unreadable
  // path.
  EXPECT_GT(unreadable, 0);
}

TEST(SingleRead, ReadsInAnyOrderGiveTheSourceBytesAndTheChecksumsOfTheWholeFile) {
  // A fixed seed keeps the random data and read pattern the same from run to run.
  std::mt19937 random(14);
  // The sizes cover empty, smaller than one read, larger than one read, and several MiB.
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{70000}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::unique_ptr<DiscBytes> inner = MakeMemoryBytes(bytes);
    SingleReadSource source(*inner);
    // LoadTail must give no error before any read.
    ASSERT_FALSE(source.LoadTail());
    // The pattern of a ZIP reader: the end, then front to back with small steps back, then anywhere.
    std::vector<std::pair<std::uint64_t, std::size_t>> reads = {{size > 22 ? size - 22 : 0, 22}};
    // Reads of 131072 bytes start every 100000 bytes, each starting 5000 back, so they overlap. A
    // 70000-byte source gets only the read at 0, which runs past its end.
    for (std::uint64_t at = 0; at < size; at += 100000) reads.push_back({at > 5000 ? at - 5000 : 0, 131072});
    // The random reads may start anywhere and run past the end; their lengths go up to 300000.
    for (int i = 0; i < 50; ++i) reads.push_back({size > 0 ? random() % size : 0, random() % 300000});
    for (const auto& [offset, length] : reads) {
      std::string got(length, '\0');
      std::size_t have = 0;
      // ReadAt may return fewer bytes than asked, so the loop keeps reading until the span is full
      // or a read returns 0 at the end.
      while (have < length) {
        const Result<std::size_t> n = source.ReadAt(offset + have, std::span<char>(got.data() + have, length - have));
        ASSERT_TRUE(n.ok());
        if (*n == 0) break;
        have += *n;
      }
      // Clipped at the end of the source. For example, offset 69990 with length 100 on 70000 bytes
      // gives 10, and any read of an empty source gives 0.
      const std::size_t expected = offset < size ? std::min<std::size_t>(length, size - offset) : 0;
      ASSERT_EQ(have, expected) << "read at " << offset;
      EXPECT_EQ(got.substr(0, have), bytes.substr(std::min<std::size_t>(offset, size), have)) << "read at " << offset;
    }
    // Whatever the read order, Finish must give the checksums of one front-to-back pass over the
    // whole buffer.
    const Result<FileChecksums> sums = source.Finish();
    ASSERT_TRUE(sums.ok());
    const FileChecksums whole = ChecksumsOf(bytes.data(), bytes.size());
    EXPECT_EQ(sums->Crc32Hex(), whole.Crc32Hex());
    EXPECT_EQ(sums->md5, whole.md5);
    EXPECT_EQ(sums->sha1, whole.sha1);
  }
}

// The other kinds of archive checked as the installer reads them, in one read of their data: sound, with the kind and
// the method the listing names; an ARJ or ARC whose program is missing cannot be checked and says why.
TEST(OtherKinds, AreCheckedInOneReadAndSayWhatTheirProgramLacks) {
  const testing::TempFolder folder;
  const std::string make =
      "python3 '" QOB_SOURCE_DIR "/tests/support/make_other_archives.py' '" + folder.path().string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  struct KindCase {
    const char* file;
    ArchiveKind kind;
    const char* methods;  // by name, as verify lists them
    std::int64_t entries;
  };
  const std::vector<KindCase> cases = {
      {"GOOD.LZH", ArchiveKind::kLzh, "lzh", 2},          {"GOOD.RAR", ArchiveKind::kRar, "rar", 2},
      {"GOOD.7Z", ArchiveKind::kSevenZip, "7z", 3},       {"GOOD.CAB", ArchiveKind::kCab, "cab", 2},
      {"GOOD.ARJ", ArchiveKind::kArj, "stored arj 1", 2}, {"GOOD.ARC", ArchiveKind::kArc, "stored", 2},
      {"LEEME.TXT", ArchiveKind::kPlainFile, "file", 1},
  };
  for (const KindCase& c : cases) {
    // Each file is audited twice, the second time with the archive program set to a path that does
    // not exist.
    for (const bool without_program : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (without_program ? " without its program" : ""));
      const std::string bytes = testing::ReadFile(folder / c.file);
      std::unique_ptr<DiscBytes> source = MakeMemoryBytes(bytes, c.file);
      ArchiveAuditOptions options;
      if (without_program) options.archive_program = "/nonexistent/programa";
      const ArchiveAudit audit = AuditArchive(*source, options);
      EXPECT_EQ(audit.kind, c.kind);
      EXPECT_EQ(audit.entries, c.entries);
      std::string methods;
      bool installable = true;
      for (const MethodUse& use : audit.methods) {
        // The method name depends on the kind, which is why the kind is passed alongside the
        // method.
        methods += (methods.empty() ? "" : " ") + MethodName(use.method, audit.kind);
        installable = installable && use.installable;
      }
      EXPECT_EQ(methods, c.methods);
      ASSERT_TRUE(audit.checksums);
      EXPECT_EQ(audit.checksums->sha1, ChecksumsOf(bytes.data(), bytes.size()).sha1);
      // A sound archive is read once; nothing is read a second time.
      EXPECT_EQ(audit.bytes_read_again, 0u);
      // Only ARJ and ARC depend on the external program; the other kinds stay sound without it.
      const bool needs_program = c.kind == ArchiveKind::kArj || c.kind == ArchiveKind::kArc;
      if (without_program && needs_program) {
        EXPECT_FALSE(installable);
        EXPECT_EQ(audit.fault, ArchiveFault::kDamaged);
        EXPECT_NE(audit.reason.find("no se pudo ejecutar /nonexistent/programa"), std::string::npos) << audit.reason;
      } else {
        EXPECT_TRUE(installable);
        EXPECT_EQ(FaultWord(audit.fault), "sound") << audit.reason;
      }
    }
  }
}

TEST(ImageFileCheck, AnImageIsReadAgainstItsOwnCheckValues) {
  const testing::TempFolder folder;
  // Takes the string by value and XORs count bytes from at with 0x5A, stopping at the end, so the
  // sample itself is not changed.
  const auto flipped = [](std::string bytes, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
  };
  const auto sample = [](const char* file) { return testing::ReadFile(testing::SampleImages::Get().Folder() / file); };
  const std::string cdlz = sample("cdlz.chd");
  const std::string none = sample("none.chd");
  const std::string stored = sample("stored.zip");
  // The member's data begins after the local header (30 bytes and "disc.iso").
  constexpr std::size_t kMemberData = 30 + 8;
  struct CheckCase {
    const char* name;
    const char* file;
    std::string bytes;
    const char* checked;  // a part of what was checked; empty: nothing
    const char* damage;   // a part of the damage; empty: sound
  };
  const std::vector<CheckCase> cases = {
      {"sound CHD", "cdlz.chd", cdlz, "and its data against the SHA-1", ""},
      {"CHD with a damaged hunk", "cdlz.chd", flipped(cdlz, cdlz.size() / 2, 64), "hunks",
       "of the CHD image is damaged"},
      // chdman keeps neither a check value per hunk nor a SHA-1 for an uncompressed image: nothing tells.
      {"uncompressed CHD with a byte changed", "none.chd", flipped(none, none.size() / 2, 1), "", ""},
      {"CHD whose header keeps another SHA-1", "cdlz.chd", flipped(cdlz, 64, 1), "SHA-1", "its header keeps"},
      {"sound stored zip", "stored.zip", stored, "each member against its CRC", ""},
      {"stored zip with a byte of the image changed", "stored.zip", flipped(stored, kMemberData + 40000, 1), "ZIP",
       "disc.iso: "},
      {"sound 7z", "packed.7z", sample("packed.7z"), "7z", ""},
      {"ISO 9660, which keeps no check values", "plain.iso", sample("plain.iso"), "", ""},
  };
  // Each case is written under its sample's file name, since the check goes by the file.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder / c.file;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    const ImageFileCheck check = CheckImageFile(file);
    // find("") is always 0, so an empty expectation is enforced only by the emptiness comparison
    // on the next line, and likewise for damage.
    EXPECT_NE(check.checked.find(c.checked), std::string::npos) << check.checked;
    EXPECT_EQ(check.checked.empty(), std::string(c.checked).empty()) << check.checked;
    EXPECT_NE(check.damage.find(c.damage), std::string::npos) << check.damage;
    EXPECT_EQ(check.damage.empty(), std::string(c.damage).empty()) << check.damage;
  }
}

TEST(Checksums, KnownValues) {
  // The "abc" and empty inputs fix the output format: lowercase hex digests.
  const FileChecksums abc = ChecksumsOf("abc", 3);
  EXPECT_EQ(abc.Crc32Hex(), "352441c2");
  EXPECT_EQ(abc.md5, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(abc.sha1, "a9993e364706816aba3e25717850c26c9cd0d89d");
  const FileChecksums empty = ChecksumsOf("", 0);
  // The empty input's CRC-32 of zero must still give eight digits, so Crc32Hex pads with zeros.
  EXPECT_EQ(empty.Crc32Hex(), "00000000");
  EXPECT_EQ(empty.md5, "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace qob
