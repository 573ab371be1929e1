#include "catalog/disc_catalog.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "catalog/description_catalog.h"
#include "host/host_paths.h"
#include "bytes/whole_file.h"

namespace qob {

std::optional<CatalogError> LoadCatalogFromDisc(TitleStore& store, const Disc& disc) {
  store.Clear();
  const std::filesystem::path cache = CacheFolder();
  const std::filesystem::path kept_catalogs = cache.empty() ? cache : cache / "catalogs";
  // A catalog built for this disc before, from what has not changed since, is trusted before the disc is searched:
  // a ficheros.txt added since would have changed a folder's time or the image.
  if (disc.MenuFolder() == "\\" && LoadKeptDescriptionCatalog(store, disc, kept_catalogs)) return std::nullopt;
  const std::optional<DiscEntry> entry = disc.FindCatalog();
  // A disc opened at its root that holds no catalog there nor in a first-level folder: its titles are what its own
  // description files and archives say, when they say anything.
  if (!entry && disc.MenuFolder() == "\\") {
    if (LoadDescriptionCatalog(store, disc, kept_catalogs) > 0) return std::nullopt;
    store.Clear();
    return CatalogError{{"cannot read", disc.Describe(disc.MenuFolder()),
                         "no ficheros.txt in the root or a first-level folder, and no archive or described file"},
                        CatalogFailure::kSystemError};
  }
  // A catalog with a file of the host is read by the file loader, which reads a large file with two threads; a
  // folder disc without one is reported by it too, naming the file it looked for.
  if (const std::filesystem::path file =
          disc.HostPath(entry ? *entry : DiscEntry{disc.MenuFolder() + "\\ficheros.txt", 0, true});
      !file.empty()) {
    return LoadCatalogFile(store, file);
  }
  if (!entry) {
    return CatalogError{{"cannot read", disc.Describe(disc.MenuFolder()),
                         disc.MenuFolder() == "\\" ? "no ficheros.txt in the root or a first-level folder"
                                                   : std::generic_category().message(ENOENT)},
                        CatalogFailure::kSystemError};
  }
  Result<std::unique_ptr<DiscBytes>> source = disc.Open(*entry);
  if (!source)
    return CatalogError{{"cannot read", disc.Describe(entry->path), source.error().reason},
                        CatalogFailure::kSystemError};
  if ((*source)->Size() > kMaxCatalogBytes) {
    return CatalogError{{"cannot read", disc.Describe(entry->path), "larger than 4 GiB"}, CatalogFailure::kTooLarge};
  }
  try {
    Result<WholeFile> whole = ReadAll(**source, kMaxCatalogBytes);
    if (!whole)
      return CatalogError{{"cannot read", disc.Describe(entry->path), whole.error().reason},
                          CatalogFailure::kSystemError};
    store.LoadFromBytes(std::move(whole->bytes), whole->size);
  } catch (const std::bad_alloc&) {
    store.Clear();
    return CatalogError{{"cannot read", disc.Describe(entry->path), "out of memory"}, CatalogFailure::kOutOfMemory};
  }
  return std::nullopt;
}

}  // namespace qob
