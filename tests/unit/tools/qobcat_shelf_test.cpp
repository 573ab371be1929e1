// qobcat shelf as a person runs it: the real program on folder discs made here and the sample disc, its output
// held against each disc's own `qobcat list` search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/selection/catalog_lines.h"

namespace {

namespace fs = std::filesystem;
using qob::testing::CatalogLine;
using qob::testing::Outcome;
using qob::testing::TempFolder;
using qob::testing::Title;
using qob::testing::WriteFile;

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string QuotedWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += " " + Quoted(word);
  return text;
}

// qobcat with the words given; standard error kept apart in err.
struct Ran {
  std::string out;
  std::string err;
  int status;
};

// The page size a SQLite file's header gives (bytes 16 and 17, big-endian; 1 stands for 65536).
std::size_t PageSizeOf(const std::string& bytes) {
  if (bytes.size() < 18) return 0;
  const std::size_t size =
      static_cast<std::size_t>(static_cast<unsigned char>(bytes[16])) << 8 | static_cast<unsigned char>(bytes[17]);
  return size == 1 ? 65536 : size;
}

class QobcatShelf : public ::testing::Test {
 protected:
  void SetUp() override {
    disc_a_ = temp_ / "discs" / "a";
    disc_b_ = temp_ / "discs" / "b";
    WriteFile(disc_a_ / "MENU" / "ficheros.txt",
              CatalogLine({.title = "Editor M\xFAsica", .description = "para m\xFAsica"}) + "\r\n" +
                  CatalogLine({.title = "Juego de naves", .system = "1", .topic = "ENTRETENIMIENTO, JUEGO, ARCADE"}) +
                  "\r\n" + CatalogLine({.title = "Agenda", .version = "*", .description = "citas y m\xDAsica"}));
    WriteFile(disc_b_ / "ficheros.txt", CatalogLine({.title = "musica libre", .system = "5"}) + "\r\n" +
                                            CatalogLine({.title = "Ajedrez", .topic = "AJEDREZ"}));
    shelf_ = (temp_ / "shelf.sqlite").string();
  }

  Ran Qobcat(const std::vector<std::string>& words) {
    const std::string err_file = (temp_ / "stderr").string();
    Outcome outcome = qob::testing::RunCommand(std::string(QOB_BINARY_DIR) + "/qobcat" + QuotedWords(words) + " 2>" +
                                               Quoted(err_file) + " </dev/null");
    return {outcome.out, qob::testing::ReadFile(err_file), outcome.status};
  }
  Ran Shelf(std::vector<std::string> words) {
    words.insert(words.begin(), {"shelf", "--shelf", shelf_});
    return Qobcat(words);
  }

  TempFolder temp_;
  fs::path disc_a_, disc_b_;
  std::string shelf_;
};

