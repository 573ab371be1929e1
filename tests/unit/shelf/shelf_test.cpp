#include "shelf/shelf.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/disc_catalog.h"
#include "disc/disc.h"
#include "selection/search.h"
#include "selection/system_filter.h"
#include "selection/title_list.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/selection/catalog_lines.h"

namespace qob {
namespace {

namespace fs = std::filesystem;
using testing::CatalogLine;
using testing::TempFolder;
using testing::Title;
using testing::WriteFile;

// A folder disc whose catalog holds one line per title.
fs::path MakeDisc(const fs::path& folder, const std::vector<Title>& titles) {
  std::string catalog;
  for (const Title& t : titles) catalog += CatalogLine(t) + "\r\n";
  WriteFile(folder / "MENU" / "ficheros.txt", catalog);
  return folder;
}

// What the menu's own search of each disc finds, discs in path order, records in list order.
std::vector<ShelfHit> MenuSearch(std::vector<fs::path> discs, const ShelfQuery& query) {
  std::vector<std::string> paths;
  for (const fs::path& disc : discs) paths.push_back(ShelfPathOf(disc));
  std::sort(paths.begin(), paths.end());
  std::vector<ShelfHit> hits;
  for (const std::string& path : paths) {
    Result<std::unique_ptr<Disc>> disc = OpenDisc(path);
    EXPECT_TRUE(disc.ok()) << path;
    if (!disc) continue;
    TitleStore store;
    EXPECT_FALSE(LoadCatalogFromDisc(store, **disc).has_value()) << path;
    std::vector<std::int64_t> found;
    switch (query.kind) {
      case ShelfSearchKind::kText:
        found = SearchByText(store, query.filter_codes, query.text);
        break;
      case ShelfSearchKind::kFoldingAccents:
        found = SearchByTextFoldingAccents(store, query.filter_codes, query.text);
        break;
      case ShelfSearchKind::kCategory:
        found = SearchByCategory(store, query.filter_codes, query.text);
        break;
    }
    SortByEntryText(store, found);
    for (std::int64_t index : found) {
      hits.push_back({path, index, TitleEntryText(store, index), std::string(store.Text(index, TextField::Title)),
                      std::string(store.Text(index, TextField::SystemCode))});
    }
  }
  return hits;
}

std::string Describe(const std::vector<ShelfHit>& hits) {
  std::string text;
  for (const ShelfHit& hit : hits) {
    text += hit.disc + " " + std::to_string(hit.index) + " " + hit.entry_text + " [" + hit.title + "] [" + hit.system +
            "]\n";
  }
  return text;
}

// The page size a SQLite file's header gives (bytes 16 and 17, big-endian; 1 stands for 65536).
std::size_t PageSizeOf(const std::string& bytes) {
  if (bytes.size() < 18) return 0;
  const std::size_t size =
      static_cast<std::size_t>(static_cast<unsigned char>(bytes[16])) << 8 | static_cast<unsigned char>(bytes[17]);
  return size == 1 ? 65536 : size;
}

std::unique_ptr<Shelf> OpenShelf(const fs::path& file) {
  Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(file);
  EXPECT_TRUE(shelf.ok()) << (shelf ? "" : shelf.error().Message());
  return shelf ? std::move(*shelf) : nullptr;
}

class ShelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows-1252: \xE1 a-acute, \xC1 A-acute, \xF1 n-tilde, \xD1 N-tilde, \xFC u-diaeresis, \xFF y-diaeresis,
    // \x9F Y-diaeresis, \xE9 e-acute.
    disc_a_ = MakeDisc(temp_ / "discA", {
                                            {.title = "M\xFAsica total", .system = "4", .topic = "MULTIMEDIA, MPC"},
                                            {.title = "MUSICA VIEJA", .version = "*", .system = "5"},
                                            {.title = "Ab", .subtitle = "musical", .system = "1"},
                                            {.title = "abaco", .description = "Ca\xF1\xF3n de \"comillas\""},
                                            {.title = "Zeta", .system = "45", .description = "Tiene m\xDAsica y AB"},
                                            {.title = "Juego", .topic = "ENTRETENIMIENTO, JUEGO, ARCADE"},
                                            {.title = "Sin", .subtitle = "cam", .description = "ion"},
                                        });
    disc_b_ = MakeDisc(temp_ / "discB", {
                                            {.title = "\xD1"
                                                      "and\xFA",
                                             .system = "5",
                                             .description = "\xFF\x9F\xFF"},
                                            {.title = "nandu", .system = "4"},
                                            {.title = "alpha", .version = "2.0", .description = "m\xFAsica"},
                                            {.title = "Alpha", .version = "1.0", .topic = "JUEGO"},
                                            {.title = "*", .subtitle = "*", .system = "4", .description = "*"},
                                        });
    // A disc whose catalog sits in its root, and its title text is what disc A's folder is called.
    disc_c_ = temp_ / "discC";
    std::string catalog = CatalogLine({.title = "discA", .description = "a \xE9t\xE9"}) + "\n" +
                          CatalogLine({.title = "Ultima", .topic = "IM\xC1GENES, IMAGEN"});
    WriteFile(disc_c_ / "ficheros.txt", catalog);
  }

