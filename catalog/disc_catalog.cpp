#include "catalog/disc_catalog.h"

#include "catalog/description_catalog.h"
#include "host/host_paths.h"

namespace qob {

std::optional<Error> LoadCatalogFromDisc(TitleStore& store, const Disc& disc) {
  store.Clear();
  const std::filesystem::path cache = CacheFolder();
  const std::filesystem::path kept_catalogs = cache.empty() ? cache : cache / "catalogs";
  // A catalog built for this disc before, from what has not changed since, is trusted before the disc is searched:
  // a ficheros.txt added since would have changed a folder's time or the image.
  if (disc.MenuFolder() == "\\" && LoadKeptDescriptionCatalog(store, disc, kept_catalogs)) return std::nullopt;
  const Result<DiscEntry> entry = disc.FindCatalog();
  // A catalog that a link would take off the disc is refused as an archive would be, never read.
  if (!entry && entry.error().kind == ErrorKind::kOutsideDisc) {
    return Error{"cannot read", disc.Describe(disc.FromMenuFolder("ficheros.txt")), entry.error().reason,
                 ErrorKind::kOutsideDisc};
  }
  // A disc opened at its root that holds no catalog there nor in a first-level folder: its titles are what its own
  // description files and archives say, when they say anything.
  if (!entry && disc.MenuFolder() == "\\") {
    if (LoadDescriptionCatalog(store, disc, kept_catalogs) > 0) return std::nullopt;
    store.Clear();
    return Error{"cannot read", disc.Describe(disc.MenuFolder()),
                 "no ficheros.txt in the root or a first-level folder, and no archive or described file",
                 ErrorKind::kNotFound};
  }
  if (!entry) {
    return Error{"cannot read", disc.Describe(disc.FromMenuFolder("ficheros.txt")), entry.error().reason,
                 entry.error().kind};
  }
  Result<std::unique_ptr<DiscBytes>> source = disc.Open(*entry);
  if (!source) return Error{"cannot read", disc.Describe(entry->path), source.error().reason, source.error().kind};
  return LoadCatalogBytes(store, **source, disc.Describe(entry->path));
}

}  // namespace qob