TEST_F(QobcatShelf, SearchGivesEachDiscsOwnListInPathOrder) {
  const fs::path sample = fs::path(QOB_SOURCE_DIR) / "sample-disc";
  Ran added = Shelf({"add", disc_b_.string(), sample.string(), (temp_ / "discs").string()});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added: " + disc_b_.string() + "\nadded: " + sample.string() + "\nadded: " +
                           (temp_ / "discs" / "a").string() + "\n3 discs added, 0 read again, 1 unchanged\n");
  EXPECT_EQ(added.err, "");  // no progress when standard error is no terminal

  struct Case {
    std::vector<std::string> shelf_words;  // after "search"
    std::vector<std::string> list_words;   // the same search of one disc, after "list"
  };
  const std::vector<Case> cases = {
      {{"m\xC3\xBAsica"}, {"--text", "m\xC3\xBAsica"}},
      {{"--systems", "win3,win95,win98,dos", "M\xC3\x9aSICA"},
       {"--systems", "win3,win95,win98,dos", "--text", "M\xC3\x9aSICA"}},
      {{"--fold-accents", "musica"}, {"--text", "musica", "--fold-accents"}},
      {{"--fold-accents", "--systems", "none", "donde"}, {"--systems", "none", "--text", "donde", "--fold-accents"}},
      {{"--category", "juego"}, {"--category", "juego"}},
      {{"--category", "--systems", "dos", "ju"}, {"--systems", "dos", "--category", "ju"}},
      {{"ed"}, {"--text", "ed"}},
      {{"  "}, {"--text", "  "}},
      {{"no title holds this"}, {"--text", "no title holds this"}},
  };
  // The shelf lists discs in the byte order of their full paths, wherever the checkout and the
  // temporary folder happen to lie.
  std::vector<fs::path> discs_in_path_order = {fs::canonical(disc_a_), fs::canonical(disc_b_), fs::canonical(sample)};
  std::sort(discs_in_path_order.begin(), discs_in_path_order.end(),
            [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
  std::size_t finding = 0;  // cases whose search finds something: the table is only worth it when most do
  for (const Case& c : cases) {
    SCOPED_TRACE(QuotedWords(c.shelf_words));
    std::string expected;
    for (const fs::path& disc : discs_in_path_order) {
      std::vector<std::string> words = {"--disc", disc.string(), "list"};
      words.insert(words.end(), c.list_words.begin(), c.list_words.end());
      Ran listed = Qobcat(words);
      ASSERT_EQ(listed.status, 0) << listed.err;
      std::istringstream lines(listed.out);
      for (std::string line; std::getline(lines, line);) expected += fs::canonical(disc).string() + "\t" + line + "\n";
    }
    std::vector<std::string> words = {"search"};
    words.insert(words.end(), c.shelf_words.begin(), c.shelf_words.end());
    Ran found = Shelf(words);
    EXPECT_EQ(found.out, expected);
    EXPECT_EQ(found.status, expected.empty() ? 1 : 0) << found.err;
    if (!expected.empty()) ++finding;
  }
  EXPECT_EQ(finding, cases.size() - 1);
}

TEST_F(QobcatShelf, AFolderDescribedByItsFilesGoesOnTheShelfAsTheMenuOpensIt) {
  const fs::path bbs = temp_ / "bbs";
  const std::string script = std::string(QOB_SOURCE_DIR) + "/tests/support/make_description_disc.py";
  ASSERT_EQ(qob::testing::RunCommand("python3 " + Quoted(script) + " " + Quoted(bbs.string())).status, 0);
  Ran added = Shelf({"add", bbs.string()});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added: " + bbs.string() + "\n1 disc added, 0 read again, 0 unchanged\n");

  const std::string count = Qobcat({"--disc", bbs.string(), "count"}).out;
  ASSERT_NE(count, "0\n");
  EXPECT_EQ(Shelf({"list"}).out, fs::canonical(bbs).string() + "\t" + count.substr(0, count.size() - 1) + "\tok\n");
  const std::string all = "dos,os2,win3,win95,win98,winnt,wince,linux";
  for (const std::string text : {"bolsillo", "a"}) {
    SCOPED_TRACE(text);
    std::string expected;
    std::istringstream lines(Qobcat({"--disc", bbs.string(), "list", "--systems", all, "--text", text}).out);
    for (std::string line; std::getline(lines, line);) expected += fs::canonical(bbs).string() + "\t" + line + "\n";
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Shelf({"search", "--systems", all, text}).out, expected);
  }

  // Unchanged, it is not read again; a description rewritten in place is seen, though no folder's time changed.
  EXPECT_EQ(Shelf({"add", bbs.string()}).out, "0 discs added, 0 read again, 1 unchanged\n");
  EXPECT_EQ(Shelf({"search", "--systems", all, "campanero"}).status, 1);
  const fs::path files_bbs = bbs / "WIN31" / "FILES.BBS";
  const auto folder_time = fs::last_write_time(files_bbs.parent_path());
  std::string text = qob::testing::ReadFile(files_bbs);
  const std::size_t at = text.find("despertador");
  ASSERT_NE(at, std::string::npos);
  WriteFile(files_bbs, text.replace(at, 11, "campanero"));
  fs::last_write_time(files_bbs.parent_path(), folder_time);
  EXPECT_EQ(Shelf({"update"}).status, 0);
  Ran found = Shelf({"search", "--systems", all, "campanero"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("Reloj"), std::string::npos) << found.out;
}

TEST_F(QobcatShelf, AddingWhereNoDiscIsSaysSoAndFails) {
  fs::create_directories(temp_ / "empty");
  WriteFile(temp_ / "notes" / "LEEME.TXT", "x");
  for (const char* where : {"empty", "notes"}) {
    SCOPED_TRACE(where);
    Ran added = Shelf({"add", (temp_ / where).string()});
    EXPECT_EQ(added.status, 1);
    EXPECT_EQ(added.out, "");
    EXPECT_EQ(added.err,
              "qobcat: no disc in " + (temp_ / where).string() + ": no image, catalog, description file or archive\n");
  }
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--help"}, {"add", "--help"}, {"help"}}) {
    Ran help = Shelf(words);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: qobcat shelf [--shelf FILE] add|list|search|remove|update|rebuild ...\n", 0), 0u)
        << help.out;
    EXPECT_NE(help.out.find("FILES.BBS"), std::string::npos);
  }
}

