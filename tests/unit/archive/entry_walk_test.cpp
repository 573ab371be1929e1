// The one road from an archive's bytes to its entries, as installing, checking and reading one entry take it: what
// one of them refuses the others refuse, and a failed read of the bytes is named as the cause on every road.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "archive/archive_directory.h"
#include "archive/archive_listing.h"
#include "archive/entry_path.h"
#include "archive/entry_reads.h"
#include "bytes/disc_bytes.h"
#include "install/extract.h"
#include "tests/support/host_environment.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;

// Bytes whose reads fail with reason, as a scratched disc's do, wherever they touch [from, to).
class ScratchedBytes final : public DiscBytes {
 public:
  ScratchedBytes(std::string bytes, std::uint64_t from, std::uint64_t to, std::string reason)
      : inner_(MakeMemoryBytes(std::move(bytes), "RAYADO.ZIP")), from_(from), to_(to), reason_(std::move(reason)) {}
  std::uint64_t Size() const override { return inner_->Size(); }
  const fs::path& Path() const override { return inner_->Path(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset < to_ && offset + buffer.size() > from_) {
      return Error{"cannot read", Path(), reason_};
    }
    return inner_->ReadAt(offset, buffer);
  }

 private:
  std::unique_ptr<DiscBytes> inner_;
  std::uint64_t from_;
  std::uint64_t to_;
  std::string reason_;
};

class ArchiveRoads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    archives_ = new TempFolder;
    const std::string make =
        "python3 '" QOB_SOURCE_DIR "/tests/support/make_archives.py' '" + archives_->path().string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // One stored entry far larger than a read of the walk, so its data comes in many reads after its header.
    const std::string big =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
        "z.writestr(zipfile.ZipInfo('GRANDE.BIN'), bytes(range(256)) * 2400); z.close()\" '" +
        (archives_->path() / "GRANDE.ZIP").string() + "'";
    ASSERT_EQ(std::system(big.c_str()), 0);
    // Past 65,535 entries with no ZIP64 record: the end record's count says 70,000 - 65,536.
    const std::string wrapped = make + " wrapped 70000";
    ASSERT_EQ(std::system(wrapped.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete archives_;
    archives_ = nullptr;
  }
  static std::string Bytes(const std::string& name) { return ReadFile(archives_->path() / name); }

  static TempFolder* archives_;
};
TempFolder* ArchiveRoads::archives_ = nullptr;

// The directory position of the entry named name.
std::size_t PositionOf(const ArchiveDirectory& directory, const std::string& name) {
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const ArchiveEntry& record = directory.entries[i];
    if (DecodeEntryName(record.raw_name, record.Utf8Name()) == name) return i;
  }
  ADD_FAILURE() << "no entry " << name;
  return directory.entries.size();
}

TEST_F(ArchiveRoads, ReadingOneEntryRefusesAnEntrySharingItsDataAsInstallingDoes) {
  std::unique_ptr<DiscBytes> source = MakeMemoryBytes(Bytes("SHARED.ZIP"), "SHARED.ZIP");
  const ArchiveDirectory directory = ReadArchiveDirectory(*source, "A.ZIP");
  ASSERT_FALSE(directory.error);
  struct Case {
    std::string entry;
    std::string bytes;   // what reading it gives, when it is read
    std::string reason;  // why it is not, else ""
  };
  const Case cases[] = {
      {"UNO.TXT", "compartido\n", ""},
      {"DOS.TXT", "", "comparte sus datos con otra entrada"},
      {"OTRO.TXT", "propio\n", ""},
  };
  TempFolder destination;
  const InstallResult installed = InstallArchive(*source, "SHARED.ZIP", destination.path());
  const ArchiveTestResult tested = TestArchive(*source, directory);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const EntryData data = ReadEntryData(*source, directory, PositionOf(directory, c.entry), 1024);
    EXPECT_EQ(data.bytes, c.bytes);
    EXPECT_EQ(data.failure ? data.failure->reason : "", c.reason);
    // The same entry as the installer and the check take it.
    const auto refused = [&c](const std::vector<EntryIssue>& issues) {
      for (const EntryIssue& issue : issues) {
        if (issue.name == c.entry) return issue.reason;
      }
      return std::string();
    };
    EXPECT_EQ(refused(installed.refused), c.reason);
    EXPECT_EQ(refused(tested.refused), c.reason);
    EXPECT_EQ(fs::exists(destination.path() / c.entry), c.reason.empty());
  }
}

