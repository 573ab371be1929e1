#include "catalog/disc_catalog.h"

#include <cerrno>
#include <system_error>

namespace qob {

namespace {
// Larger than any catalog a disc could hold: a bigger "ficheros.txt" is a damaged or hostile file.
constexpr std::uint64_t kMaxCatalogBytes = std::uint64_t{4} << 30;
}  // namespace

std::optional<CatalogError> LoadCatalogFromDisc(TitleStore& store, const Disc& disc) {
  store.Clear();
  const std::optional<DiscEntry> entry = disc.FindCatalog();
  if (!disc.IsImage()) {
    // A folder's catalog is read by the file loader, which reads a large file with two threads.
    const std::filesystem::path file =
        entry ? disc.HostPath(*entry) : std::filesystem::path(disc.Describe(disc.MenuFolder())) / "ficheros.txt";
    return LoadCatalogFile(store, file);
  }
  if (!entry) {
    return CatalogError{disc.Describe(disc.MenuFolder()), disc.MenuFolder() == "\\"
                                                              ? "no ficheros.txt in the root or a first-level folder"
                                                              : std::generic_category().message(ENOENT)};
  }
  DiscResult<std::unique_ptr<DiscBytes>> source = disc.Open(*entry);
  if (!source) return CatalogError{disc.Describe(entry->path), source.error().reason};
  DiscResult<WholeFile> whole = ReadAll(**source, kMaxCatalogBytes);
  if (!whole) return CatalogError{disc.Describe(entry->path), whole.error().reason};
  store.LoadFromBytes(std::move(whole->bytes), whole->size);
  return std::nullopt;
}

}  // namespace qob
