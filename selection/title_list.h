#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/title_store.h"

namespace qob {

// Texts of the title list and the detail view, as Windows-1252 bytes.

// The record's Title, one blank, and its Version unless the Version is exactly "*".
std::string TitleEntryText(const TitleStore& store, std::int64_t index);

// What the detail view shows for a record (the texts of lblArchivo ... txtDestino).
struct TitleDetails {
  std::string archivo;      // lblArchivo: FileName
  std::string zipped;       // lblZipped: ZippedKb
  std::string unzipped;     // lblUnzipped: UnzippedKb
  std::string carpeta;      // lblCarpeta: Folder
  std::string system;       // lblSystem: the system name
  std::string description;  // descripcion_de_fichero: the composed description
  std::string destination;  // txtDestino: the proposed destination
};

// Entry text, CR LF, the Subtitle and CR LF unless it is "*", CR LF, then the Description.
std::string ComposedDescription(const TitleStore& store, std::int64_t index);

// "C:\" followed by the file name up to its first ".".
std::string ProposedDestination(const TitleStore& store, std::int64_t index);

// Everything the detail view shows for a record.
TitleDetails DetailsOf(const TitleStore& store, std::int64_t index);

// Sorts record indexes into list order: by entry text, letter case ignored, ties in store order.
void SortByEntryText(const TitleStore& store, std::vector<std::int64_t>& indexes);

// Where a record's entry lands in an already sorted list (after entries that compare equal).
std::size_t SortedInsertPosition(const TitleStore& store, const std::vector<std::int64_t>& sorted, std::int64_t index);

inline constexpr std::string_view kCrLf = "\r\n";

}  // namespace qob
