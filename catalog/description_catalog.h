#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/title_store.h"
#include "disc/disc.h"

// A disc without the catalog ficheros.txt, read as BBS-era shareware discs describe themselves: a FILES.BBS or a
// DESCRIPT.ION in a folder, a FILE_ID.DIZ inside an archive. The titles become catalog lines of the catalog's own
// form, so everything that reads a catalog reads them unchanged, and the text is what the cache keeps.
namespace qob {

// The archive kinds a disc of the time holds; an archive is a title even when nothing describes it.
bool IsArchiveName(std::string_view name);

// FILES.BBS, DESCRIPT.ION or FILE_ID.DIZ, in any letter case.
bool IsDescriptionFile(std::string_view name);

// One number for everything a disc's built catalog is built from, as a kept catalog is checked against it (an
// image's tree; a folder disc's folders' times and its description files' sizes and times): it changes when the
// built catalog may have. Walks the disc's folders; reads no file.
std::uint64_t DescriptionSourcesFingerprint(const Disc& disc);

// The system code of a folder path from the root (UTF-8 names, "\" between them): that of the deepest folder named
// for a system (DOS, MSDOS 1; OS2 2; WIN3, WIN31, WIN311, WIN16, WINDOWS 3; WIN95, WIN32 4; WIN98 5; WINNT, NT 6;
// WINCE 7; LINUX 8; letter case ignored), else "0".
std::string SystemCodeOfFolder(std::string_view folder);

// One catalog line (without its break) of a title: Windows-1252 texts, sizes in bytes (0: "n/d"). A double quote
// in a text becomes a single one and a control character a blank, so that no text can end its field or its line.
struct DescribedTitle {
  std::string file_name;
  std::string title;
  std::string system_code;
  std::string description;
  std::string folder;  // "\DOS\JUEGOS", empty for the root
  std::uint64_t unzipped_bytes = 0;
  std::uint64_t zipped_bytes = 0;
};
std::string CatalogLineOf(const DescribedTitle& title, std::size_t number);

// The catalog text of the disc: one line per title, ending in CR LF, in title list order. Walks every folder the
// disc lists from its root (ListFolder: no links), reads each description file and each ZIP's directory, and at
// most one FILE_ID.DIZ per ZIP, only when no description file describes it. Never fails: what cannot be read is
// passed over.
std::string BuildDescriptionCatalog(const Disc& disc);

// Fills the store with the disc's built catalog and, when cache_folder is not empty, keeps its text there by the
// disc's location, with what it was built from: an image's own size and time and its tree's names and sizes; a
// folder disc's folders' times and its description files' sizes and times. A cache that cannot be written is passed
// over. A walk cut short by its bounds (100,000 folders, 1,000,000 files, 32 levels below the root) adds a line
// saying so to notices, when given, and is not kept. Returns the number of titles.
std::int64_t LoadDescriptionCatalog(TitleStore& store, const Disc& disc, const std::filesystem::path& cache_folder,
                                    std::vector<std::string>* notices = nullptr);

// Fills the store with the catalog kept for the disc in cache_folder, when there is one and what it was built from
// has not changed: an image's tree is read in memory, a folder disc costs a stat of each folder and description
// file, never a walk of its files. False, with the store empty, when there is none to trust.
bool LoadKeptDescriptionCatalog(TitleStore& store, const Disc& disc, const std::filesystem::path& cache_folder);

}  // namespace qob
