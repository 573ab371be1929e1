// The in-process installer on real archives made at test time (tests/support/make_archives.py), with the real
// libarchive and, for PKZIP 1.x compression, the real Info-ZIP unzip.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "bytes/disc_bytes.h"
#include "bytes/whole_file.h"
#include "install/extract.h"
#include "tests/support/host_environment.h"
#include "text/utf8.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// What a folder holds, by relative name: "file:<content>", "dir", or "link:<target>".
using Tree = std::map<std::string, std::string>;

// Symlinks are tested first, so a link to a folder is recorded as a link. The iterator does not
// follow folder links by default, so nothing beyond one is listed. Errors end the walk, and a
// missing folder gives an empty tree.
Tree TreeOf(const fs::path& folder) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).string();  // links not resolved
    if (it->is_symlink()) {
      tree[name] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[name] = "dir";
    } else {
      tree[name] = "file:" + ReadFile(it->path());
    }
  }
  return tree;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The map makes comparisons ignore order; a later issue with the same name replaces an earlier
// one.
std::map<std::string, std::string> IssuesOf(const std::vector<EntryIssue>& issues) {
  std::map<std::string, std::string> map;
  for (const EntryIssue& issue : issues) map[issue.name] = issue.reason;
  return map;
}

// Any name holding ".qobmenu-" anywhere in the tree counts as a temporary file left behind.
bool HasTemporaryFiles(const fs::path& folder) {
  for (const auto& [name, what] : TreeOf(folder)) {
    if (name.find(".qobmenu-") != std::string::npos) return true;
  }
  return false;
}

// tm_isdst = -1 lets mktime decide on daylight saving, so the expected time is read as local time,
// as the entry's timestamp is.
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

class Installer : public ::testing::Test {
 protected:
  // The archives are made once for the whole suite by the script and only read by the tests; if
  // the script fails, setup fails.
  static void SetUpTestSuite() {
    archives_ = new TempFolder;
    const std::string command =
        "python3 '" QOB_SOURCE_DIR "/tests/support/make_archives.py' '" + archives_->path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete archives_;
    archives_ = nullptr;
  }
  static fs::path Archive(const std::string& name) { return archives_->path() / name; }

  TempFolder root_;
  // Being two levels below root_, an entry that climbs one "../" would still land inside root_ and
  // show up in its tree.
  fs::path destination_ = root_ / "home/JUEGOS";  // "../" from here would land in home/
  static TempFolder* archives_;
};
TempFolder* Installer::archives_ = nullptr;

TEST_F(Installer, DosNamesAreDecodedFromCodePage850AndKeepTheirTimes) {
  const InstallResult result = InstallArchiveFile(Archive("DOSNAMES.ZIP"), destination_);
  EXPECT_TRUE(result.Complete()) << (result.error ? result.error->reason : "");
  EXPECT_EQ(result.files_installed, 4);
  const Tree expected = {
      {"AÑO.TXT", "file:año\n"},
      {"CANCIÓN", "dir"},
      {"CANCIÓN/ÚLTIMO.TXT", "file:" + Repeat("última canción\n", 50)},
      {"DOCS", "dir"},
      {"DOCS/MANUAL.TXT", "file:manual\n"},
      {"VACÍA", "dir"},
      {"OTRA", "dir"},
      {"OTRA/VACIA", "dir"},
      {"├▒.TXT", "file:x"},  // well-formed UTF-8 bytes, yet no flag: code page 850
  };
  EXPECT_EQ(TreeOf(destination_), expected);
  // Decoding by code page turns each byte into a character, so every name written must be valid
  // UTF-8.
  for (const auto& [name, what] : TreeOf(destination_)) EXPECT_TRUE(IsValidUtf8(name)) << name;
  struct stat info {};
  ASSERT_EQ(::stat((destination_ / "CANCIÓN/ÚLTIMO.TXT").c_str(), &info), 0);
  // The file's modification time comes from the entry's stored date and time.
  EXPECT_EQ(info.st_mtime, LocalTime(1998, 5, 17, 10, 30));
}

