// qobcat on a disc without ficheros.txt: the titles its FILES.BBS, DESCRIPT.ION and archives describe, read from the
// folder and from images of it, listed, shown, installed and checked as a catalog's titles are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/disc_images.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

constexpr const char* kAllSystems = "dos,os2,win3,win95,win98,winnt,wince,linux";

// The text of a string field of one dump line, its JSON escapes of backslash and quote undone.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  std::size_t at = line.find(key);
  if (at == std::string::npos) return "<no " + name + ">";
  std::string value;
  for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    value.push_back(line[at]);
  }
  return value;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One disc made by the script, its images, and a cache folder for each qobcat run.
class DescribedDisc : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new TempFolder();
    const std::string script = std::string(QOB_SOURCE_DIR) + "/tests/support/make_description_disc.py";
    ASSERT_EQ(RunCommand("python3 '" + script + "' '" + (*scratch_ / "disc").string() + "'").status, 0);
    // A file beside the disc that its FILES.BBS names by climbing out of it.
    WriteHostFile(*scratch_ / "x", "outside");
    ASSERT_TRUE(MakeImage(*scratch_ / "disc", *scratch_ / "joliet.iso", "--names joliet"));
    ASSERT_TRUE(MakeImage(*scratch_ / "disc", *scratch_ / "rockridge.iso", "--names rockridge"));
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  std::filesystem::path Location() const { return *scratch_ / GetParam(); }

  // Each form of the disc keeps its built catalog in a cache of its own, never in the home folder's.
  Outcome Qobcat(const std::string& arguments) const {
    return QobcatCached(*scratch_ / (std::string("cache-") + GetParam()), arguments);
  }
  // With the cache in the test's own folder: XDG_CACHE_HOME set for this one run.
  Outcome QobcatCached(const std::filesystem::path& cache, const std::string& arguments) const {
    return RunCommand("XDG_CACHE_HOME='" + cache.string() + "' " + std::string(QOB_BINARY_DIR) + "/qobcat --disc '" +
                      Location().string() + "' " + arguments + " 2>&1");
  }

  // The index of the title with this file name in the dump, or -1.
  int IndexOf(const std::string& file_name) const {
    const std::vector<std::string> dump = Lines(Qobcat("dump").out);
    for (std::size_t i = 0; i < dump.size(); ++i) {
      if (Field(dump[i], "FileName") == file_name) return static_cast<int>(i);
    }
    return -1;
  }

  static TempFolder* scratch_;
};

TempFolder* DescribedDisc::scratch_ = nullptr;

TEST_P(DescribedDisc, DumpHoldsTheDescribedFilesAndUndescribedArchivesInListOrder) {
  struct Record {
    const char* file_name;
    const char* title;
    const char* system_code;
    const char* folder;
    const char* description;
    bool unzipped_known;
  };
  const std::vector<Record> expected = {
      {"AGENDA.ZIP", "Agenda de bolsillo para Windows 3.1", "3", "\\WIN31",
       "Agenda de bolsillo para Windows 3.1 con alarmas y calendario", true},
      {"AJEDREZ.ZIP", "Ajedrez de bolsillo", "1", "\\DOS\\JUEGOS", "Ajedrez de bolsillo Juega contra el ordenador.",
       true},
      {"CASI.ZIP", "CASI.ZIP", "0", "", "", true},
      {"DESCRITO.ZIP", "Descrito en FILES.BBS", "8", "\\LINUX", "Descrito en FILES.BBS", true},
      {"Dibujo Facil.zip", "Dibujo fácil para niños", "4", "\\WIN95", "Dibujo fácil para niños", true},
      {"LEEME.TXT", "Lea esto antes de instalar", "1", "\\DOS\\JUEGOS", "Lea esto antes de instalar", false},
      {"NADA.ARJ", "NADA.ARJ", "0", "\\OTROS", "", false},
      {"notas.txt", "Notas de la versión", "4", "\\WIN95", "Notas de la versión", false},
      {"BUENO.ZIP", "palabra palabra palabra palabra palabra palabra palabra", "0", "\\MALO", nullptr, true},
      {"RELOJ.ZIP", "Reloj despertador", "3", "\\WIN31", "Reloj despertador con sonidos", true},
      {"SUELTO.ZIP", "SUELTO.ZIP", "0", "", "", true},
      {"TETRIS.ZIP", "Tetris Español: el clásico de las piezas que", "1", "\\DOS\\JUEGOS",
       "Tetris Español: el clásico de las piezas que caen, con música y tabla de récords.", true},
      {"DIZONLY.ZIP", "Visor de imágenes para X11", "8", "\\LINUX", "Visor de imágenes para X11 Muestra GIF y PCX",
       true},
  };
  const Outcome dump = Qobcat("dump");
  ASSERT_EQ(dump.status, 0) << dump.out;
  const std::vector<std::string> lines = Lines(dump.out);
  ASSERT_EQ(lines.size(), expected.size()) << dump.out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Record& r = expected[i];
    SCOPED_TRACE(r.file_name);
    const std::string& line = lines[i];
    EXPECT_EQ(Field(line, "FileName"), r.file_name);
    EXPECT_EQ(Field(line, "Title"), r.title);
    EXPECT_EQ(Field(line, "Version"), "*");
    EXPECT_EQ(Field(line, "Subtitle"), "*");
    EXPECT_EQ(Field(line, "SystemCode"), r.system_code);
    EXPECT_EQ(Field(line, "Folder"), r.folder);
    EXPECT_EQ(Field(line, "Topic"), std::string(r.folder).empty() ? "" : std::string(r.folder).substr(1));
    if (r.description != nullptr) {
      EXPECT_EQ(Field(line, "Description"), r.description);
    }
    EXPECT_EQ(Field(line, "UnzippedKb") != "n/d", r.unzipped_known);
    EXPECT_EQ(Field(line, "ZippedKb"), " 0");  // every file is under a kilobyte
  }
  // Banners, files a description names that the folder lacks, and names that climb out never become titles.
  for (const char* absent : {"FANTASMA", "Salir del disco", "Hermano", "passwd", "NO DEBE VERSE"}) {
    EXPECT_EQ(dump.out.find(absent), std::string::npos) << absent;
  }
}

