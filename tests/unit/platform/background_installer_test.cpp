// The installer's thread: installations queue, report on the caller's thread, and stop with nothing half-written.
#include "platform/background_installer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bytes/whole_file.h"
#include "disc/disc.h"
#include "install/install_plan.h"
#include "tests/support/host_environment.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A zip of the given files (name, size), each of zeros, made by Info-ZIP zip.
fs::path MakeArchive(const fs::path& folder, const std::string& name,
                     const std::vector<std::pair<std::string, int>>& files) {
  // The zip is built from a sibling folder named after the archive with ".content" appended, which
  // holds the zero-filled files.
  const fs::path content = folder / (name + ".content");
  for (const auto& [file, megabytes] : files) {
    // `head -c NM /dev/zero` writes N mebibytes of zero bytes. Paths are wrapped in single quotes
    // so the shell keeps blanks in the temporary folder's path whole.
    const std::string make =
        "head -c " + std::to_string(megabytes) + "M /dev/zero > '" + (content / file).string() + "'";
    fs::create_directories(content);
    // A failed command is recorded with EXPECT rather than ASSERT. The function still returns the
    // archive's path, and the test goes on.
    EXPECT_EQ(std::system(make.c_str()), 0);
  }
  const fs::path archive = folder / name;
  // Zipping "." from inside the content folder stores each entry at the archive's top level,
  // without the content folder's path. `-r` recurses and `-q` keeps zip quiet.
  EXPECT_EQ(std::system(("cd '" + content.string() + "' && zip -q -r '" + archive.string() + "' .").c_str()), 0);
  return archive;
}

// The installation the menu plans for an archive lying in the menu folder of a disc, into destination (off the
// disc: the plan refuses to write into one).
InstallJob JobFor(const fs::path& archive, const fs::path& destination) {
  // The disc is opened on the archive's own folder, so the archive must already lie in a folder
  // laid out as a disc's menu folder (DISC/MENU in these tests).
  const std::unique_ptr<Disc> disc = OpenMenuFolder(archive.parent_path());
  Result<InstallJob> job = PlanInstall(*disc, archive.filename().string(), destination.string(), "/");
  EXPECT_TRUE(job.ok()) << job.error().Message();
  // If the plan fails, the EXPECT above has already marked the test failed. An empty InstallJob is
  // returned so the caller can still enqueue something.
  return job.ok() ? std::move(*job) : InstallJob{};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  // Only file names are kept, so nested entries are flattened. The sort makes the comparison
  // independent of the order the directory yields.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BackgroundInstaller, InstallationsRunOneAfterAnotherAndSayHowTheyEnded) {
  TempFolder root;
  const fs::path small = MakeArchive(root / "DISC/MENU", "SMALL.ZIP", {{"A.BIN", 1}});
  const fs::path other = MakeArchive(root / "DISC/MENU", "OTHER.ZIP", {{"B.BIN", 1}, {"C.BIN", 1}});
  BackgroundInstaller installer;
  // The spy stores the arguments of each Finished emission: finished[n][k] is argument k of the
  // n-th report. Argument 0 is the message, 1 is success and 2 is the destination.
  QSignalSpy finished(&installer, &BackgroundInstaller::Finished);
  // The broken archive is plain text. Planning is expected to accept it (JobFor's EXPECT), and
  // only the installation itself fails.
  std::ofstream(root / "DISC/MENU/BROKEN.ZIP") << "no es un zip";
  installer.Enqueue(JobFor(small, root / "out"));
  installer.Enqueue(JobFor(other, root / "out"));
  installer.Enqueue(JobFor(root / "DISC/MENU/BROKEN.ZIP", root / "out"));
  // Busy holds as soon as jobs are queued, before this thread has processed any event.
  EXPECT_TRUE(installer.Busy());
  // The installer's reports reach the spy only when this thread processes its events, so each poll
  // pumps the event loop before counting.
  ASSERT_TRUE(testing::WaitUntil([&] {
    QCoreApplication::processEvents();
    return finished.count() == 3;
  }));
  // One file gives the singular "fichero"; the second report, with two files, uses "ficheros".
  EXPECT_EQ(finished[0][0].toString().toStdString(), "Instalado en " + (root / "out").string() + ": 1 fichero");
  EXPECT_TRUE(finished[0][1].toBool());
  EXPECT_EQ(finished[0][2].toString().toStdString(), (root / "out").string());
  EXPECT_EQ(finished[1][0].toString().toStdString(), "Instalado en " + (root / "out").string() + ": 2 ficheros");
  // The failure is the third report, after both good archives: jobs run and report in the order
  // they were enqueued, and one failing job does not stop the queue.
  EXPECT_EQ(finished[2][0].toString(), QString("No se pudo instalar BROKEN.ZIP: no es un archivo ZIP"));
  EXPECT_FALSE(finished[2][1].toBool());
  EXPECT_FALSE(installer.Busy());
  EXPECT_EQ(Names(root / "out"), (std::vector<std::string>{"A.BIN", "B.BIN", "C.BIN"}));
  // Stopping an idle installer with an empty queue names no job.
  EXPECT_TRUE(installer.Stop().empty());
}

TEST(BackgroundInstaller, StoppingLeavesOnlyWholeFilesAndNamesWhatWasCutShort) {
  TempFolder root;
  // Two 100 MiB files make the first installation long enough for Stop to land while it is still
  // writing.
  const fs::path big = MakeArchive(root / "DISC/MENU", "LONG.ZIP", {{"1.BIN", 100}, {"2.BIN", 100}});
  const fs::path next = MakeArchive(root / "DISC/MENU", "NEXT.ZIP", {{"N.BIN", 1}});
  BackgroundInstaller installer;
  QSignalSpy progress(&installer, &BackgroundInstaller::Progress);
  installer.Enqueue(JobFor(big, root / "out"));
  installer.Enqueue(JobFor(next, root / "out"));
  ASSERT_TRUE(testing::WaitUntil([&] {
    QCoreApplication::processEvents();
    return progress.count() > 0;
  }));
  // The message uses a literal ellipsis character, not three dots.
  EXPECT_TRUE(progress[0][0].toString().startsWith("Instalando LONG.ZIP… "));
  // Stop returns the archive being installed and the one still queued, in queue order.
  EXPECT_EQ(installer.Stop(), (std::vector<std::string>{"LONG.ZIP", "NEXT.ZIP"}));
  EXPECT_FALSE(installer.Busy());
  // The error_code overload means a destination that was never created yields an empty loop
  // instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root / "out", ec)) {
    // No name containing ".qobmenu-" may be left behind after the stop.
    EXPECT_EQ(entry.path().filename().string().find(".qobmenu-"), std::string::npos) << entry.path();
    if (entry.is_regular_file()) {
      // 100u << 20 is 104857600 bytes, the full size of each archived file. Any file present must
      // therefore be whole.
      EXPECT_EQ(entry.file_size(), 100u << 20) << entry.path();
    }
  }
  EXPECT_FALSE(fs::exists(root / "out/N.BIN"));
}

}  // namespace
}  // namespace qob

int main(int argc, char** argv) {
  // QCoreApplication is created before any test so that QSignalSpy and processEvents have an
  // application to work with.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
