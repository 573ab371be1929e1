/*
 * Runs three read-only subcommands over a loaded TitleStore. dump writes every record as a JSON
 * line. list picks record indexes through the menu's system filter or one of its searches, sorts
 * them and writes "index TAB entry text". details writes one record's detail view as a JSON
 * object. Catalog text is Windows-1252 and is decoded to UTF-8 before output, and output is
 * buffered and written in pieces past 64 KiB.
 */
#include "tools/qobcat/catalog_commands.h"

#include <string>
#include <vector>

#include "selection/search.h"
#include "selection/system_filter.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/terminal_text.h"

namespace qob {
namespace {

std::string Utf8(std::string_view windows1252) {
  return Windows1252ToUtf8(windows1252);
}

}  // namespace

int RunDumpSubcommand(const TitleStore& store, std::ostream& out) {
  // Key order of each line: these seven fields, then the two sizes and Topic, which are written by
  // hand below.
  static constexpr std::pair<const char*, TextField> kFieldsBeforeSizes[] = {
      {"FileName", TextField::FileName}, {"Title", TextField::Title},           {"Version", TextField::Version},
      {"Subtitle", TextField::Subtitle}, {"SystemCode", TextField::SystemCode}, {"Description", TextField::Description},
      {"Folder", TextField::Folder}};
  JsonWriter json;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    json.BeginObject().Key("index").Number(i);
    for (const auto& [name, field] : kFieldsBeforeSizes) json.Member(name, Utf8(store.Text(i, field)));
    json.Member("UnzippedKb", store.Size(i, SizeField::UnzippedKb).Text())
        .Member("ZippedKb", store.Size(i, SizeField::ZippedKb).Text())
        .Member("Topic", Utf8(store.Text(i, TextField::Topic)))
        .EndObject()
        .Raw("\n");
    // The check follows EndObject and the newline, so only whole lines are flushed once the buffer
    // passes 65536 bytes.
    if (json.Text().size() > (1 << 16)) json.Flush(out);
  }
  json.Flush(out);
  return 0;
}

int RunListSubcommand(const TitleStore& store, const CommandLine& line, std::ostream& out) {
  SystemFlags flags = line.systems;
  std::vector<std::int64_t> found;
  // The plain list uses the flags as given, even with none on, unlike the search branch below.
  if (!line.text && !line.category) {
    found = ListSelectedRecords(store, BuildFilterCodes(flags));
  } else {
    // As the menu's search: no system selected means all of them.
    if (!flags.AnyOn()) flags = AllSystemFlags();
    std::string filter = BuildFilterCodes(flags);
    if (!line.text) {
      found = SearchByCategory(store, filter, Utf8ToWindows1252(*line.category));
    } else if (line.fold_accents) {
      // Search text is converted to Windows-1252 before ApplyBlankRule, so it is matched in the
      // catalog's own encoding.
      found = SearchByTextFoldingAccents(store, filter, ApplyBlankRule(Utf8ToWindows1252(*line.text)));
    } else {
      found = SearchByText(store, filter, ApplyBlankRule(Utf8ToWindows1252(*line.text)));
    }
  }
  SortByEntryText(store, found);
  std::string text;
  for (std::int64_t index : found) {
    text += std::to_string(index);
    text += '\t';
    text += TerminalText(Utf8(TitleEntryText(store, index)));
    text += '\n';
    if (text.size() > (1 << 16)) {
      out << text;
      text.clear();
    }
  }
  out << text;
  return 0;
}

int RunDetailsSubcommand(const TitleStore& store, const CommandLine& line, std::ostream& out) {
  // line.index is dereferenced unchecked, so ResolveRecordIndex must have set it.
  const TitleDetails d = DetailsOf(store, *line.index);
  JsonWriter json;
  json.BeginObject()
      .Member("lblArchivo", Utf8(d.archivo))
      .Member("lblZipped", d.zipped)
      .Member("lblUnzipped", d.unzipped)
      .Member("lblCarpeta", Utf8(d.carpeta))
      .Member("lblSystem", Utf8(d.system))
      .Member("descripcion_de_fichero", Utf8(d.description))
      .Member("txtDestino", Utf8(d.destination))
      .EndObject()
      .Raw("\n");
  json.Flush(out);
  return 0;
}

}  // namespace qob
