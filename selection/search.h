#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/title_store.h"
#include "text/translate.h"

namespace qob {

// The category keywords of the category list, in their sorted order (UTF-8).
const std::array<const char*, 25>& CategoryListEntries();
// The longer list of the category combo box, in its sorted order (UTF-8).
const std::array<const char*, 47>& CategoryComboEntries();

// The search box text a search works with: "*" when the text is empty or blanks only, else unchanged.
std::string ApplyBlankRule(std::string_view search_box_text);

// Called by a pass over the store before it looks at each record, in store order, with the record's index: where
// the window lets pending events run during a long pass. The pass's result never depends on it.
using RecordYield = std::function<void(std::int64_t record)>;

// Records of the selected systems, in store order (the start-up listing's pass).
std::vector<std::int64_t> ListSelectedRecords(const TitleStore& store, std::string_view filter_codes,
                                              const RecordYield& yield = {});

// Text mode: records of the selected systems whose Title, Subtitle or Description holds the trimmed search text
// (letter case ignored, accents kept), or every such record when the box holds exactly "*".
// search_box_text is the box's text after the blank rule, Windows-1252.
std::vector<std::int64_t> SearchByText(const TitleStore& store, std::string_view filter_codes,
                                       std::string_view search_box_text, const RecordYield& yield = {});

// Text mode forgiving missing accents: as SearchByText, with the search text and the three fields compared with
// letter case ignored and accents folded on both sides (kFoldAccentsTable: á = a, ñ = n, ü = u); "*" still lists
// every record of the selected systems.
std::vector<std::int64_t> SearchByTextFoldingAccents(const TitleStore& store, std::string_view filter_codes,
                                                     std::string_view search_box_text);

// The number of records SearchByTextFoldingAccents finds, without listing them.
std::int64_t CountByTextFoldingAccents(const TitleStore& store, std::string_view filter_codes,
                                       std::string_view search_box_text);

// The offer of the search without accents, the same in every window that searches: a text search that finds no
// title, where SearchByTextFoldingAccents finds some, offers that search, and the same text searched again while the
// offer stands takes it up; any other action withdraws it. Two lines each, joined by a carriage return; %1 is the
// trimmed search text, %2 the number of titles offered (kOfferedTitle or kOfferedTitles). Filed under the menu's
// context, where the offer was first made.
inline constexpr SourceText kNoTitleOffer =
    QOB_TEXT("QobMain", "Ningún título contiene «%1».\rIntro otra vez: %2 sin acentos.");
inline constexpr SourceText kOfferedTitle = QOB_TEXT("QobMain", "1 título");
inline constexpr SourceText kOfferedTitles = QOB_TEXT("QobMain", "%1 títulos");
// The note on the result of the search without accents.
inline constexpr SourceText kAccentsIgnored = QOB_TEXT("QobMain", "Se han ignorado los acentos\ral buscar «%1».");

// Category mode: records of the selected systems whose Topic holds the trimmed category text (Windows-1252),
// letter case ignored.
std::vector<std::int64_t> SearchByCategory(const TitleStore& store, std::string_view filter_codes,
                                           std::string_view category_text, const RecordYield& yield = {});

// "se encontraron " + the count in number-to-text form + " registros".
std::string FoundCountText(std::int64_t count);

}  // namespace qob