  TempFolder temp_;
  fs::path disc_a_, disc_b_, disc_c_;
};

TEST_F(ShelfTest, EverySearchFindsWhatEachDiscsOwnSearchFinds) {
  auto shelf = OpenShelf(temp_ / "data" / "shelf.sqlite");
  ASSERT_NE(shelf, nullptr);
  for (const fs::path& disc : {disc_b_, disc_a_, disc_c_}) {
    Result<AddOutcome> added = shelf->AddDisc(disc);
    ASSERT_TRUE(added.ok()) << added.error().Message();
    EXPECT_EQ(*added, AddOutcome::kAdded);
  }
  const std::string both = BuildFilterCodes(DefaultSystemFlags());
  const std::string all = BuildFilterCodes(AllSystemFlags());
  struct Case {
    ShelfSearchKind kind;
    std::string filter;
    std::string text;
    bool finds;  // the case is only worth its place when the menu's search finds something
  };
  const std::vector<Case> cases = {
      {ShelfSearchKind::kText, all, "m\xFAsica", true},            // accents kept: not MUSICA
      {ShelfSearchKind::kText, all, "MUSICA", true},               // letter case ignored
      {ShelfSearchKind::kText, both, "musica", true},              // the system filter applies
      {ShelfSearchKind::kText, "", "musica", false},               // no system: nothing
      {ShelfSearchKind::kText, all, "  m\xDAs  ", true},           // blanks trimmed, capital accented letter
      {ShelfSearchKind::kText, all, "ab", true},                   // two letters: no trigram
      {ShelfSearchKind::kText, all, "a", true},                    // one letter
      {ShelfSearchKind::kText, all, "*", true},                    // everything of the selected systems
      {ShelfSearchKind::kText, both, " * ", true},                 // the character itself
      {ShelfSearchKind::kText, all, "\"comillas\"", true},         // quotes reach the index as text
      {ShelfSearchKind::kText, all, "camion", false},              // never across two fields
      {ShelfSearchKind::kText, all, "\xF1\xF3n", true},            // upper half bytes only
      {ShelfSearchKind::kText, all, "\xFF\xFF\xFF", true},         // y-diaeresis and its capital above 0x7F
      {ShelfSearchKind::kText, all, "\xFF\x9F\xFF", true},         // held as is
      {ShelfSearchKind::kText, all, "disca", true},                // a title, never the disc's path
      {ShelfSearchKind::kFoldingAccents, all, "musica", true},     // accents forgiven
      {ShelfSearchKind::kFoldingAccents, all, "NANDU", true},      // n-tilde is n
      {ShelfSearchKind::kFoldingAccents, all, "\xE9t\xE9", true},  // accented text finds accented text
      {ShelfSearchKind::kFoldingAccents, all, "ete", true},        // plain text finds accented text
      {ShelfSearchKind::kFoldingAccents, both, "*", true},         // everything
      {ShelfSearchKind::kFoldingAccents, all, "mu", true},         // two letters
      {ShelfSearchKind::kCategory, all, "JUEGO", true},            // the topic only
      {ShelfSearchKind::kCategory, all, "juego, arc", true},       // letter case ignored
      {ShelfSearchKind::kCategory, all, "im\xE1genes", true},      // accented capital and small
      {ShelfSearchKind::kCategory, all, "IMAGENES", false},        // accents kept
      {ShelfSearchKind::kCategory, all, "*", false},               // the character: no topic holds it
      {ShelfSearchKind::kCategory, all, " ", true},                // trimmed to nothing: every record
      {ShelfSearchKind::kCategory, all, "MU", true},               // two letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " filter '" + c.filter + "' text '" + c.text +
                 "'");
    const ShelfQuery query{c.kind, c.filter, c.text};
    const std::vector<ShelfHit> expected = MenuSearch({disc_a_, disc_b_, disc_c_}, query);
    EXPECT_EQ(!expected.empty(), c.finds);
    Result<std::vector<ShelfHit>> found = shelf->Search(query);
    ASSERT_TRUE(found.ok()) << found.error().Message();
    EXPECT_EQ(Describe(*found), Describe(expected));
  }
}