TEST_F(QobcatShelf, ListSaysEachDiscsTitlesAndState) {
  ASSERT_EQ(Shelf({"add", disc_a_.string(), disc_b_.string()}).status, 0);
  // Added again, under another spelling: still one disc.
  ASSERT_EQ(Shelf({"add", disc_a_.string() + "/"}).status, 0);
  const std::string a = fs::canonical(disc_a_).string();
  const std::string b = fs::canonical(disc_b_).string();
  EXPECT_EQ(Shelf({"list"}).out, a + "\t3\tok\n" + b + "\t2\tok\n");

  WriteFile(disc_b_ / "ficheros.txt", CatalogLine({.title = "Otro"}));
  fs::rename(disc_a_, temp_ / "away");
  Ran list = Shelf({"list"});
  EXPECT_EQ(list.out, a + "\t3\tmissing\n" + b + "\t2\tchanged\n");
  EXPECT_EQ(list.status, 0);

  Ran update = Shelf({"update"});
  EXPECT_EQ(update.status, 0);
  EXPECT_EQ(update.err, "qobcat: missing: " + a + "\n");
  EXPECT_EQ(Shelf({"list"}).out, a + "\t3\tmissing\n" + b + "\t1\tok\n");

  Ran removed = Shelf({"remove", a, (temp_ / "never").string()});
  EXPECT_EQ(removed.status, 1);
  EXPECT_EQ(removed.err, "qobcat: not on the shelf: " + (temp_ / "never").string() + "\n");
  EXPECT_EQ(Shelf({"list"}).out, b + "\t1\tok\n");
}

TEST_F(QobcatShelf, ADiscThatCannotBeReadIsNamedAndTheRestGoOn) {
  WriteFile(temp_ / "broken.iso", std::string(40000, 'x'));
  Ran added = Shelf({"add", (temp_ / "broken.iso").string(), (temp_ / "gone").string(), disc_b_.string()});
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.err.find("broken.iso"), std::string::npos) << added.err;
  EXPECT_NE(added.err.find((temp_ / "gone").string() + ": No such file or directory"), std::string::npos) << added.err;
  EXPECT_EQ(Shelf({"list"}).out, fs::canonical(disc_b_).string() + "\t2\tok\n");
}

