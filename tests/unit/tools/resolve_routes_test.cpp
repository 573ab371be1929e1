// Every way of reaching a title's archive gives the same verdict on the same disc, on a folder disc and on an image
// made of that folder: qobcat check, ls, show, verify, export --verify and install, and the reading behind the
// menu's F3. An archive outside the disc carries a mark that must never show anywhere: nothing outside is read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "disc/disc.h"
#include "install/install_command.h"
#include "install/install_plan.h"
#include "tests/support/disc_images.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

// In the outside archive's entry names and texts; seen in any output, something outside the disc was read.
constexpr const char* kOutsideMark = "FUERA-7F3A";

// A ZIP made by Python's zipfile, its entries stored (so that a mark would show even in raw bytes).
void MakeZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::create_directories(zip.parent_path());
  std::string script = "import zipfile, sys\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
  for (const auto& [name, text] : entries) script += "    z.writestr('" + name + "', '" + text + "')\n";
  script += "    pass\n";  // an archive may hold no entry at all
  const fs::path script_file = zip.string() + ".py";
  std::ofstream(script_file) << script;
  ASSERT_EQ(std::system(("python3 '" + script_file.string() + "' '" + zip.string() + "'").c_str()), 0);
  fs::remove(script_file);
}

// A catalog line of the menu's shape naming file_name in folder.
std::string Line(int index, const std::string& file_name, const std::string& folder) {
  return std::to_string(index) + ";\"" + file_name + "\";\"T" + std::to_string(index) +
         "\";\"1\";\"*\";\"x\";\"4\";\"D\";\"x\";0;\"" + folder + "\";\"x\";0;1;1;\"[1] T\"\r\n";
}

// What a disc holds at a record's archive path, and the one verdict every route must give.
struct Shape {
  const char* name;
  int record;
  const char* folder;   // the catalog's Folder
  const char* archive;  // the catalog's FileName, the name the messages give
  ErrorKind kind;       // kOther: a sound archive on the disc
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"a plain archive", 0, "\\UTIL", "BUENO.ZIP", ErrorKind::kOther},
      {"reached through .. above the root", 1, "\\..\\outside", "FUERA.ZIP", ErrorKind::kOutsideDisc},
      {"a link leading out of the disc", 2, "\\UTIL", "ENLACE.ZIP", ErrorKind::kOutsideDisc},
      {"missing", 3, "\\UTIL", "FALTA.ZIP", ErrorKind::kNotFound},
      {"a folder in the archive's place", 4, "\\UTIL", "CARPETA.ZIP", ErrorKind::kNotAFile},
      {"a link to an archive on the disc", 5, "\\UTIL", "DENTRO.ZIP", ErrorKind::kOther},
      {"a link to a folder", 6, "\\UTIL", "ACARPETA.ZIP", ErrorKind::kNotAFile},
      {"a link leading nowhere", 7, "\\UTIL", "ROTO.ZIP", ErrorKind::kNotFound},
  };
  return shapes;
}

// The verdict in each route's own words.
std::string CheckWords(ErrorKind kind) {
  return kind == ErrorKind::kOutsideDisc ? "outside the disc" : kind == ErrorKind::kNotAFile ? "not a file" : "missing";
}
std::string MenuWords(ErrorKind kind) {
  return kind == ErrorKind::kOutsideDisc ? "el archivo no está en el disco"
         : kind == ErrorKind::kNotAFile  ? "es una carpeta, no un archivo"
                                         : "el archivo no existe";
}
std::string AuditWords(ErrorKind kind) {
  return kind == ErrorKind::kOutsideDisc ? "the path leads outside the disc"
         : kind == ErrorKind::kNotAFile  ? "a folder, not a file"
                                         : "no such file on the disc";
}

// The line of a record in a report of one line per record ("<index> TAB ..."), or empty.
std::string LineOf(const std::string& report, int record) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(std::to_string(record) + "\t", 0) == 0) return line;
  }
  return {};
}

class ResolveRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeZip(scratch_ / "outside/FUERA.ZIP",
            {{"LEEME.TXT", std::string("leeme ") + kOutsideMark}, {std::string(kOutsideMark) + ".TXT", kOutsideMark}});
    MakeZip(disc_ / "UTIL/BUENO.ZIP", {{"LEEME.TXT", "dentro del disco"}});
    fs::create_symlink("../../outside/FUERA.ZIP", disc_ / "UTIL/ENLACE.ZIP");
    fs::create_directories(disc_ / "UTIL/CARPETA.ZIP");
    fs::create_symlink("BUENO.ZIP", disc_ / "UTIL/DENTRO.ZIP");
    fs::create_symlink("CARPETA.ZIP", disc_ / "UTIL/ACARPETA.ZIP");
    fs::create_symlink("NADA.ZIP", disc_ / "UTIL/ROTO.ZIP");
    fs::create_directories(disc_ / "MENU");
    std::ofstream catalog(disc_ / "MENU/ficheros.txt", std::ios::binary);
    for (const Shape& shape : Shapes()) catalog << Line(shape.record, shape.archive, shape.folder);
    catalog.close();
    // Rock Ridge keeps the link as a link inside the image, pointing where it pointed.
    ASSERT_TRUE(testing::MakeImage(disc_, scratch_ / "disc.iso", "--names rockridge"));
    fs::create_directories(scratch_ / "home");
  }

  // qobcat on a disc, standard output and error together.
  testing::Outcome Qobcat(const fs::path& disc, const std::string& arguments) {
    return RunCommand("HOME='" + (scratch_ / "home").string() + "' '" + std::string(QOB_BINARY_DIR) +
                      "/qobcat' --disc '" + disc.string() + "' " + arguments + " 2>&1");
  }

  testing::TempFolder scratch_;
  fs::path disc_ = scratch_ / "disc";
};