// Random titles over a few letters that fold together in different ways, and random texts over the same letters:
// the index may only narrow what the exact check sees, never lose a record.
TEST_F(ShelfTest, RandomTextsFindWhatEachDiscsOwnSearchFinds) {
  const std::string letters = "aA\xE1\xC1nN\xF1\xD1 \"u\xFC\xDC\x9F\xFF*";
  std::mt19937 random(26);
  auto text = [&](std::size_t longest) {
    std::string t;
    const std::size_t length = 1 + random() % longest;
    for (std::size_t i = 0; i < length; ++i) t += letters[random() % letters.size()];
    return t;
  };
  std::vector<fs::path> discs;
  for (int d = 0; d < 3; ++d) {
    std::vector<Title> titles;
    for (int i = 0; i < 40; ++i) {
      titles.push_back({.title = text(8),
                        .subtitle = text(6),
                        .system = i % 3 == 0 ? "4" : "5",
                        .description = text(12),
                        .topic = text(8)});
    }
    discs.push_back(MakeDisc(temp_ / ("random" + std::to_string(d)), titles));
  }
  auto shelf = OpenShelf(temp_ / "shelf.sqlite");
  ASSERT_NE(shelf, nullptr);
  for (const fs::path& disc : discs) ASSERT_TRUE(shelf->AddDisc(disc).ok());
  std::size_t found_something = 0;
  for (int round = 0; round < 300; ++round) {
    const ShelfQuery query{static_cast<ShelfSearchKind>(round % 3), round % 2 == 0 ? "45" : "4", text(4)};
    SCOPED_TRACE("kind " + std::to_string(round % 3) + " text '" + query.text + "'");
    const std::vector<ShelfHit> expected = MenuSearch(discs, query);
    if (!expected.empty()) ++found_something;
    Result<std::vector<ShelfHit>> found = shelf->Search(query);
    ASSERT_TRUE(found.ok()) << found.error().Message();
    ASSERT_EQ(Describe(*found), Describe(expected));
  }
  EXPECT_GT(found_something, 100u);
}

std::vector<std::pair<std::string, DiscState>> States(Shelf& shelf) {
  std::vector<std::pair<std::string, DiscState>> states;
  Result<std::vector<ShelfDisc>> discs = shelf.Discs();
  EXPECT_TRUE(discs.ok());
  if (discs) {
    for (const ShelfDisc& disc : *discs) states.emplace_back(disc.path, disc.state);
  }
  return states;
}

TEST_F(ShelfTest, ADiscAddedTwiceIsOneDiscWhateverTheSpelling) {
  auto shelf = OpenShelf(temp_ / "shelf.sqlite");
  ASSERT_NE(shelf, nullptr);
  ASSERT_EQ(*shelf->AddDisc(disc_a_), AddOutcome::kAdded);
  fs::current_path(temp_.path());
  for (const fs::path& again : {disc_a_, fs::path("discA/"), fs::path("./discB/../discA")}) {
    SCOPED_TRACE(again.string());
    Result<AddOutcome> added = shelf->AddDisc(again);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(*added, AddOutcome::kUnchanged);
  }
  Result<std::vector<ShelfDisc>> discs = shelf->Discs();
  ASSERT_TRUE(discs.ok());
  ASSERT_EQ(discs->size(), 1u);
  EXPECT_EQ((*discs)[0].titles, 7);
  const ShelfQuery query{ShelfSearchKind::kText, "45", "*"};
  EXPECT_EQ(Describe(*shelf->Search(query)), Describe(MenuSearch({disc_a_}, query)));
}

