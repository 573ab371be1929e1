#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_lines.h"
#include "selection/search.h"
#include "text/windows1252.h"

namespace qob {
namespace {

using testing::StoreOf;
using testing::Title;
using Found = std::vector<std::int64_t>;

// Catalog texts are written here in UTF-8 and stored as the disc holds them, in Windows-1252.
std::string W(const char* utf8) {
  return Utf8ToWindows1252(utf8);
}

struct Case {
  const char* search;  // the search box's text, UTF-8
  std::vector<Title> titles;
  Found exact;   // what the text search finds
  Found folded;  // what the search that forgives accents finds
};

TEST(SearchFoldingAccents, FindsWhatTheTextSearchFindsAndTheTitlesThatDifferOnlyByAccents) {
  const Case cases[] = {
      {"musica", {{.title = W("Música")}, {.title = W("MUSICA")}, {.title = W("Musical")}}, {1, 2}, {0, 1, 2}},
      // The accent typed and the catalog without it: folded on both sides.
      {"música", {{.title = W("MUSICA")}, {.title = W("Música")}, {.title = W("MÚSICA")}}, {1, 2}, {0, 1, 2}},
      // Title, subtitle and description, each by itself.
      {"basico",
       {{.title = W("Manual básico")}, {.subtitle = W("Nivel BÁSICO")}, {.description = W("Conceptos básicos.")}},
       {},
       {0, 1, 2}},
      // ñ is forgiven like an accent: año = ano.
      {"ano", {{.title = W("Año nuevo")}, {.title = W("Mano")}, {.description = W("EL AÑO")}}, {1}, {0, 1, 2}},
      {"espanol", {{.description = W("Ayuda en Español")}}, {}, {0}},
      {"pinguino", {{.title = W("Pingüino")}}, {}, {0}},
      {"francais", {{.title = W("Français")}}, {}, {0}},
      // Every letter of "cancion" has accented forms, so every place is tested through the table.
      {"cancion", {{.title = W("Canción")}, {.title = W("CANCIONES")}, {.title = W("Canto")}}, {1}, {0, 1}},
      {"  educacion  ", {{.title = W("Educación vial")}}, {}, {0}},
      // Letters of their own do not fold to two letters or to another letter.
      {"caesar", {{.title = W("Cæsar")}}, {}, {}},
      {"oresund", {{.title = W("Øresund")}}, {}, {}},
      // Fields the text search never looks at stay unsearched; other systems stay out.
      {"educacion",
       {{.topic = W("EDUCATIVOS, EDUCACIÓN")},
        {.file_name = "EDUCACION.ZIP", .version = W("educación")},
        {.title = W("Educación"), .system = "6"}},
       {},
       {}},
      // "*" lists every title of the selected systems in both searches; " * " looks for the character.
      {"*", {{.title = W("Música")}, {.title = "Otro", .system = "6"}, {.subtitle = "Con manual"}}, {0, 2}, {0, 2}},
      {" * ", {{.title = W("Música")}, {.subtitle = "Con manual"}}, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    TitleStore store;
    for (const Title& t : c.titles) store.AddCatalogLine(testing::CatalogLine(t));
    const std::string box = W(c.search);
    EXPECT_EQ(SearchByText(store, "45", box), c.exact);
    EXPECT_EQ(SearchByTextFoldingAccents(store, "45", box), c.folded);
    EXPECT_EQ(CountByTextFoldingAccents(store, "45", box), static_cast<std::int64_t>(c.folded.size()));
  }
}

TEST(SearchFoldingAccents, KeepsStoreOrderAndTheSystemFilter) {
  TitleStore store = StoreOf({{.title = W("Música"), .system = "4"},
                              {.title = W("Musica"), .system = "1"},
                              {.title = W("MÚSICA"), .system = ""},
                              {.title = W("música"), .system = "5"}});
  EXPECT_EQ(SearchByTextFoldingAccents(store, "45", "musica"), (Found{0, 2, 3}));
  EXPECT_EQ(SearchByTextFoldingAccents(store, "1", "musica"), (Found{1, 2}));
  EXPECT_EQ(CountByTextFoldingAccents(store, "1", "musica"), 2);
}

}  // namespace
}  // namespace qob
