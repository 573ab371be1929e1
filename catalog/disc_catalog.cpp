#include "catalog/disc_catalog.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace qob {

std::optional<CatalogError> LoadCatalogFromDisc(TitleStore& store, const Disc& disc) {
  store.Clear();
  const std::optional<DiscEntry> entry = disc.FindCatalog();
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