TEST_F(ShelfTest, AChangedDiscIsReadAgainAndAMissingOneKeepsItsTitles) {
  auto shelf = OpenShelf(temp_ / "shelf.sqlite");
  ASSERT_NE(shelf, nullptr);
  ASSERT_TRUE(shelf->AddDisc(disc_a_).ok());
  ASSERT_TRUE(shelf->AddDisc(disc_b_).ok());
  const ShelfQuery old_text{ShelfSearchKind::kText, "45", "alpha"};
  const ShelfQuery new_text{ShelfSearchKind::kText, "45", "Nuevo titulo"};
  const std::vector<ShelfHit> before = MenuSearch({disc_a_, disc_b_}, old_text);

  MakeDisc(disc_a_, {{.title = "Nuevo titulo de prueba"}});
  fs::rename(disc_b_, temp_ / "away");
  EXPECT_EQ(States(*shelf),
            (std::vector<std::pair<std::string, DiscState>>{{ShelfPathOf(disc_a_), DiscState::kChanged},
                                                            {ShelfPathOf(disc_b_), DiscState::kMissing}}));

  Result<UpdateReport> report = shelf->Update();
  ASSERT_TRUE(report.ok()) << report.error().Message();
  EXPECT_EQ(report->reread, std::vector<std::string>{ShelfPathOf(disc_a_)});
  EXPECT_EQ(report->missing, std::vector<std::string>{ShelfPathOf(disc_b_)});
  EXPECT_TRUE(report->failed.empty());
  EXPECT_EQ(States(*shelf), (std::vector<std::pair<std::string, DiscState>>{
                                {ShelfPathOf(disc_a_), DiscState::kOk}, {ShelfPathOf(disc_b_), DiscState::kMissing}}));

  // The changed disc answers with its new titles only; the missing one with what it held.
  std::vector<ShelfHit> missing_hits;
  for (const ShelfHit& hit : before) {
    if (hit.disc == ShelfPathOf(disc_b_)) missing_hits.push_back(hit);
  }
  ASSERT_FALSE(missing_hits.empty());
  EXPECT_EQ(Describe(*shelf->Search(old_text)), Describe(missing_hits));
  EXPECT_EQ(Describe(*shelf->Search(new_text)), Describe(MenuSearch({disc_a_}, new_text)));

  // Back in its place, it is read again and is no longer missing.
  fs::rename(temp_ / "away", disc_b_);
  ASSERT_TRUE(shelf->Update().ok());
  EXPECT_EQ(States(*shelf), (std::vector<std::pair<std::string, DiscState>>{{ShelfPathOf(disc_a_), DiscState::kOk},
                                                                            {ShelfPathOf(disc_b_), DiscState::kOk}}));

  // Removed, it is gone with its titles.
  EXPECT_TRUE(*shelf->RemoveDisc(disc_b_));
  EXPECT_FALSE(*shelf->RemoveDisc(disc_b_));
  EXPECT_EQ(Describe(*shelf->Search(old_text)), "");

  // With both gone, after disc A was read twice, the index holds no trigram: every title's were taken out again.
  EXPECT_TRUE(*shelf->RemoveDisc(disc_a_));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((temp_ / "shelf.sqlite").c_str(), &db), SQLITE_OK);
  for (const char* index : {"folded_text", "topic_text"}) {
    SCOPED_TRACE(index);
    const std::string vocabulary =
        std::string("CREATE VIRTUAL TABLE temp.words_") + index + " USING fts5vocab(main, " + index + ", row)";
    ASSERT_EQ(sqlite3_exec(db, vocabulary.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* count = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM temp.words_") + index + " WHERE doc > 0";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 0);
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
}

TEST_F(ShelfTest, ADiscThatCannotBeReadIsAnErrorNamingIt) {
  auto shelf = OpenShelf(temp_ / "shelf.sqlite");
  ASSERT_NE(shelf, nullptr);
  WriteFile(temp_ / "empty" / "readme.txt", "no catalog");
  for (const fs::path& bad : {temp_ / "nothing-here", temp_ / "empty"}) {
    Result<AddOutcome> added = shelf->AddDisc(bad);
    ASSERT_FALSE(added.ok());
    EXPECT_NE(added.error().Message().find(bad.string()), std::string::npos) << added.error().Message();
  }
  EXPECT_TRUE(shelf->Discs()->empty());
}

TEST_F(ShelfTest, TwoWritersAtOnceBothLand) {
  std::vector<fs::path> discs;
  for (int d = 0; d < 8; ++d) {
    std::vector<Title> titles;
    for (int i = 0; i < 200; ++i) titles.push_back({.title = "Titulo " + std::to_string(d) + "-" + std::to_string(i)});
    discs.push_back(MakeDisc(temp_ / ("many" + std::to_string(d)), titles));
  }
  const fs::path file = temp_ / "shelf.sqlite";
  std::vector<std::string> errors[2];
  auto writer = [&](int which) {
    Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(file);
    if (!shelf) return errors[which].push_back(shelf.error().Message());
    for (std::size_t d = static_cast<std::size_t>(which); d < discs.size(); d += 2) {
      Result<AddOutcome> added = (*shelf)->AddDisc(discs[d]);
      if (!added) errors[which].push_back(added.error().Message());
    }
  };
  std::thread first(writer, 0);
  std::thread second(writer, 1);
  first.join();
  second.join();
  EXPECT_TRUE(errors[0].empty() && errors[1].empty())
      << (errors[0].empty() ? "" : errors[0][0]) << (errors[1].empty() ? "" : errors[1][0]);
  auto shelf = OpenShelf(file);
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(shelf->Discs()->size(), discs.size());
  const ShelfQuery query{ShelfSearchKind::kText, "45", "-19"};
  EXPECT_EQ(Describe(*shelf->Search(query)), Describe(MenuSearch(discs, query)));
  EXPECT_EQ(shelf->Search(query)->size(), discs.size() * 11);  // -19 and -190 ... -199 on every disc
}

TEST_F(ShelfTest, AFileThatIsNoShelfIsRefusedWithAClearMessage) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"garbage", std::string(8192, '\x5A'), "damaged"},
      {"cut header", std::string("SQLite format 3\0", 16) + std::string(50, '\x01'), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = WriteFile(temp_ / (c.name + ".sqlite"), c.bytes);
    Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(file);
    ASSERT_FALSE(shelf.ok());
    EXPECT_NE(shelf.error().Message().find(c.says), std::string::npos) << shelf.error().Message();
    EXPECT_NE(shelf.error().Message().find("qobcat shelf rebuild"), std::string::npos) << shelf.error().Message();
    // Its list cannot be read either: rebuild says so and leaves the file as it was.
    Result<UpdateReport> rebuilt = RebuildShelf(file);
    ASSERT_FALSE(rebuilt.ok());
    EXPECT_NE(rebuilt.error().Message().find("cannot read the list of discs"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(file), c.bytes);
  }
}

TEST_F(ShelfTest, ADamagedShelfIsMadeAnewFromTheDiscsItLists) {
  const fs::path file = temp_ / "shelf.sqlite";
  {
    auto shelf = OpenShelf(file);
    ASSERT_NE(shelf, nullptr);
    ASSERT_TRUE(shelf->AddDisc(disc_a_).ok());
    ASSERT_TRUE(shelf->AddDisc(disc_b_).ok());
    ASSERT_TRUE(shelf->AddDisc(disc_c_).ok());
  }
  fs::rename(disc_c_, temp_ / "away");
  // The list of discs lies in the first pages; the titles and their index after them. Scribbled over, the titles
  // are lost while the list can still be read.
  const std::string bytes = testing::ReadFile(file);
  const std::size_t page = PageSizeOf(bytes);
  ASSERT_GT(page, 0u);
  ASSERT_GT(bytes.size(), 6 * page);
  std::string damaged = bytes;
  for (std::size_t at = 4 * page; at < damaged.size(); ++at) damaged[at] = static_cast<char>(at * 7);
  WriteFile(file, damaged);

  const ShelfQuery query{ShelfSearchKind::kText, "45", "musica"};
  {
    auto shelf = OpenShelf(file);
    ASSERT_NE(shelf, nullptr);
    Result<std::vector<ShelfHit>> found = shelf->Search(query);
    ASSERT_FALSE(found.ok());
    EXPECT_NE(found.error().Message().find("damaged"), std::string::npos) << found.error().Message();
  }
  Result<UpdateReport> rebuilt = RebuildShelf(file);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().Message();
  EXPECT_EQ(rebuilt->reread, (std::vector<std::string>{ShelfPathOf(disc_a_), ShelfPathOf(disc_b_)}));
  EXPECT_EQ(rebuilt->missing, std::vector<std::string>{ShelfPathOf(disc_c_)});
  EXPECT_EQ(testing::ReadFile(file.string() + ".damaged"), damaged);

  auto shelf = OpenShelf(file);
  ASSERT_NE(shelf, nullptr);
  EXPECT_EQ(States(*shelf),
            (std::vector<std::pair<std::string, DiscState>>{{ShelfPathOf(disc_a_), DiscState::kOk},
                                                            {ShelfPathOf(disc_b_), DiscState::kOk},
                                                            {ShelfPathOf(disc_c_), DiscState::kMissing}}));
  EXPECT_EQ(Describe(*shelf->Search(query)), Describe(MenuSearch({disc_a_, disc_b_}, query)));
  // The disc that was away is read when it is back.
  fs::rename(temp_ / "away", disc_c_);
  ASSERT_TRUE(shelf->Update().ok());
  EXPECT_EQ(Describe(*shelf->Search(query)), Describe(MenuSearch({disc_a_, disc_b_, disc_c_}, query)));
}

// Whether the shelf's disc ids rise in path order, read from the file itself.
bool IdsRiseInPathOrder(const fs::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* rows = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM discs ORDER BY path", -1, &rows, nullptr), SQLITE_OK);
  std::vector<std::int64_t> ids;
  while (sqlite3_step(rows) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(rows, 0));
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return std::is_sorted(ids.begin(), ids.end());
}

// Discs added in any order give their records in path order, each disc's in list order, whether the disc ids still
// rise in path order (records handed over as they are read) or no longer can (records kept until their disc's turn);
// a search stopped by its taker hands over the first records of the whole answer.
TEST_F(ShelfTest, RecordsComeInPathAndListOrderHoweverTheDiscsWereAdded) {
  const fs::path file = temp_ / "shelf.sqlite";
  auto shelf = OpenShelf(file);
  ASSERT_NE(shelf, nullptr);
  auto add = [&](const std::string& name) {
    const std::vector<Title> titles = {{.title = "Zeta " + name, .description = "ll"},
                                       {.title = "alfa " + name, .subtitle = "beta ll"},
                                       {.title = "Beta " + name, .version = "2"},
                                       {.title = "beta " + name, .version = "1"}};
    ASSERT_TRUE(shelf->AddDisc(MakeDisc(temp_ / "discs" / name, titles)).ok());
  };
  // Each disc after the first two sorts just before z, after the one added before it.
  std::vector<std::string> names = {"z", "a"};
  for (std::string name = "y"; name.size() <= 24; name += "y") names.push_back(name);
  const std::vector<ShelfQuery> queries = {{ShelfSearchKind::kText, "45", "eta"},
                                           {ShelfSearchKind::kText, "45", "ll"},
                                           {ShelfSearchKind::kFoldingAccents, "45", "*"}};
  std::vector<fs::path> added;
  for (const std::string& name : names) {
    add(name);
    added.push_back(temp_ / "discs" / name);
    if (added.size() != 3 && added.size() != names.size()) continue;
    SCOPED_TRACE(std::to_string(added.size()) + " discs");
    EXPECT_EQ(IdsRiseInPathOrder(file), added.size() == 3);
    for (const ShelfQuery& query : queries) {
      SCOPED_TRACE(query.text);
      const std::vector<ShelfHit> expected = MenuSearch(added, query);
      ASSERT_GT(expected.size(), 5u);
      EXPECT_EQ(Describe(*shelf->Search(query)), Describe(expected));
      std::vector<ShelfHit> first;
      Result<std::size_t> handed = shelf->Search(query, [&first](const ShelfHitView& hit) {
        first.push_back({std::string(hit.disc), hit.index, std::string(hit.entry_text), std::string(hit.title),
                         std::string(hit.system)});
        return first.size() < 5;
      });
      ASSERT_TRUE(handed.ok());
      EXPECT_EQ(*handed, 5u);
      EXPECT_EQ(Describe(first), Describe({expected.begin(), expected.begin() + 5}));
    }
  }
}

// A shelf of the first layout (titles by row number, texts as read, sorted at each search), listing two discs.
TEST_F(ShelfTest, AShelfOfAnEarlierLayoutIsRefusedUntilRebuilt) {
  const fs::path file = temp_ / "old.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "PRAGMA application_id=1903125107; PRAGMA user_version=1;"
        "CREATE TABLE discs(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, identity_file TEXT NOT NULL,"
        " size INTEGER NOT NULL, mtime INTEGER NOT NULL, label TEXT NOT NULL, head_hash INTEGER NOT NULL,"
        " read_time INTEGER NOT NULL, titles INTEGER NOT NULL, state TEXT NOT NULL);"
        "CREATE TABLE titles(id INTEGER PRIMARY KEY, disc INTEGER NOT NULL, idx INTEGER NOT NULL, system BLOB NOT NULL,"
        " title BLOB NOT NULL, subtitle BLOB NOT NULL, description BLOB NOT NULL, topic BLOB NOT NULL,"
        " entry BLOB NOT NULL);"
        "INSERT INTO discs VALUES(1, '" +
        ShelfPathOf(disc_b_) + "', '', 1, 0, '', 0, 0, 1, 'ok'), (2, '" + ShelfPathOf(disc_a_) +
        "', '', 1, 0, '', 0, 0, 1, 'ok');"
        "INSERT INTO titles VALUES(1, 1, 0, '4', 'old', '', '', '', 'old'), (2, 2, 0, '4', 'old', '', '', '', 'old');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  Result<std::unique_ptr<Shelf>> refused = Shelf::Open(file);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().Message().find("another version"), std::string::npos) << refused.error().Message();
  EXPECT_NE(refused.error().Message().find("qobcat shelf rebuild"), std::string::npos) << refused.error().Message();

  Result<UpdateReport> rebuilt = RebuildShelf(file);
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().Message();
  EXPECT_EQ(rebuilt->reread, (std::vector<std::string>{ShelfPathOf(disc_a_), ShelfPathOf(disc_b_)}));
  auto shelf = OpenShelf(file);
  ASSERT_NE(shelf, nullptr);
  for (const std::string text : {"a", "musica", "old"}) {
    SCOPED_TRACE(text);
    const ShelfQuery query{ShelfSearchKind::kText, BuildFilterCodes(AllSystemFlags()), text};
    EXPECT_EQ(Describe(*shelf->Search(query)), Describe(MenuSearch({disc_a_, disc_b_}, query)));
  }
}

TEST_F(ShelfTest, AFolderOfDiscsGivesEachDiscOnce) {
  const fs::path shelf_folder = temp_ / "collection";
  MakeDisc(shelf_folder / "one", {{.title = "Uno"}});
  MakeDisc(shelf_folder / "sub" / "two", {{.title = "Dos"}});
  WriteFile(shelf_folder / "three" / "ficheros.txt", CatalogLine({.title = "Tres"}));
  WriteFile(shelf_folder / "sub" / "image.iso", "not really an image");
  WriteFile(shelf_folder / "sub" / "track.bin", "x");
  WriteFile(shelf_folder / "sub" / "track.cue", "FILE \"track.bin\" BINARY");
  WriteFile(shelf_folder / "sub" / "notes.txt", "x");
  Result<std::vector<fs::path>> found = FindDiscs(shelf_folder);
  ASSERT_TRUE(found.ok());
  // "three" holds its catalog itself: its folder is no disc, and the discs beside it are found.
  EXPECT_EQ(*found, (std::vector<fs::path>{shelf_folder / "one", shelf_folder / "sub" / "image.iso",
                                           shelf_folder / "sub" / "track.cue", shelf_folder / "sub" / "two",
                                           shelf_folder / "three"}));
  // A disc named itself is itself, not a search.
  EXPECT_EQ(*FindDiscs(shelf_folder / "one"), std::vector<fs::path>{shelf_folder / "one"});
  EXPECT_FALSE(FindDiscs(temp_ / "nowhere").ok());

  // A stray FILES.BBS or archive beside discs makes no disc of the folder that holds them.
  WriteFile(shelf_folder / "FILES.BBS", "JUEGO.ZIP  Un juego\r\n");
  WriteFile(shelf_folder / "sub" / "JUEGO.ZIP", "x");
  EXPECT_EQ(FindDiscs(shelf_folder)->size(), 5u);
}

TEST_F(ShelfTest, AFolderWithoutCatalogIsADiscWhenItsDescriptionsOrArchivesSaySo) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // made empty, below the folder
    bool disc;
  };
  const std::vector<Case> cases = {
      {"bbs", {"DOS/FILES.BBS"}, true},
      {"descript", {"descript.ion"}, true},
      {"archives", {"JUEGOS/deep/SUELTO.ARJ"}, true},
      {"empty", {}, false},
      {"texts", {"LEEME.TXT", "docs/notas.doc"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = temp_ / "described" / c.name;
    fs::create_directories(folder);
    for (const std::string& file : c.files) WriteFile(folder / file, "");
    Result<std::vector<fs::path>> found = FindDiscs(folder);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, c.disc ? std::vector<fs::path>{folder} : std::vector<fs::path>{});
  }
}

