#include "selection/search.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalog_lines.h"
#include "selection/system_filter.h"
#include "text/windows1252.h"

namespace qob {
namespace {

using testing::StoreOf;
using testing::Title;
using Found = std::vector<std::int64_t>;

TEST(Search, BlankRule) {
  EXPECT_EQ(ApplyBlankRule(""), "*");
  EXPECT_EQ(ApplyBlankRule("   "), "*");
  EXPECT_EQ(ApplyBlankRule("\t"), "\t");
  EXPECT_EQ(ApplyBlankRule(" x "), " x ");
}

TEST(Search, TextModeLooksInTitleSubtitleAndDescriptionOnly) {
  TitleStore store = StoreOf({
      {.title = "GRAN IMAGEN"},                          // 0: title, capitals
      {.description = "Una Imagen bonita"},              // 1: description
      {.subtitle = "visor de imagenes"},                 // 2: subtitle
      {.title = "Im\xE1genes"},                          // 3: accent on the a: no match
      {.file_name = "IMAGEN.ZIP", .version = "imagen"},  // 4: file name and version only
      {.topic = "IMAGEN"},                               // 5: topic only
      {.title = "imagen", .system = "6"},                // 6: other system
  });
  EXPECT_EQ(SearchByText(store, "45", "imagen"), (Found{0, 1, 2}));
  EXPECT_EQ(SearchByText(store, "45", "  imagen  "), (Found{0, 1, 2}));
  EXPECT_EQ(SearchByText(store, "5", "imagen"), Found{});
  EXPECT_EQ(SearchByText(store, BuildFilterCodes(AllSystemFlags()), "imagen"), (Found{0, 1, 2, 6}));
}

TEST(Search, StarListsEverythingButStarWithBlanksLooksForTheCharacter) {
  TitleStore store = StoreOf({{.subtitle = "*"},
                              {.subtitle = "Con manual"},
                              {.title = "Estrella*"},
                              {.subtitle = "x", .system = ""},
                              {.system = "9"}});
  EXPECT_EQ(SearchByText(store, "45", "*"), (Found{0, 1, 2, 3}));
  EXPECT_EQ(SearchByText(store, "45", " * "), (Found{0, 2}));
  // "* TODOS" from the combo box is an ordinary search text.
  EXPECT_EQ(SearchByText(store, "45", "* TODOS"), Found{});
}

TEST(Search, CategoryModeNeedsTheWholeCategoryTextInTheTopic) {
  TitleStore store =
      StoreOf({{.topic = "graficos y dibujo"},
               {.topic = "IMAGEN"},
               {.topic = Utf8ToWindows1252("IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD")},
               {.title = "GRAFICOS", .topic = "UTILIDADES"},
               {.system = "", .topic = "GRAFICOS"}});
  EXPECT_EQ(SearchByCategory(store, "45", "GRAFICOS"), (Found{0, 4}));
  EXPECT_EQ(SearchByCategory(store, "45", Utf8ToWindows1252(CategoryListEntries()[14])), (Found{2}));
}

TEST(Search, ListSelectedRecordsKeepsStoreOrder) {
  TitleStore store =
      StoreOf({{.system = "4"}, {.system = "1"}, {.system = "45"}, {.system = ""}, {.system = "*"}, {.system = "5"}});
  TitleStore empty;
  EXPECT_EQ(ListSelectedRecords(store, "45"), (Found{0, 2, 3, 5}));
  EXPECT_EQ(ListSelectedRecords(empty, "45"), Found{});
}

TEST(Search, CountTextHasTwoBlanksAndThePlural) {
  EXPECT_EQ(FoundCountText(12), "se encontraron  12 registros");
  EXPECT_EQ(FoundCountText(1), "se encontraron  1 registros");
  EXPECT_EQ(FoundCountText(0), "se encontraron  0 registros");
}

TEST(Search, CategoryListsHoldTheFixedEntries) {
  // Every entry of the short list is also an entry of the combo box.
  for (const char* entry : CategoryListEntries()) {
    SCOPED_TRACE(entry);
    EXPECT_NE(std::find_if(CategoryComboEntries().begin(), CategoryComboEntries().end(),
                           [&](const char* e) { return std::string_view(e) == entry; }),
              CategoryComboEntries().end());
  }
}

// Every pass offers the window a yield before each record, in store order, and finds the same records with it.
TEST(Search, EveryPassYieldsBeforeEachRecordAndFindsTheSame) {
  TitleStore store = StoreOf({{.title = "imagen"}, {.system = "6", .topic = "IMAGEN"}, {.description = "imagen"}});
  const std::string filter = BuildFilterCodes(AllSystemFlags());
  struct Pass {
    const char* name;
    std::function<Found(const RecordYield&)> run;
  };
  const Pass passes[] = {
      {"listing", [&](const RecordYield& y) { return ListSelectedRecords(store, "45", y); }},
      {"text", [&](const RecordYield& y) { return SearchByText(store, filter, "imagen", y); }},
      {"star", [&](const RecordYield& y) { return SearchByText(store, filter, "*", y); }},
      {"category", [&](const RecordYield& y) { return SearchByCategory(store, filter, "imagen", y); }},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.name);
    std::vector<std::int64_t> yielded;
    const Found with_yield = pass.run([&yielded](std::int64_t record) { yielded.push_back(record); });
    EXPECT_EQ(yielded, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(with_yield, pass.run({}));
  }
}

}  // namespace
}  // namespace qob