TEST_F(Installer, FlaggedNamesAreUtf8AndTheSameBytesComeFromMemory) {
  const std::string bytes = ReadFile(Archive("UTF8.ZIP"));
  // The same archive, read from memory instead of a file, must install the same way.
  std::unique_ptr<DiscBytes> source = MakeMemoryBytes(bytes, "UTF8.ZIP");
  const InstallResult result = InstallArchive(*source, "UTF8.ZIP", destination_);
  EXPECT_TRUE(result.Complete());
  const Tree expected = {{"niño", "dir"}, {"niño/€uro ÑÚÓ.txt", "file:utf-8\n"}, {"plain.txt", "file:ascii\n"}};
  EXPECT_EQ(TreeOf(destination_), expected);
}

TEST_F(Installer, NothingIsWrittenOutsideTheDestinationNorThroughALink) {
  const InstallResult result = InstallArchiveFile(Archive("ESCAPE.ZIP"), destination_);
  // No error, yet not complete: refused and failed entries leave the install incomplete without
  // making it fail.
  EXPECT_FALSE(result.error);
  EXPECT_FALSE(result.Complete());
  const std::map<std::string, std::string> refused = {
      {"../fuera.txt", "sale de la carpeta de destino"},
      {"/absoluto.txt", "ruta absoluta"},
      {"C:/unidad.txt", "ruta con letra de unidad"},
      {"c:relativo.txt", "ruta con letra de unidad"},
      {"a/../../subir.txt", "sale de la carpeta de destino"},
      {"../DOS.TXT", "sale de la carpeta de destino"},
      {"enlace_fuera", "enlace que apunta fuera de la carpeta de destino"},
      {"enlace_absoluto", "enlace que apunta fuera de la carpeta de destino"},
      {"dispositivo", "tipo de entrada no admitido"},
  };
  EXPECT_EQ(IssuesOf(result.refused), refused);
  // enlace_carpeta is installed as a link inside the destination, so the later entry under it
  // fails instead of being written through the link.
  EXPECT_EQ(
      IssuesOf(result.failed),
      (std::map<std::string, std::string>{{"enlace_carpeta/por_enlace.txt", "la ruta pasa por un enlace simbólico"}}));
  const Tree expected = {{"dentro", "dir"},
                         {"dentro/bien.txt", "file:bien\n"},
                         {"dentro/enlace_dentro", "link:bien.txt"},
                         {"enlace_carpeta", "link:dentro"}};
  EXPECT_EQ(TreeOf(destination_), expected);
  // Besides the destination's contents, root_ holds only home and home/JUEGOS, which shows nothing
  // landed elsewhere under it.
  EXPECT_EQ(TreeOf(root_.path()).size(), expected.size() + 2);  // home and home/JUEGOS, nothing beside them
}

TEST_F(Installer, ExistingFilesAreReplacedAndLinksInTheDestinationAreNotFollowed) {
  WriteFile(root_ / "outside/kept.txt", "outside\n");
  fs::create_directories(destination_);
  // A link standing where a file goes is replaced by a regular file, and its outside target is
  // left unchanged.
  fs::create_symlink(root_ / "outside/kept.txt", destination_ / "AÑO.TXT");
  // A folder link blocks the entries beneath it instead of being followed to outside.
  fs::create_symlink(root_ / "outside", destination_ / "DOCS");
  // The old text is longer than the new one, so a file that was only partly overwritten would show
  // up.
  WriteFile(destination_ / "CANCIÓN/ÚLTIMO.TXT", "older and longer text that is replaced whole\n");

  const InstallResult result = InstallArchiveFile(Archive("DOSNAMES.ZIP"), destination_);
  EXPECT_EQ(IssuesOf(result.failed),
            (std::map<std::string, std::string>{{"DOCS/MANUAL.TXT", "la ruta pasa por un enlace simbólico"}}));
  EXPECT_EQ(ReadFile(destination_ / "AÑO.TXT"), "año\n");
  EXPECT_FALSE(fs::is_symlink(destination_ / "AÑO.TXT"));
  EXPECT_EQ(ReadFile(destination_ / "CANCIÓN/ÚLTIMO.TXT"), Repeat("última canción\n", 50));
  EXPECT_EQ(TreeOf(root_ / "outside"), (Tree{{"kept.txt", "file:outside\n"}}));
}