// A disc of a thousand titles, "Titulo 0000" to "Titulo 0999", filling several pages of titles.
fs::path MakeLargeDisc(const fs::path& folder) {
  std::vector<Title> titles;
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Titulo %04d", i);
    titles.push_back({.title = name, .description = "una descripcion larga del programa, con palabras"});
  }
  return MakeDisc(folder, titles);
}

// Lowers the row id the titles table's root page gives its first child as its largest: the rows between the new key
// and the old are then sought in the next child, where they are not, while a reading of the rows in order still finds
// them all (SQLite's quick check: "Rowid ... out of order"). Gives the old key, or nothing when the root holds no key
// to lower.
std::optional<std::int64_t> LowerTitlesRootKey(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return std::nullopt;
  sqlite3_stmt* row = nullptr;
  std::int64_t root = 0;
  if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'titles'", -1, &row, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(row) == SQLITE_ROW) {
    root = sqlite3_column_int64(row, 0);
  }
  sqlite3_finalize(row);
  sqlite3_close(db);
  std::string bytes = testing::ReadFile(file);
  const std::size_t page = PageSizeOf(bytes);
  const std::size_t at = static_cast<std::size_t>(root - 1) * page;
  // An interior page of a table: kind 5, its cell count at 3, its cell offsets from 12; a cell is a 4-byte child
  // page number and the key as a varint.
  if (root < 2 || at + page > bytes.size() || bytes[at] != 5 || bytes[at + 4] == 0) return std::nullopt;
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t last = at + (static_cast<std::size_t>(byte(at + 12)) << 8 | byte(at + 13)) + 4;
  std::int64_t key = 0;
  for (;; ++last) {
    key = key << 7 | (byte(last) & 0x7F);
    if ((byte(last) & 0x80) == 0) break;
  }
  if ((key & 0x7F) == 0) return std::nullopt;
  bytes[last] = 0;
  WriteFile(file, bytes);
  return key;
}

