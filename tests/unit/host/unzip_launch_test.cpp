// The real Info-ZIP unzip, started by the host launcher, unpacking an archive of a disc into a home folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "catalog/title_store.h"
#include "disc/disc.h"
#include "host/host_paths.h"
#include "host/launcher.h"
#include "install/install_command.h"
#include "tests/support/host_environment.h"
#include "text/windows1252.h"

namespace qob {
namespace {

using testing::TempFolder;
using testing::WriteFile;

using Listing = std::map<std::string, std::uintmax_t>;  // relative name -> size

// A disc laid out as the sample disc is, for a tree that lacks it: MENU/ficheros.txt and UTIL/WIN/EDITOR.ZIP.
std::filesystem::path MakeSmallDisc(const std::filesystem::path& root) {
  // The catalog goes under MENU and the archive under UTIL/WIN, matching the line's folder field
  // "\UTIL\WIN" and file name "EDITOR.ZIP", so the lookup in the test finds the record and
  // resolves the file.
  const std::filesystem::path disc = root / "DISC";
  WriteFile(disc / "MENU/ficheros.txt",
            "22;\"EDITOR.ZIP\";\"Editor de textos\";\"2.1\";\"*\";\"x\";\"3\";\"Editor.\";\"x\";0;\"\\UTIL\\WIN\";"
            "\"x\";0;1536000;614400;\"[22] UTILIDADES\"\r\n");
  // The archive's sources sit beside DISC, not on it, so the disc holds only the catalog and the
  // zip. A top-level file and a 5000-byte file in a subfolder give the listing both a plain and a
  // nested name.
  WriteFile(root / "content/LEEME.TXT", "Lea esto primero.\n");
  WriteFile(root / "content/DOC/MANUAL.TXT", std::string(5000, 'm'));
  std::filesystem::create_directories(disc / "UTIL/WIN");
  // Running zip from inside content stores relative names (LEEME.TXT, DOC/MANUAL.TXT), the same
  // shape FolderListing gives for the home folder; the paths are single-quoted for the shell.
  const std::string zip = "cd '" + (root / "content").string() + "' && zip -q -r '" +
                          (disc / "UTIL/WIN/EDITOR.ZIP").string() + "' LEEME.TXT DOC";
  // If zip fails, no archive exists, and the later Resolve or the non-empty listing check stops
  // the test.
  EXPECT_EQ(std::system(zip.c_str()), 0);
  return disc;
}

// The regular files an archive holds, as "unzip -l" lists them.
Listing ArchiveListing(const std::filesystem::path& archive) {
  const std::string command = "unzip -l '" + archive.string() + "'";
  // If popen fails the pipe is null, nothing is read, and the listing comes back empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string text;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) text += buffer;
  Listing listing;
  std::istringstream lines(text);
  std::string line;
  int rulers = 0;
  // unzip -l prints a header, a ruler of dashes, one line per entry (size, date, time, name), a
  // second ruler and a total; only the lines between the first and second ruler are read as
  // entries.
  while (std::getline(lines, line)) {
    if (line.rfind("---------", 0) == 0) {
      ++rulers;
    } else if (rulers == 1) {
      std::istringstream fields(line);
      std::uintmax_t size = 0;
      std::string date, time, name;
      // std::ws drops the blanks before the name, so getline keeps a name with spaces whole.
      fields >> size >> date >> time >> std::ws;
      std::getline(fields, name);
      // Names ending in '/' are folders; they are dropped because FolderListing counts regular
      // files only.
      if (!name.empty() && name.back() != '/') listing[name] = size;
    }
  }
  return listing;
}

// Lists the regular files under folder by their path relative to it, with sizes, in the same shape
// as ArchiveListing so the two maps compare directly.
Listing FolderListing(const std::filesystem::path& folder) {
  Listing listing;
  std::error_code ec;
  // Errors end the walk quietly: a destination not made yet gives an empty listing, so polling
  // simply tries again.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) {
      listing[std::filesystem::relative(it->path(), folder).string()] = it->file_size();
    }
  }
  return listing;
}

TEST(Extraction, RealUnzipUnpacksADiscArchiveIntoTheHomeFolder) {
  TempFolder root;
  // The real unzip is looked up on a fixed search path; the loop below links it under other names.
  const std::optional<std::filesystem::path> unzip = FindProgramOnPath("unzip", "/usr/bin:/bin:/usr/local/bin");
  ASSERT_TRUE(unzip) << "Info-ZIP unzip is needed";

  // The sample disc when the tree has it; otherwise a small disc of the same layout.
  std::filesystem::path disc = std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc";
  if (!std::filesystem::exists(disc / "MENU/ficheros.txt") || !std::filesystem::exists(disc / "UTIL/WIN/EDITOR.ZIP")) {
    disc = MakeSmallDisc(root.path());
  }
  TitleStore store;
  // The load returns nothing on success, so asserting false requires the catalog to load without
  // an error.
  ASSERT_FALSE(LoadCatalogFile(store, FindCatalogFile(disc / "MENU")));
  std::optional<std::string> zip_path;
  // Stops at the first record named EDITOR.ZIP; its folder text is converted from Windows-1252 to
  // UTF-8 before the relative zip path is built, e.g. "\UTIL\WIN" gives "..\UTIL\WIN\EDITOR.ZIP".
  for (std::int64_t i = 0; i < store.RecordCount() && !zip_path; ++i) {
    if (store.Text(i, TextField::FileName) == "EDITOR.ZIP") {
      zip_path = MakeZipPath(Windows1252ToUtf8(store.Text(i, TextField::Folder)), "EDITOR.ZIP");
    }
  }
  ASSERT_TRUE(zip_path);
  const std::unique_ptr<Disc> menu = OpenMenuFolder(disc / "MENU");
  const Result<DiscFile> zip = menu->Resolve(*zip_path);
  ASSERT_TRUE(zip) << zip.error().Message();
  // The expected files come from the archive itself through unzip -l, not from a fixed list.
  const Listing expected = ArchiveListing(menu->HostPath(zip->entry));
  ASSERT_FALSE(expected.empty());

  // As unzip32 through a link of that name, and as the Info-ZIP fallback when no unzip32 is installed.
  for (const std::string name : {"unzip32", "unzip"}) {
    SCOPED_TRACE(name);
    // Each name gets its own bin and home folder, so the second run cannot pass on files the first
    // one left.
    const std::filesystem::path bin = root / ("bin-" + name);
    const std::filesystem::path home = root / ("home-" + name);
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(home);
    // bin holds only this link, so the program found there under that name is the real unzip.
    std::filesystem::create_symlink(*unzip, bin / name);
    testing::ScopedHostEnvironment environment(bin.string(), home, disc / "MENU");

    const std::unique_ptr<Disc> on_disc = OpenMenuFolder(disc / "MENU");
    const Result<DiscFile> archive = on_disc->Resolve(*zip_path);
    ASSERT_TRUE(archive.ok()) << archive.error().Message();
    const LaunchOutcome outcome = MakeHostLauncher()->LaunchExtractor(
        ExtractorArguments("C:\\EDITOR", on_disc->HostPath(archive->entry).string()));
    ASSERT_TRUE(outcome.started) << outcome.Message();
    const std::filesystem::path destination = home / "EDITOR";
    // The extractor runs on its own once started, so the folder is polled until it matches; the
    // repeated comparison prints both listings if the wait ran out.
    EXPECT_TRUE(testing::WaitUntil([&] { return FolderListing(destination) == expected; }));
    EXPECT_EQ(FolderListing(destination), expected);
  }
}

}  // namespace
}  // namespace qob