TEST_P(DescribedDisc, TitlesAreListedShownInstalledAndCheckedLikeACatalogsTitles) {
  const int tetris = IndexOf("TETRIS.ZIP");
  const int diz_only = IndexOf("DIZONLY.ZIP");
  const int long_name = IndexOf("Dibujo Facil.zip");
  ASSERT_GE(tetris, 0);
  ASSERT_GE(diz_only, 0);
  ASSERT_GE(long_name, 0);
  struct Step {
    std::string arguments;
    std::vector<std::string> shown;  // each appears in the output
  };
  const std::vector<Step> steps = {
      {"list --systems " + std::string(kAllSystems) + " --text Visor",
       {std::to_string(diz_only) + "\tVisor de imágenes para X11"}},
      {"list --systems " + std::string(kAllSystems) + " --category 'DOS\\JUEGOS'",
       {"\tAjedrez de bolsillo", "\tLea esto antes de instalar", "\tTetris Español"}},
      {"details " + std::to_string(diz_only),
       {"\"lblArchivo\":\"DIZONLY.ZIP\"", "\"lblCarpeta\":\"\\\\LINUX\"", "\"lblSystem\":\"Linux\"",
        "Muestra GIF y PCX"}},
      {"ls " + std::to_string(tetris), {"deflated\tTETRIS.EXE", "deflated\tLEEME.TXT"}},
      {"show " + std::to_string(diz_only), {"Visor de imágenes para X11\nMuestra GIF y PCX"}},
      {"ls " + std::to_string(long_name), {"deflated\tDIBUJO.EXE"}},
      {"verify",
       {"..\\DOS\\JUEGOS\\TETRIS.ZIP\tsound", "..\\WIN95\\Dibujo Facil.zip\tsound", "..\\SUELTO.ZIP\tsound",
        "..\\LINUX\\DIZONLY.ZIP\tsound"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.arguments);
    const Outcome outcome = Qobcat(step.arguments);
    for (const std::string& shown : step.shown) EXPECT_NE(outcome.out.find(shown), std::string::npos) << outcome.out;
  }

  TempFolder destination;
  for (const auto& [index, file] :
       std::vector<std::pair<int, const char*>>{{tetris, "TETRIS.EXE"}, {long_name, "DIBUJO.EXE"}}) {
    SCOPED_TRACE(file);
    const Outcome install =
        Qobcat("install " + std::to_string(index) + " --dest '" + (destination / std::to_string(index)).string() + "'");
    EXPECT_EQ(install.status, 0) << install.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(destination / std::to_string(index) / file)) << install.out;
  }
}