// A page whose row ids lie loses titles from a search without SQLite saying a word: the search says the shelf is
// damaged rather than answer without them, and the shelf's check finds it.
TEST_F(ShelfTest, AShelfWhosePagesLieIsCalledDamagedNotSearchedShort) {
  const fs::path file = temp_ / "shelf.sqlite";
  const fs::path disc = MakeLargeDisc(temp_ / "large");
  {
    auto shelf = OpenShelf(file);
    ASSERT_NE(shelf, nullptr);
    ASSERT_TRUE(shelf->AddDisc(disc).ok());
  }
  const std::optional<std::int64_t> key = LowerTitlesRootKey(file);
  ASSERT_TRUE(key.has_value());
  auto shelf = OpenShelf(file);
  ASSERT_NE(shelf, nullptr);
  // The title whose row the old key was: its place in the list (the row id's low bits) is its number.
  char lost[32];
  std::snprintf(lost, sizeof lost, "Titulo %04d", static_cast<int>(*key & 0xFFFFFF));
  const ShelfQuery query{ShelfSearchKind::kText, "45", lost};
  ASSERT_EQ(MenuSearch({disc}, query).size(), 1u);
  Result<std::vector<ShelfHit>> found = shelf->Search(query);
  ASSERT_FALSE(found.ok()) << found->size() << " found";
  EXPECT_EQ(found.error().kind, ErrorKind::kDamaged);
  EXPECT_NE(found.error().Message().find("qobcat shelf rebuild"), std::string::npos) << found.error().Message();
  std::optional<Error> damage = shelf->Check();
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->kind, ErrorKind::kDamaged);
  EXPECT_NE(damage->Message().find("out of order"), std::string::npos) << damage->Message();
  EXPECT_NE(damage->Message().find("qobcat shelf rebuild"), std::string::npos) << damage->Message();
  // A sound shelf passes the check.
  EXPECT_FALSE(OpenShelf(temp_ / "sound.sqlite")->Check().has_value());
}

