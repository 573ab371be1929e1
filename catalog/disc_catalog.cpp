#include "catalog/disc_catalog.h"

#include <cerrno>
#include <system_error>

#include "catalog/description_catalog.h"
#include "host/host_paths.h"

namespace qob {
namespace {

// Why a catalog the disc's rule refused is not read; none when the name is a folder's, which is no catalog, as if
// there were none. What the name is comes before where it leads: a FIFO or a device is no catalog wherever it lies,
// and is named so; a file that a link would take off the disc is refused as an archive would be.
std::optional<Error> CatalogRefusal(const Disc& disc, const Error& refused) {
  const std::filesystem::path menu = disc.HostPath(DiscEntry{disc.MenuFolder(), 0, false});
  if (menu.empty()) {
    if (refused.kind == ErrorKind::kNotAFile) return std::nullopt;  // an image holds no FIFOs: a folder
  } else {
    const std::filesystem::path file = FindCatalogFile(menu);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (!ec && std::filesystem::is_directory(status)) return std::nullopt;
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      return Error{"cannot read", file, "not a regular file", ErrorKind::kNotAFile};
    }
  }
  return Error{"cannot read", disc.Describe(disc.FromMenuFolder("ficheros.txt")), refused.reason, refused.kind};
}

}  // namespace

std::optional<Error> LoadCatalogFromDisc(TitleStore& store, const Disc& disc, std::vector<std::string>* notices) {
  store.Clear();
  const std::filesystem::path cache = CacheFolder();
  const std::filesystem::path kept_catalogs = cache.empty() ? cache : cache / "catalogs";
  // A catalog built for this disc before, from what has not changed since, is trusted before the disc is searched:
  // a ficheros.txt added since would have changed a folder's time or the image.
  if (disc.MenuFolder() == "\\" && LoadKeptDescriptionCatalog(store, disc, kept_catalogs)) return std::nullopt;
  const Result<DiscEntry> entry = disc.FindCatalog();
  if (!entry && entry.error().kind != ErrorKind::kNotFound) {
    if (std::optional<Error> refusal = CatalogRefusal(disc, entry.error())) return refusal;
  }
  // A disc opened at its root that holds no catalog there nor in a first-level folder: its titles are what its own
  // description files and archives say, when they say anything.
  if (!entry && disc.MenuFolder() == "\\") {
    if (LoadDescriptionCatalog(store, disc, kept_catalogs, notices) > 0) return std::nullopt;
    store.Clear();
    return Error{"cannot read", disc.Describe(disc.MenuFolder()),
                 "no ficheros.txt in the root or a first-level folder, and no archive or described file",
                 ErrorKind::kNotFound};
  }
  if (!entry) {
    return Error{"cannot read", disc.Describe(disc.FromMenuFolder("ficheros.txt")),
                 std::generic_category().message(ENOENT), ErrorKind::kNotFound};
  }
  Result<std::unique_ptr<DiscBytes>> source = disc.Open(*entry);
  if (!source) return Error{"cannot read", disc.Describe(entry->path), source.error().reason, source.error().kind};
  return LoadCatalogBytes(store, **source, disc.Describe(entry->path));
}

}  // namespace qob