TEST_F(ArchiveRoads, AFailedReadOfTheBytesIsTheReasonOnEveryRoad) {
  const std::string bytes = Bytes("GRANDE.ZIP");
  ASSERT_GT(bytes.size(), 600000u);
  struct Case {
    const char* where;
    std::uint64_t from, to;
    std::string error;   // what the source says
    std::string reason;  // what the person reads
  };
  const Case cases[] = {
      {"the entry's header", 0, 100, std::generic_category().message(EIO),
       "no se pudo leer: error de entrada/salida del disco"},
      {"the entry's data, past its first reads", 400000, 400100, "sector 196 has a bad checksum",
       "no se pudo leer: sector 196 has a bad checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string& reason = c.reason;
    ScratchedBytes source(bytes, c.from, c.to, c.error);
    const ArchiveDirectory directory = ReadArchiveDirectory(source, "A.ZIP");
    ASSERT_FALSE(directory.error);

    TempFolder destination;
    const InstallResult installed = InstallArchive(source, "RAYADO.ZIP", destination.path());
    ASSERT_TRUE(installed.error);
    EXPECT_EQ(installed.error->reason, reason);
    EXPECT_EQ(installed.files_installed, 0);
    EXPECT_TRUE(fs::is_empty(destination.path()));  // no part of the file left behind

    const ArchiveTestResult tested = TestArchive(source, directory);
    ASSERT_TRUE(tested.error);
    EXPECT_EQ(tested.error->reason, reason);

    const EntryData read = ReadEntryData(source, directory, 0, bytes.size());
    ASSERT_TRUE(read.failure);
    EXPECT_EQ(read.failure->reason, reason);
    EXPECT_TRUE(read.bytes.empty());
  }
}

TEST_F(ArchiveRoads, AFailedReadOfTheDirectoryIsTheReason) {
  const std::string bytes = Bytes("GRANDE.ZIP");
  ScratchedBytes source(bytes, bytes.size() - 10, bytes.size(), "sector 300 has a bad checksum");
  const ArchiveDirectory directory = ReadArchiveDirectory(source, "A.ZIP");
  ASSERT_TRUE(directory.error);
  EXPECT_EQ(directory.error->reason, "sector 300 has a bad checksum");
  TempFolder destination;
  const InstallResult installed = InstallArchive(source, "RAYADO.ZIP", destination.path());
  ASSERT_TRUE(installed.error);
  EXPECT_EQ(installed.error->reason, "no se pudo leer: sector 300 has a bad checksum");
}

// The reason entry name was left out or failed for, in issues; empty when it is not there.
std::string ReasonFor(const std::vector<EntryIssue>& issues, const std::string& name) {
  for (const EntryIssue& issue : issues) {
    if (issue.name == name) return issue.reason;
  }
  return {};
}

// Counts the bytes the installer writes.
class CountingWriter final : public FileWriter {
 public:
  int WriteAll(int fd, const void* data, std::size_t size) override {
    written += size;
    return FileWriter::WriteAll(fd, data, size);
  }
  std::uint64_t written = 0;
};

TEST_F(ArchiveRoads, EntriesWhoseDataOverlapAreRefusedOnEveryRoad) {
  const std::string reason = "sus datos se solapan con los de otra entrada";
  struct Case {
    std::string archive;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      // Each entry's data runs on into the next one's, down to one shared stream: a few KiB that unpack to megabytes.
      {"OVERLAP.ZIP",
       {"CAPA00.BIN", "CAPA01.BIN", "CAPA02.BIN", "CAPA03.BIN", "CAPA04.BIN", "CAPA05.BIN", "CAPA06.BIN",
        "CAPA07.BIN"}},
      // Only the first entry's local header shows its data reaching into the second's header.
      {"OVERLAPHDR.ZIP", {"PRIMERO.TXT", "SEGUNDO.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::unique_ptr<DiscBytes> source = MakeMemoryBytes(Bytes(c.archive), c.archive);
    const ArchiveDirectory directory = ReadArchiveDirectory(*source, "A.ZIP");
    ASSERT_FALSE(directory.error);
    ASSERT_EQ(directory.entries.size(), c.entries.size());

    TempFolder destination;
    const InstallResult installed = InstallArchive(*source, c.archive, destination.path());
    EXPECT_EQ(installed.files_installed, 0);
    EXPECT_FALSE(installed.Complete());
    EXPECT_TRUE(fs::is_empty(destination.path()));
    const ArchiveTestResult tested = TestArchive(*source, directory);
    EXPECT_FALSE(tested.Sound());
    const ArchiveListing listing = ListArchiveEntries(*source, c.archive);
    ASSERT_EQ(listing.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const std::string& name = c.entries[i];
      SCOPED_TRACE(name);
      EXPECT_EQ(ReasonFor(installed.refused, name), reason);
      EXPECT_EQ(ReasonFor(tested.refused, name), reason);
      EXPECT_EQ(listing.entries[i].refusal, reason);
      const EntryData data = ReadEntryData(*source, listing.directory, i, 1024);
      ASSERT_TRUE(data.failure);
      EXPECT_EQ(data.failure->reason, reason);
    }
  }
}

TEST_F(ArchiveRoads, AnEntryCountThatDisagreesWithTheDirectoryIsNeverTakenAtItsWord) {
  struct Case {
    std::string archive;
    std::optional<ErrorKind> failure;  // none: the directory is read
    std::size_t entries;               // read from the directory when it is read
  };
  const Case cases[] = {
      {"WRAPPED.ZIP", std::nullopt, 70000},       // the count wrapped past 65,535: read on
      {"COUNTLOW.ZIP", ErrorKind::kDamaged, 0},   // 3 records, the count says 2
      {"COUNTHIGH.ZIP", ErrorKind::kDamaged, 0},  // 3 records, the count says 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::unique_ptr<DiscBytes> source = MakeMemoryBytes(Bytes(c.archive), c.archive);
    const ArchiveDirectory directory = ReadArchiveDirectory(*source, "A.ZIP");
    EXPECT_EQ(directory.error ? std::optional(directory.error->kind) : std::nullopt, c.failure);
    EXPECT_EQ(directory.entries.size(), c.entries);

    TempFolder destination;
    const InstallResult installed = InstallArchive(*source, c.archive, destination.path());
    EXPECT_EQ(installed.files_installed, static_cast<std::int64_t>(c.entries));
    EXPECT_EQ(installed.Complete(), !c.failure);
    if (c.failure) {
      ASSERT_TRUE(installed.error);
      EXPECT_EQ(installed.error->reason, "el archivo está dañado");
      continue;
    }
    EXPECT_TRUE(fs::exists(destination.path() / "F069" / "69999.TXT"));
    const ArchiveTestResult tested = TestArchive(*source, directory);
    EXPECT_TRUE(tested.Sound());
    EXPECT_EQ(tested.entries_tested, static_cast<std::int64_t>(c.entries));
  }
}

TEST_F(ArchiveRoads, AnEntryLongerThanItsDirectorySaysStopsThereOnEveryRoad) {
  const std::string reason = "datos dañados (más largos de lo que declara)";
  std::unique_ptr<DiscBytes> source = MakeMemoryBytes(Bytes("LONGER.ZIP"), "LONGER.ZIP");
  const ArchiveDirectory directory = ReadArchiveDirectory(*source, "A.ZIP");
  ASSERT_FALSE(directory.error);
  ASSERT_EQ(directory.entries.size(), 2u);
  const std::uint64_t declared = directory.entries[0].uncompressed_size + directory.entries[1].uncompressed_size;

  TempFolder destination;
  CountingWriter writer;
  InstallOptions options;
  options.writer = &writer;
  const InstallResult installed = InstallArchive(*source, "LONGER.ZIP", destination.path(), options);
  EXPECT_EQ(ReasonFor(installed.failed, "GRANDE.BIN"), reason);
  EXPECT_FALSE(fs::exists(destination.path() / "GRANDE.BIN"));
  EXPECT_EQ(ReadFile(destination.path() / "UNO.TXT"), "uno\n");
  EXPECT_LE(writer.written, declared);  // not a byte past what the directory declares

  const ArchiveTestResult tested = TestArchive(*source, directory);
  EXPECT_EQ(ReasonFor(tested.failed, "GRANDE.BIN"), reason);
  EXPECT_EQ(tested.failed.size(), 1u);
  const EntryData data = ReadEntryData(*source, directory, 0, 64 << 20);
  ASSERT_TRUE(data.failure);
  EXPECT_EQ(data.failure->reason, reason);
}

TEST_F(ArchiveRoads, AShrunkEntryUnzipCannotUnpackIsNeverInstalled) {
  std::unique_ptr<DiscBytes> source = MakeMemoryBytes(Bytes("JUNKSHRUNK.ZIP"), "JUNKSHRUNK.ZIP");
  const ArchiveDirectory directory = ReadArchiveDirectory(*source, "A.ZIP");
  ASSERT_FALSE(directory.error);
  TempFolder destination;
  const InstallResult installed = InstallArchive(*source, "JUNKSHRUNK.ZIP", destination.path());
  EXPECT_TRUE(installed.used_external_extractor);
  EXPECT_EQ(installed.files_installed, 1);
  EXPECT_EQ(ReadFile(destination.path() / "UNO.TXT"), "uno\n");
  const ArchiveTestResult tested = TestArchive(*source, directory);
  struct Case {
    std::string entry;
    bool unzip_tells;  // whether unzip itself finds the data bad, so that checking sees it as installing does
  };
  const Case cases[] = {
      {"BASURA.TXT", true},  // no shrunk data, and the CRC of no bytes where it declares 5,000
      {"VACIO.TXT", true},   // no shrunk data, declaring no bytes: only unzip's word tells
      {"CORTO.TXT", false},  // sound data with their own CRC, shorter than declared: only the size tells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_FALSE(fs::exists(destination.path() / c.entry));
    const std::string reason = ReasonFor(installed.failed, c.entry);
    EXPECT_NE(reason, "");
    if (c.unzip_tells) {
      EXPECT_EQ(ReasonFor(tested.failed, c.entry), reason);
    }
    const EntryData data = ReadEntryData(*source, directory, PositionOf(directory, c.entry), 1024);
    ASSERT_TRUE(data.failure);
    EXPECT_EQ(data.failure->reason, reason);
  }
  EXPECT_EQ(ReasonFor(installed.failed, "CORTO.TXT"), "datos dañados (más cortos de lo que declara)");
}

}  // namespace
}  // namespace qob
