#include "selection/title_list.h"

#include <gtest/gtest.h>

#include "catalog_lines.h"

namespace qob {
namespace {

using testing::StoreOf;
using testing::Title;

TEST(TitleList, EntryTextKeepsTheBlankWithoutVersion) {
  TitleStore store = StoreOf({{.version = "2.1"}, {.version = "*"}, {.version = ""}});
  EXPECT_EQ(TitleEntryText(store, 0), "Alpha 2.1");
  EXPECT_EQ(TitleEntryText(store, 1), "Alpha ");
  EXPECT_EQ(TitleEntryText(store, 2), "Alpha ");
}

TEST(TitleList, ComposedDescription) {
  TitleStore store =
      StoreOf({{.version = "*", .subtitle = "*"}, {.subtitle = "Con manual"}, {.subtitle = "*", .description = ""}});
  EXPECT_EQ(ComposedDescription(store, 0), "Alpha \r\n\r\nDesc");
  EXPECT_EQ(ComposedDescription(store, 1), "Alpha 1.0\r\nCon manual\r\n\r\nDesc");
  EXPECT_EQ(ComposedDescription(store, 2), "Alpha 1.0\r\n\r\n");
}

TEST(TitleList, ProposedDestinationCutsAtTheFirstDot) {
  struct Case {
    std::string file_name;
    std::string destination;
  };
  const Case cases[] = {
      {"EDITOR.ZIP", "C:\\EDITOR"}, {"A.B.ZIP", "C:\\A"}, {"NODOT", "C:\\NODOT"}, {".HIDDEN", "C:\\"}, {"", "C:\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    TitleStore store = StoreOf({{.file_name = c.file_name}});
    EXPECT_EQ(ProposedDestination(store, 0), c.destination);
  }
}

TEST(TitleList, DetailsOfARecord) {
  TitleStore store = StoreOf({{.file_name = "EDITOR.ZIP", .system = "45", .folder = "\\UTIL\\WIN"}});
  TitleDetails d = DetailsOf(store, 0);
  EXPECT_EQ(d.archivo, "EDITOR.ZIP");
  EXPECT_EQ(d.zipped, " 1");
  EXPECT_EQ(d.unzipped, " 2");
  EXPECT_EQ(d.carpeta, "\\UTIL\\WIN");
  EXPECT_EQ(d.system, " 45!");
  EXPECT_EQ(d.description, "Alpha 1.0\r\n\r\nDesc");
  EXPECT_EQ(d.destination, "C:\\EDITOR");
}

TEST(TitleList, SortIgnoresCaseAndKeepsDuplicatesInStoreOrder) {
  TitleStore store = StoreOf({{.title = "zeta"},
                              {.title = "Beta"},
                              {.title = "alpha"},
                              {.title = "beta"},
                              {.title = "Beta"},
                              {.title = "\xC1guila"}});
  std::vector<std::int64_t> order = {0, 1, 2, 3, 4, 5};
  SortByEntryText(store, order);
  EXPECT_EQ(order, (std::vector<std::int64_t>{5, 2, 1, 4, 3, 0}));  // Águila, alpha, Beta, Beta, beta, zeta
  std::vector<std::int64_t> partial = {2, 1, 0};
  EXPECT_EQ(SortedInsertPosition(store, partial, 4), 2u);  // after the equal "Beta"
  EXPECT_EQ(SortedInsertPosition(store, partial, 5), 0u);
}

}  // namespace
}  // namespace qob