// Runs a write through a connection of its own in a child process that then ends without closing it, as a writer
// killed at work does: the pages it wrote stay in the log beside the file.
void WriteAndDie(const fs::path& file) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    const bool wrote =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "UPDATE discs SET read_time = read_time + 1", nullptr, nullptr, nullptr) == SQLITE_OK;
    _exit(wrote ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);
}

// A file a writer left when it did not end is checked whole when next opened, and its damage named; a file closed
// cleanly, or one another Shelf has open, is opened without reading it all.
TEST_F(ShelfTest, AShelfLeftByAWriterThatDiedIsCheckedWhenOpened) {
  const fs::path file = temp_ / "shelf.sqlite";
  {
    auto shelf = OpenShelf(file);
    ASSERT_NE(shelf, nullptr);
    // The Shelf that made the file shares it as any other does.
    EXPECT_NE(OpenShelf(file), nullptr);
    ASSERT_TRUE(shelf->AddDisc(MakeLargeDisc(temp_ / "large")).ok());
  }
  ASSERT_TRUE(LowerTitlesRootKey(file).has_value());
  std::error_code ec;
  ASSERT_FALSE(fs::file_size(file.string() + "-wal", ec) > 0 && !ec);
  {
    SCOPED_TRACE("closed cleanly");
    EXPECT_NE(OpenShelf(file), nullptr);
  }
  {
    SCOPED_TRACE("a log of a writer while another Shelf has the file open");
    auto open = OpenShelf(file);
    ASSERT_NE(open, nullptr);
    WriteAndDie(file);
    EXPECT_NE(OpenShelf(file), nullptr);
  }
  SCOPED_TRACE("left by a writer that died");
  WriteAndDie(file);
  for (const ShelfAccess access : {ShelfAccess::kReadOnly, ShelfAccess::kReadWrite}) {
    Result<std::unique_ptr<Shelf>> shelf = Shelf::Open(file, access);
    ASSERT_FALSE(shelf.ok());
    EXPECT_EQ(shelf.error().kind, ErrorKind::kDamaged);
    EXPECT_NE(shelf.error().Message().find("out of order"), std::string::npos) << shelf.error().Message();
    EXPECT_NE(shelf.error().Message().find("qobcat shelf rebuild"), std::string::npos) << shelf.error().Message();
  }
}