TEST_F(QobcatShelf, OnATerminalAddSaysWhichDiscItReads) {
  // script(1) gives qobcat a terminal; its standard output and error both reach the pipe.
  const std::string add = std::string(QOB_BINARY_DIR) + "/qobcat shelf --shelf " + Quoted(shelf_) + " add " +
                          Quoted(disc_a_.string()) + " " + Quoted(disc_b_.string());
  Outcome shown = qob::testing::RunCommand("script -q -e -c " + Quoted(add) + " /dev/null");
  EXPECT_EQ(shown.status, 0);
  // Each disc's progress is cleared before the line that says it was added.
  EXPECT_NE(shown.out.find("\r\033[K[1/2] " + disc_a_.string() + "\r\033[Kadded: " + disc_a_.string() +
                           "\r\n\r\033[K[2/2] " + disc_b_.string() + "\r\033[Kadded: " + disc_b_.string() + "\r\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(Shelf({"list"}).out,
            fs::canonical(disc_a_).string() + "\t3\tok\n" + fs::canonical(disc_b_).string() + "\t2\tok\n");
}

TEST_F(QobcatShelf, TheDefaultShelfLiesInTheDataFolder) {
  const fs::path data = temp_ / "data";
  Outcome added =
      qob::testing::RunCommand("XDG_DATA_HOME=" + Quoted(data.string()) + " " + std::string(QOB_BINARY_DIR) +
                               "/qobcat shelf add " + Quoted(disc_b_.string()));
  ASSERT_EQ(added.status, 0);
  EXPECT_TRUE(fs::is_regular_file(data / "qobmenu" / "shelf.sqlite"));
  // Reading a shelf that was never made makes none.
  Ran list = Shelf({"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "");
  EXPECT_EQ(Shelf({"search", "musica"}).status, 1);
  EXPECT_FALSE(fs::exists(shelf_));
}

TEST_F(QobcatShelf, ADamagedShelfSaysSoAndRebuildMakesItAnew) {
  ASSERT_EQ(Shelf({"add", disc_a_.string(), disc_b_.string()}).status, 0);
  const std::string before = Shelf({"search", "--fold-accents", "musica"}).out;
  ASSERT_FALSE(before.empty());
  // The list of discs survives in the first pages; everything after them is scribbled over.
  std::string bytes = qob::testing::ReadFile(shelf_);
  const std::size_t page = PageSizeOf(bytes);
  ASSERT_GT(page, 0u);
  ASSERT_GT(bytes.size(), 6 * page);
  for (std::size_t at = 4 * page; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 13);
  WriteFile(shelf_, bytes);
  // The list of discs can be read, and says it is not the whole story.
  Ran list = Shelf({"list"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, fs::canonical(disc_a_).string() + "\t3\tok\n" + fs::canonical(disc_b_).string() + "\t2\tok\n");
  EXPECT_NE(list.err.find("damaged"), std::string::npos) << list.err;
  EXPECT_NE(list.err.find("qobcat shelf rebuild"), std::string::npos) << list.err;
  Ran search = Shelf({"search", "--fold-accents", "musica"});
  EXPECT_EQ(search.status, 2);
  EXPECT_NE(search.err.find("damaged"), std::string::npos) << search.err;
  EXPECT_NE(search.err.find("qobcat shelf rebuild"), std::string::npos) << search.err;

  Ran rebuilt = Shelf({"rebuild"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(Shelf({"search", "--fold-accents", "musica"}).out, before);
  EXPECT_EQ(qob::testing::ReadFile(shelf_ + ".damaged"), bytes);

  // A file whose list cannot be read is left as it is.
  WriteFile(shelf_, std::string(5000, 'z'));
  Ran unreadable = Shelf({"rebuild"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.err.find("cannot read the list of discs"), std::string::npos) << unreadable.err;
  EXPECT_EQ(qob::testing::ReadFile(shelf_), std::string(5000, 'z'));
}

// A shelf in a folder the person cannot write is listed and searched all the same, and a change says in words why
// it cannot be made. (As root, whom no mode stops, the commands run as nobody.)
TEST_F(QobcatShelf, AShelfInAFolderThatCannotBeWrittenIsRead) {
  const fs::path folder = temp_ / "kept";
  shelf_ = (folder / "shelf.sqlite").string();
  ASSERT_EQ(Shelf({"add", disc_a_.string(), disc_b_.string()}).status, 0);
  const Ran list = Shelf({"list"});
  const Ran search = Shelf({"search", "musica"});
  ASSERT_EQ(search.status, 0);
  std::string as_someone;
  if (::geteuid() == 0) {
    if (qob::testing::RunCommand("setpriv --version >/dev/null 2>&1").status != 0) {
      GTEST_SKIP() << "running as root without setpriv: no folder can be made that this process cannot write";
    }
    as_someone = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(temp_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  auto run = [&](const std::string& words) {
    const std::string err_file = (temp_ / "stderr").string();
    fs::remove(err_file);
    Outcome outcome =
        qob::testing::RunCommand(as_someone + std::string(QOB_BINARY_DIR) + "/qobcat shelf --shelf " + Quoted(shelf_) +
                                 " " + words + " 2>>" + Quoted(err_file) + " </dev/null");
    return Ran{outcome.out, qob::testing::ReadFile(err_file), outcome.status};
  };
  const Ran listed = run("list");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, list.out);
  const Ran found = run("search musica");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, search.out);
  const Ran removed = run("remove " + Quoted(disc_a_.string()));
  EXPECT_EQ(removed.status, 1);
  EXPECT_NE(removed.err.find("read-only"), std::string::npos) << removed.err;
  EXPECT_EQ(removed.err.find("not an error"), std::string::npos) << removed.err;
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(Shelf({"list"}).out, list.out);
}

TEST_F(QobcatShelf, TwoProcessesAddingAtOnceBothLand) {
  std::vector<std::string> discs;
  for (int d = 0; d < 6; ++d) {
    std::string catalog;
    for (int i = 0; i < 300; ++i) catalog += CatalogLine({.title = "Disco " + std::to_string(d) + " titulo"}) + "\r\n";
    discs.push_back(WriteFile(temp_ / "many" / std::to_string(d) / "ficheros.txt", catalog).parent_path().string());
  }
  const std::string qobcat = std::string(QOB_BINARY_DIR) + "/qobcat shelf --shelf " + Quoted(shelf_) + " add";
  Outcome both =
      qob::testing::RunCommand("(" + qobcat + QuotedWords({discs[0], discs[2], discs[4]}) + "; echo first $?) & (" +
                               qobcat + QuotedWords({discs[1], discs[3], discs[5]}) + "; echo second $?) & wait");
  EXPECT_NE(both.out.find("first 0"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("second 0"), std::string::npos) << both.out;
  std::string expected;
  for (const std::string& disc : discs) expected += disc + "\t300\tok\n";
  EXPECT_EQ(Shelf({"list"}).out, expected);
}

}  // namespace