// A hidden file already there is a person's own (~/.bashrc); one the archive brings anew is the title's.
TEST_F(Installer, HiddenFilesAlreadyThereAreNeverReplaced) {
  struct Case {
    std::string name;
    Tree before;  // hidden files of the destination before the install
    std::map<std::string, std::string> refused;
  };
  const std::string kept = "ya existe un fichero oculto con ese nombre y no se reemplaza";
  const std::vector<Case> cases = {
      {"a fresh destination: all of it installed", {}, {}},
      {"a .bashrc there: kept, the rest installed", {{".bashrc", "file:# mío\n"}}, {{".bashrc", kept}}},
      {"hidden files and a hidden link there",
       {{".bashrc", "file:# mío\n"}, {".profile", "file:# perfil\n"}, {".juegorc", "file:# ajustes\n"}},
       {{".bashrc", kept}, {".profile", kept}, {".juegorc", kept}}},
  };
  const Tree archive = {
      {".bashrc", "file:juego &\n"},  {".profile", "file:juego &\n"},
      {".juegorc", "link:JUEGO.TXT"}, {".config", "dir"},
      {".config/autostart", "dir"},   {".config/autostart/juego.desktop", "file:[Desktop Entry]\nExec=juego\n"},
      {"JUEGO.TXT", "file:juego\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path destination = root_ / c.name;
    // substr(5) drops the "file:" prefix, leaving the content to write.
    for (const auto& [name, what] : c.before) WriteFile(destination / name, what.substr(5));
    const InstallResult result = InstallArchiveFile(Archive("DOTFILES.ZIP"), destination);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(IssuesOf(result.refused), c.refused);
    EXPECT_TRUE(result.failed.empty());
    // The archive has five entries that are not folders (two hidden files, the hidden link,
    // juego.desktop and JUEGO.TXT), so links count as installed files; each refusal lowers the
    // count by one.
    EXPECT_EQ(result.files_installed, 5 - static_cast<std::int64_t>(c.refused.size()));
    Tree expected = archive;
    // Hidden files that were there before keep their own content; in the third case .juegorc stays
    // a file, not the archive's link.
    for (const auto& [name, what] : c.before) expected[name] = what;
    EXPECT_EQ(TreeOf(destination), expected);
  }
}

TEST_F(Installer, BadArchivesEndInAClearReasonAndWriteNothingHalfWay) {
  struct Case {
    std::string archive;
    std::string what;  // the error's reason, or "" for none
    std::map<std::string, std::string> failed;
    std::map<std::string, std::string> refused;
    Tree installed;
  };
  // The first three end in an error with nothing written; the others install what they can and
  // list each bad or refused entry.
  const std::vector<Case> cases = {
      {"MISSING.ZIP", "el archivo no existe", {}, {}, {}},
      {"NOTZIP.ZIP", "no es un archivo ZIP", {}, {}, {}},
      {"TRUNCATED.ZIP", "el archivo está incompleto (cortado antes de su índice)", {}, {}, {}},
      {"DAMAGED.ZIP",
       "",
       {{"malo.txt", "datos dañados (CRC incorrecto)"}},
       {},
       {{"primero.txt", "file:" + Repeat("primero\n", 100)}, {"ultimo.txt", "file:ultimo\n"}}},
      {"ENCRYPTED.ZIP", "", {}, {{"secret.txt", "está cifrado"}}, {}},
      {"SHARED.ZIP",
       "",
       {},
       {{"DOS.TXT", "comparte sus datos con otra entrada"}},
       {{"OTRO.TXT", "file:propio\n"}, {"UNO.TXT", "file:compartido\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    // Each case gets a fresh target, so nothing carries over between cases.
    TempFolder target;
    const InstallResult result = InstallArchiveFile(Archive(c.archive), target.path());
    EXPECT_EQ(result.error ? result.error->reason : "", c.what);
    EXPECT_EQ(IssuesOf(result.failed), c.failed);
    EXPECT_EQ(IssuesOf(result.refused), c.refused);
    // The entry with the bad CRC leaves no file, while the entries around it are installed whole.
    EXPECT_EQ(TreeOf(target.path()), c.installed);
  }
}

TEST_F(Installer, ADestinationThatCannotBeMadeIsTheError) {
  WriteFile(root_ / "a-file", "x");
  // The path runs through a regular file, so the folder cannot be made; the error's what names
  // that step.
  const InstallResult result = InstallArchiveFile(Archive("DOSNAMES.ZIP"), root_ / "a-file/JUEGOS");
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->what, "crear la carpeta de destino");
  EXPECT_EQ(result.error->reason, "una parte de la ruta no es una carpeta");
}

// Fills up after a number of bytes, as a full disk does.
class FullDiskWriter : public FileWriter {
 public:
  explicit FullDiskWriter(std::size_t room) : room_(room) {}
  // A write larger than the room left returns ENOSPC and writes nothing; a smaller one uses up
  // room and goes to the base writer. With 10 bytes, "año\n" (5 bytes in UTF-8) fits, and the
  // 850-byte file does not.
  int WriteAll(int fd, const void* data, std::size_t size) override {
    if (size > room_) return ENOSPC;
    room_ -= size;
    return FileWriter::WriteAll(fd, data, size);
  }

 private:
  std::size_t room_;
};

TEST_F(Installer, AFullDiskStopsTheInstallAndLeavesOnlyWholeFiles) {
  FullDiskWriter writer(10);
  InstallOptions options;
  options.writer = &writer;
  const InstallResult result = InstallArchiveFile(Archive("DOSNAMES.ZIP"), destination_, options);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->reason, "no queda espacio en el disco");
  EXPECT_EQ(result.files_installed, 1);  // AÑO.TXT fits; the long file does not
  EXPECT_EQ(ReadFile(destination_ / "AÑO.TXT"), "año\n");
  EXPECT_FALSE(fs::exists(destination_ / "CANCIÓN/ÚLTIMO.TXT"));
  // The long file's partial output must not be left behind under a temporary name.
  EXPECT_FALSE(HasTemporaryFiles(destination_));
}

// Mounts a small or read-only file system in a mount namespace of this test process alone.
bool MountPrivateTmpfs(const fs::path& where, const char* options, unsigned long flags) {
  // Needs privilege to succeed; a false return lets the test skip. Making / recursively private
  // keeps the mounts below from spreading outside this process's namespace.
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Making every existing mount private stops the new mounts from propagating out of the new
  // namespace.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  fs::create_directories(where);
  return ::mount("tmpfs", where.c_str(), "tmpfs", flags, options) == 0;
}

TEST_F(Installer, ARealFullDiskAndAReadOnlyDiskAreClearReasons) {
  const fs::path small = root_ / "small";
  const fs::path read_only = root_ / "read-only";
  fs::create_directories(read_only);
  // The read-only mount is made after the private namespace exists, so it stays private too; if
  // the first mount fails, the second is never tried.
  if (!MountPrivateTmpfs(small, "size=64k", 0) || ::mount("tmpfs", read_only.c_str(), "tmpfs", MS_RDONLY, "") != 0) {
    GTEST_SKIP() << "no private mounts here (needs root): " << std::strerror(errno);
  }
  // Detaches both mounts when the test body ends, so the temporary folder can then be removed.
  struct Unmount {
    std::vector<fs::path> points;
    ~Unmount() {
      for (const fs::path& point : points) ::umount2(point.c_str(), MNT_DETACH);
    }
  } unmount{{small, read_only}};  // so the temporary folder can go
  // One 4 KiB page left: the first small file fits, the second does not.
  WriteFile(small / "filler", std::string(60 * 1024, 'f'));
  const InstallResult full = InstallArchiveFile(Archive("DOSNAMES.ZIP"), small / "JUEGOS");
  ASSERT_TRUE(full.error);
  EXPECT_EQ(full.error->reason, "no queda espacio en el disco");
  EXPECT_EQ(full.files_installed, 1);
  EXPECT_EQ(ReadFile(small / "JUEGOS/AÑO.TXT"), "año\n");
  EXPECT_FALSE(fs::exists(small / "JUEGOS/CANCIÓN/ÚLTIMO.TXT"));
  EXPECT_FALSE(HasTemporaryFiles(small));

  // The read-only folder exists, so this fails while writing into it; NUEVA fails earlier, at
  // making the folder, with the same reason.
  const InstallResult denied = InstallArchiveFile(Archive("DOSNAMES.ZIP"), read_only);
  ASSERT_TRUE(denied.error);
  EXPECT_EQ(denied.error->reason, "el disco es de solo lectura");
  const InstallResult not_made = InstallArchiveFile(Archive("DOSNAMES.ZIP"), read_only / "NUEVA");
  ASSERT_TRUE(not_made.error);
  EXPECT_EQ(not_made.error->what, "crear la carpeta de destino");
  EXPECT_EQ(not_made.error->reason, "el disco es de solo lectura");
}

TEST_F(Installer, CancellingStopsAtOnceAndRemovesTheTemporaryFile) {
  std::atomic<bool> cancel = false;
  InstallOptions options;
  options.cancel = &cancel;
  std::vector<InstallProgress> reports;
  options.on_progress = [&](const InstallProgress& progress) {
    reports.push_back(progress);
    // files_done reaches 1 after AÑO.TXT, so the flag is set while the second file is being
    // written.
    if (progress.files_done == 1) cancel = true;  // during the second file
  };
  const InstallResult result = InstallArchiveFile(Archive("DOSNAMES.ZIP"), destination_, options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.files_installed, 1);
  EXPECT_EQ(TreeOf(destination_), (Tree{{"AÑO.TXT", "file:año\n"}}));
  ASSERT_FALSE(reports.empty());
  // The first report comes before any bytes are written, and its total is already the sum of all
  // four files.
  EXPECT_EQ(reports.front().bytes_done, 0u);
  EXPECT_EQ(reports.front().bytes_total, 5u + 850u + 7u + 1u);  // the four files' bytes
}

TEST_F(Installer, ProgressRisesToTheTotal) {
  std::vector<InstallProgress> reports;
  InstallOptions options;
  options.on_progress = [&](const InstallProgress& progress) { reports.push_back(progress); };
  const InstallResult result = InstallArchiveFile(Archive("DOSNAMES.ZIP"), destination_, options);
  ASSERT_TRUE(result.Complete());
  ASSERT_GE(reports.size(), 2u);
  // bytes_done never falls between reports, and bytes_total never changes.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].bytes_done, reports[i - 1].bytes_done);
    EXPECT_EQ(reports[i].bytes_total, reports[0].bytes_total);
  }
  EXPECT_EQ(reports.back().bytes_done, reports.back().bytes_total);
  EXPECT_EQ(reports.back().files_done, 4);
}

TEST_F(Installer, ShrunkEntriesGoThroughInfoZipUnzipAndKeepTheirDosNames) {
  const InstallResult result = InstallArchiveFile(Archive("SHRUNK.ZIP"), destination_);
  EXPECT_TRUE(result.Complete()) << (result.error ? result.error->reason : "");
  // These entries need the external extractor; the result records that it was used.
  EXPECT_TRUE(result.used_external_extractor);
  const Tree tree = TreeOf(destination_);
  EXPECT_EQ((std::set<std::string>{"LÉAME.TXT", "DATOS", "DATOS/RUIDO.BIN", "GUARDADO.TXT"}), [&] {
    std::set<std::string> names;
    for (const auto& [name, what] : tree) names.insert(name);
    return names;
  }());
  // The file's bytes are kept exactly as stored, while its name is decoded to UTF-8.
  EXPECT_EQ(tree.at("LÉAME.TXT"), "file:" + Repeat("Archivo comprimido con el m\x82todo antiguo de PKZIP 1.x. ", 40));
  EXPECT_EQ(ReadFile(destination_ / "DATOS/RUIDO.BIN").size(), 20000u);
  struct stat info {};
  ASSERT_EQ(::stat((destination_ / "DATOS/RUIDO.BIN").c_str(), &info), 0);
  // The modification time is kept through the external extractor too.
  EXPECT_EQ(info.st_mtime, LocalTime(1998, 5, 17, 10, 30));
}

TEST_F(Installer, ShrunkEntriesWithoutUnzipSaySo) {
  InstallOptions options;
  // A path with no program behind it makes the external extractor impossible to start; the install
  // then ends in an error and leaves nothing in the destination.
  options.old_method_extractor = root_ / "no-unzip-here";
  const InstallResult result = InstallArchiveFile(Archive("SHRUNK.ZIP"), destination_, options);
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->reason.find("no se pudo ejecutar"), std::string::npos) << result.error->reason;
  EXPECT_TRUE(TreeOf(destination_).empty());
}

}  // namespace
}  // namespace qob