TEST_P(DescribedDisc, ASecondOpeningReadsTheCacheAndAChangedDiscIsBuiltAgain) {
  TempFolder cache;
  const Outcome first = QobcatCached(cache.path(), "dump");
  ASSERT_EQ(first.status, 0) << first.out;
  std::vector<std::filesystem::path> kept;
  for (const auto& item : std::filesystem::recursive_directory_iterator(cache.path())) {
    if (item.is_regular_file()) kept.push_back(item.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  // The kept text is the catalog itself: a title changed in it shows on the next opening, so that opening read it.
  std::string text = ReadHostFile(kept[0]);
  const std::size_t title = text.find("\"Reloj despertador\"");
  ASSERT_NE(title, std::string::npos);
  text.replace(title, 19, "\"Reloj de la cache\"");
  WriteHostFile(kept[0], text);
  EXPECT_NE(QobcatCached(cache.path(), "dump").out.find("Reloj de la cache"), std::string::npos);

  // A cache that is no catalog of this program is passed over, and so is one that cannot be written.
  WriteHostFile(kept[0], std::string("\0\1garbage", 9));
  EXPECT_EQ(QobcatCached(cache.path(), "dump").out, first.out);
  // Nor does a FIFO in its place hold the opening (a bounded run stands for a hang): it is never opened, and the
  // catalog built again takes its name.
  std::filesystem::remove(kept[0]);
  ASSERT_EQ(::mkfifo(kept[0].c_str(), 0600), 0);
  const Outcome past_fifo =
      RunCommand("XDG_CACHE_HOME='" + cache.path().string() + "' timeout 120 " + std::string(QOB_BINARY_DIR) +
                 "/qobcat --disc '" + Location().string() + "' dump 2>&1");
  EXPECT_EQ(past_fifo.status, 0);
  EXPECT_EQ(past_fifo.out, first.out);
  EXPECT_TRUE(std::filesystem::is_regular_file(kept[0]));
  std::filesystem::remove_all(cache.path() / "qobmenu");
  WriteHostFile(cache.path() / "qobmenu", "a file where the cache folder goes");
  EXPECT_EQ(QobcatCached(cache.path(), "dump").out, first.out);
  std::filesystem::remove(cache.path() / "qobmenu");

  // The disc changes: the catalog is built again. On a folder disc: an archive put in place anew, as copying tools
  // do (written beside, renamed over), and a description file rewritten in place; an image: made again.
  const auto kept_text_changed = [&] {
    EXPECT_EQ(QobcatCached(cache.path(), "dump").out, first.out);
    text = ReadHostFile(kept[0]);
    text.replace(text.find("\"Reloj despertador\""), 19, "\"Reloj de la cache\"");
    WriteHostFile(kept[0], text);
  };
  const auto later = [](const std::filesystem::path& path) {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  };
  kept_text_changed();
  if (std::string(GetParam()) == "disc") {
    const std::filesystem::path archive = Location() / "WIN31/RELOJ.ZIP";
    std::filesystem::copy_file(archive, Location() / "WIN31/RELOJ.ZIP.new");
    std::filesystem::rename(Location() / "WIN31/RELOJ.ZIP.new", archive);
    later(Location() / "WIN31");
    EXPECT_EQ(QobcatCached(cache.path(), "dump").out, first.out);
    kept_text_changed();
    for (const auto& item : std::filesystem::recursive_directory_iterator(Location())) {
      if (item.path().filename() == "FILES.BBS") later(item.path());
    }
  } else {
    later(Location());
  }
  EXPECT_EQ(QobcatCached(cache.path(), "dump").out, first.out);
}

// A disc deeper than the walk goes gives the titles it reached and, under -v, says what it left out, on every
// opening: a catalog cut short is not kept as if it were whole.
TEST(DescribedDiscBounds, AWalkCutShortSaysSoUnderVerbose) {
  TempFolder scratch;
  const std::filesystem::path disc = scratch / "disc";
  WriteHostFile(disc / "ARRIBA.ZIP", "not read");
  std::filesystem::path deep = disc;
  for (int level = 1; level <= 34; ++level) deep /= "N" + std::to_string(level);
  WriteHostFile(deep / "HONDO.ZIP", "not read");
  WriteHostFile(disc / "N1" / "N2" / "MEDIO.ZIP", "not read");
  const std::string qobcat = "XDG_CACHE_HOME='" + (scratch / "cache").string() + "' " + std::string(QOB_BINARY_DIR) +
                             "/qobcat --disc '" + disc.string() + "' ";
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    const Outcome quiet = RunCommand(qobcat + "count 2>&1");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "2\n");
    const Outcome told = RunCommand(qobcat + "-v count 2>&1");
    EXPECT_EQ(told.status, 0);
    EXPECT_NE(told.out.find("qobcat: 1 folder more than 32 levels below the disc's root was not read"),
              std::string::npos)
        << told.out;
  }
}

// A host file whose name holds a backslash is one file, which no disc path can name: it is no title, rather than
// one that names another file ("a\b.zip" read as b.zip of folder a, or of the root).
TEST(DescribedDiscBounds, AHostNameHoldingABackslashIsNoTitle) {
  TempFolder scratch;
  const std::filesystem::path disc = scratch / "disc";
  WriteHostFile(disc / "UNO.ZIP", "not read");
  WriteHostFile(disc / "a\\b.zip", "not read");
  WriteHostFile(disc / "DOS" / "FILES.BBS", "c\\d.zip     Un juego\r\nJUEGO.ZIP   Otro juego\r\n");
  WriteHostFile(disc / "DOS" / "c\\d.zip", "not read");
  WriteHostFile(disc / "DOS" / "JUEGO.ZIP", "not read");
  const Outcome dump = RunCommand("XDG_CACHE_HOME='" + (scratch / "cache").string() + "' " +
                                  std::string(QOB_BINARY_DIR) + "/qobcat --disc '" + disc.string() + "' dump 2>&1");
  ASSERT_EQ(dump.status, 0) << dump.out;
  std::vector<std::string> names;
  for (const std::string& line : Lines(dump.out))
    names.push_back(Field(line, "Folder") + " " + Field(line, "FileName"));
  EXPECT_EQ(names, (std::vector<std::string>{"\\DOS JUEGO.ZIP", " UNO.ZIP"})) << dump.out;
}

INSTANTIATE_TEST_SUITE_P(FolderAndImages, DescribedDisc, ::testing::Values("disc", "joliet.iso", "rockridge.iso"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace qob::testing