// A shelf opened only to read answers as one opened to write, and a change asked of it says in words why it cannot.
TEST_F(ShelfTest, AShelfOpenedToReadSearchesAndSaysWhyItCannotWrite) {
  const fs::path file = temp_ / "shelf.sqlite";
  {
    auto shelf = OpenShelf(file);
    ASSERT_NE(shelf, nullptr);
    ASSERT_TRUE(shelf->AddDisc(disc_a_).ok());
    ASSERT_TRUE(shelf->AddDisc(disc_b_).ok());
  }
  Result<std::unique_ptr<Shelf>> opened = Shelf::Open(file, ShelfAccess::kReadOnly);
  ASSERT_TRUE(opened.ok()) << opened.error().Message();
  Shelf& shelf = **opened;
  const ShelfQuery query{ShelfSearchKind::kText, BuildFilterCodes(AllSystemFlags()), "musica"};
  EXPECT_EQ(Describe(*shelf.Search(query)), Describe(MenuSearch({disc_a_, disc_b_}, query)));
  EXPECT_EQ(shelf.Discs()->size(), 2u);
  EXPECT_FALSE(shelf.Check().has_value());

  WriteFile(disc_b_ / "MENU" / "ficheros.txt", CatalogLine({.title = "Otra"}) + "\r\n");
  const std::vector<std::pair<std::string, Error>> refused = {
      {"remove", shelf.RemoveDisc(disc_a_).error()},
      {"add", shelf.AddDisc(disc_b_).error()},
  };
  for (const auto& [name, error] : refused) {
    SCOPED_TRACE(name);
    EXPECT_NE(error.Message().find("read-only"), std::string::npos) << error.Message();
    EXPECT_EQ(error.Message().find("not an error"), std::string::npos) << error.Message();
  }
  EXPECT_EQ(shelf.Discs()->size(), 2u);

  // Reading makes nothing.
  Result<std::unique_ptr<Shelf>> absent = Shelf::Open(temp_ / "none" / "shelf.sqlite", ShelfAccess::kReadOnly);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().kind, ErrorKind::kNotFound);
  EXPECT_FALSE(fs::exists(temp_ / "none"));
}

// A write that fails after other statements of it ran well gives the failure's own reason.
TEST_F(ShelfTest, AWriteThatFailsMidwaySaysWhy) {
  const fs::path file = temp_ / "shelf.sqlite";
  auto shelf = OpenShelf(file);
  ASSERT_NE(shelf, nullptr);
  ASSERT_TRUE(shelf->AddDisc(disc_a_).ok());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // The titles' index rows go first; their rows then refuse to.
  ASSERT_EQ(
      sqlite3_exec(db, "CREATE TRIGGER keep BEFORE DELETE ON titles BEGIN SELECT RAISE(ABORT, 'titles kept'); END",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  Result<bool> removed = shelf->RemoveDisc(disc_a_);
  ASSERT_FALSE(removed.ok());
  EXPECT_NE(removed.error().Message().find("titles kept"), std::string::npos) << removed.error().Message();
  EXPECT_EQ(shelf->Discs()->size(), 1u);
}

}  // namespace
}  // namespace qob