TEST_F(ResolveRoutes, EveryRouteGivesTheSameVerdictAndNeverReadsOutsideTheDisc) {
  for (const fs::path& location : {disc_, scratch_ / "disc.iso"}) {
    const std::string kind_of_disc = location.extension() == ".iso" ? "image" : "folder";
    Result<std::unique_ptr<Disc>> disc = OpenDisc(location);
    ASSERT_TRUE(disc.ok()) << disc.error().Message();
    const testing::Outcome check = Qobcat(location, "check");
    const testing::Outcome verify = Qobcat(location, "verify");
    const testing::Outcome exported = Qobcat(location, "export --format csv --verify");
    for (const testing::Outcome* whole : {&check, &verify, &exported}) {
      EXPECT_EQ(whole->out.find(kOutsideMark), std::string::npos) << kind_of_disc << "\n" << whole->out;
    }
    // Most of the archives are not on the disc: check and verify fail; export lists, whatever it finds.
    EXPECT_EQ(check.status, 1) << kind_of_disc;
    EXPECT_EQ(verify.status, 1) << kind_of_disc;
    EXPECT_EQ(exported.status, 0) << kind_of_disc;
    for (const Shape& shape : Shapes()) {
      SCOPED_TRACE(kind_of_disc + ": " + shape.name);
      const bool found = shape.kind == ErrorKind::kOther;
      const std::string index = std::to_string(shape.record);

      // check
      const std::string check_line = LineOf(check.out, shape.record);
      EXPECT_EQ(check_line.empty(), found) << check_line;
      if (!found) {
        EXPECT_TRUE(check_line.ends_with("\t" + CheckWords(shape.kind))) << check_line;
      }

      // verify and export --verify
      const std::string verify_line = LineOf(verify.out, shape.record);
      if (found) {
        EXPECT_NE(verify_line.find("\t1 entry"), std::string::npos) << verify_line;
      } else {
        EXPECT_TRUE(verify_line.ends_with(": " + AuditWords(shape.kind))) << verify_line;
        EXPECT_NE(exported.out.find(AuditWords(shape.kind)), std::string::npos) << exported.out;
      }

      // ls and show
      const testing::Outcome ls = Qobcat(location, "ls " + index);
      const testing::Outcome show = Qobcat(location, "show " + index);
      const std::string refusal = std::string("no se puede leer ") + shape.archive + ": " + MenuWords(shape.kind);
      if (found) {
        EXPECT_EQ(ls.status, 0) << ls.out;
        EXPECT_TRUE(ls.out.ends_with("\tLEEME.TXT\n")) << ls.out;
        EXPECT_EQ(show.out, "dentro del disco\n");
        EXPECT_EQ(show.status, 0);
      } else {
        EXPECT_EQ(ls.out, "qobcat: " + refusal + "\n");
        EXPECT_EQ(ls.status, 1);
        EXPECT_EQ(show.out, "qobcat: " + refusal + "\n");
        EXPECT_EQ(show.status, 1);
      }

      // install, into a folder of its own
      const fs::path destination = scratch_ / "dest" / (kind_of_disc + index);
      const testing::Outcome install = Qobcat(location, "install " + index + " --dest '" + destination.string() + "'");
      if (found) {
        EXPECT_EQ(install.out, "Instalado en " + destination.string() + ": 1 fichero\n");
        EXPECT_EQ(install.status, 0);
        EXPECT_EQ(testing::ReadHostFile(destination / "LEEME.TXT"), "dentro del disco");
      } else {
        EXPECT_EQ(install.out,
                  std::string("qobcat: No se pudo instalar ") + shape.archive + ": " + MenuWords(shape.kind) + "\n");
        EXPECT_EQ(install.status, 1);
        EXPECT_FALSE(fs::exists(destination));
      }

      // F3: the menu's contents panel reads the archive through this call.
      std::string contents;
      Result<OpenedArchive> archive = OpenArchiveOnDisc(**disc, MakeZipPath(shape.folder, shape.archive));
      if (archive) {
        const ArchiveContents read = ReadArchiveContents(*archive->bytes, archive->file.name, kShownTextLimit);
        contents = read.readme_text.text;
        for (const ArchiveEntryInfo& entry : read.listing.entries) contents += "\n" + entry.name;
      } else {
        contents = archive.error().Message();
      }
      EXPECT_EQ(archive.ok(), found);
      EXPECT_EQ(contents, found ? "dentro del disco\nLEEME.TXT" : refusal);

      for (const std::string* said : std::vector<const std::string*>{&ls.out, &show.out, &install.out, &contents}) {
        EXPECT_EQ(said->find(kOutsideMark), std::string::npos) << *said;
      }
    }
  }
}

// An archive with no entry at all (only its end record) is sound and installs nothing, on every route.
TEST_F(ResolveRoutes, AnEmptyArchiveIsSoundAndInstallsNothing) {
  MakeZip(disc_ / "UTIL/VACIO.ZIP", {});
  std::ofstream(disc_ / "MENU/ficheros.txt", std::ios::binary | std::ios::app) << Line(8, "VACIO.ZIP", "\\UTIL");
  const fs::path destination = scratch_ / "dest" / "vacio";
  const testing::Outcome install = Qobcat(disc_, "install 8 --dest '" + destination.string() + "'");
  EXPECT_EQ(install.out, "qobcat: Instalado en " + destination.string() + ": 0 ficheros\n");
  EXPECT_EQ(install.status, 0);
  const testing::Outcome ls = Qobcat(disc_, "ls 8");
  EXPECT_EQ(ls.out, "");
  EXPECT_EQ(ls.status, 0);
  const std::string verify_line = LineOf(Qobcat(disc_, "verify").out, 8);
  EXPECT_NE(verify_line.find("\tsound\t0 entries"), std::string::npos) << verify_line;
}

}  // namespace
}  // namespace qob
