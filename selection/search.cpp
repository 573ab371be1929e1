#include "selection/search.h"

#include "selection/system_filter.h"
#include "text/text_ops.h"
#include "text/translate.h"

namespace qob {

const std::array<const char*, 25>& CategoryListEntries() {
  static const std::array<const char*, 25> entries = {
      "3D STUDIO, 3DS, ACAD, AUTOCAD",
      "AJEDREZ",
      "ANSI, RIP",
      "APLICACIONES",
      "ARCHIVADOR, COMPRESOR",
      "C/C++",
      "COMUNICACIÓN",
      "DELPHI, BUILDER",
      "DOCUMENTOS, FAQ, GUTENBERG",
      "EDICION, WORD",
      "EDUCATIVOS, EDUCACION",
      "ENTRETENIMIENTO, JUEGO, ARCADE",
      "GRAFICOS",
      "HINT, WALK, CHEAT, TRAINER",
      "IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD",
      "INTERNET, INTRANET",
      "MISCELANEA, VARIOS",
      "MULTIMEDIA, MPC",
      "PROGRAMACION, LIBRERÍA",
      "PROTECTOR, SALVAPANTALLA",
      "SEGURIDAD, BACKUP",
      "TIPOS DE LETRA, FONT, TRUETYPE, ATM",
      "UTILIDADES",
      "VISUAL BASIC, VBASIC",
      "XBASE, CLIPPER, DBASE, FOX",
  };
  return entries;
}

const std::array<const char*, 47>& CategoryComboEntries() {
  static const std::array<const char*, 47> entries = {
      "* TODOS",
      "3D STUDIO, 3DS, ACAD, AUTOCAD",
      "ACTUALIZACION, UPGRADE, PARCHE, PATCH",
      "AJEDREZ",
      "ANSI, RIP",
      "ANTIVIRUS, VIRUS",
      "APLICACIONES",
      "ARCHIVADOR, COMPRESOR",
      "ASSEMBLER, ENSAMBLADOR",
      "BASIC",
      "C/C++",
      "COMUNICACIÓN",
      "DELPHI, BUILDER",
      "DOCUMENTOS, FAQ, GUTENBERG",
      "DOORS BBS",
      "EDICION, WORD",
      "EDUCATIVOS, EDUCACION",
      "ENTRETENIMIENTO, JUEGO, ARCADE",
      "ESC: DESCENT",
      "ESC: DOOM, HERETIC",
      "ESC: DUKE NUKEM 3D",
      "ESC: FLIGHT SIM., FS5",
      "ESC: HEXEN",
      "ESC: QUAKE, ACTION",
      "ESC: VARIOS",
      "ESC: WARCRAFT",
      "GRAFICOS",
      "HINT, WALK, CHEAT, TRAINER",
      "IMÁGENES, IMAGEN, GIF, JPG, JPEG, TIF, TIFF, PCX, BITMAP, PSD",
      "INTERNET, INTRANET",
      "INTRO, DEMO, SCENE, PARTY, PARTIES",
      "MICROSOFT PLUS!",
      "MIDI",
      "MISCELANEA, VARIOS",
      "MODULOS, TRACK, S3M, SAMPLE",
      "MUESTRAS DE SONIDO, SAMPLE",
      "MULTIMEDIA, MPC",
      "PASCAL",
      "PROGRAMACION, LIBRERÍA",
      "PROTECTOR, SALVAPANTALLA",
      "SEGURIDAD, BACKUP",
      "TEXTURAS",
      "TIPOS DE LETRA, FONT, TRUETYPE, ATM",
      "UTILES BBS",
      "UTILIDADES",
      "VISUAL BASIC, VBASIC",
      "XBASE, CLIPPER, DBASE, FOX",
  };
  return entries;
}

std::string ApplyBlankRule(std::string_view search_box_text) {
  if (TrimBlanks(search_box_text).empty()) return "*";
  return std::string(search_box_text);
}

namespace {

template <typename Matches>
std::vector<std::int64_t> Collect(const TitleStore& store, std::string_view filter_codes, const RecordYield& yield,
                                  Matches matches) {
  std::vector<std::int64_t> found;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    if (yield) yield(i);
    if (SystemCodeSelected(store.Text(i, TextField::SystemCode), filter_codes) && matches(i)) found.push_back(i);
  }
  return found;
}

}  // namespace

std::vector<std::int64_t> ListSelectedRecords(const TitleStore& store, std::string_view filter_codes,
                                              const RecordYield& yield) {
  return Collect(store, filter_codes, yield, [](std::int64_t) { return true; });
}

std::vector<std::int64_t> SearchByText(const TitleStore& store, std::string_view filter_codes,
                                       std::string_view search_box_text, const RecordYield& yield) {
  // Only the untrimmed box text "*" lists everything; " * " looks for the character instead.
  if (search_box_text == "*") return ListSelectedRecords(store, filter_codes, yield);
  std::string_view wanted = TrimBlanks(search_box_text);
  return Collect(store, filter_codes, yield, [&](std::int64_t i) {
    return ContainsIgnoringCase(store.Text(i, TextField::Title), wanted) ||
           ContainsIgnoringCase(store.Text(i, TextField::Subtitle), wanted) ||
           ContainsIgnoringCase(store.Text(i, TextField::Description), wanted);
  });
}

namespace {

// Calls found(i) for every record of the selected systems that the accent-forgiving text search finds.
template <typename Found>
void VisitFoldingAccents(const TitleStore& store, std::string_view filter_codes, std::string_view search_box_text,
                         Found found) {
  const bool everything = search_box_text == "*";
  const AccentFoldingMatcher wanted(TrimBlanks(search_box_text));
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    if (!SystemCodeSelected(store.Text(i, TextField::SystemCode), filter_codes)) continue;
    if (everything || wanted.FoundIn(store.Text(i, TextField::Title)) ||
        wanted.FoundIn(store.Text(i, TextField::Subtitle)) || wanted.FoundIn(store.Text(i, TextField::Description))) {
      found(i);
    }
  }
}

}  // namespace

std::vector<std::int64_t> SearchByTextFoldingAccents(const TitleStore& store, std::string_view filter_codes,
                                                     std::string_view search_box_text) {
  std::vector<std::int64_t> found;
  VisitFoldingAccents(store, filter_codes, search_box_text, [&found](std::int64_t i) { found.push_back(i); });
  return found;
}

std::int64_t CountByTextFoldingAccents(const TitleStore& store, std::string_view filter_codes,
                                       std::string_view search_box_text) {
  std::int64_t count = 0;
  VisitFoldingAccents(store, filter_codes, search_box_text, [&count](std::int64_t) { ++count; });
  return count;
}

std::vector<std::int64_t> SearchByCategory(const TitleStore& store, std::string_view filter_codes,
                                           std::string_view category_text, const RecordYield& yield) {
  std::string_view wanted = TrimBlanks(category_text);
  return Collect(store, filter_codes, yield,
                 [&](std::int64_t i) { return ContainsIgnoringCase(store.Text(i, TextField::Topic), wanted); });
}

std::string FoundCountText(std::int64_t count) {
  // The count comes with its sign's blank in front (NumberToText), hence the two blanks of the Spanish text.
  return Translate(QOB_TEXT("selection", "se encontraron %1 registros"), {NumberToText(count)});
}

}  // namespace qob
