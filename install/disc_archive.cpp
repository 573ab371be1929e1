#include "install/disc_archive.h"

#include <utility>

namespace qob {
namespace {

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

DiscArchive OpenDiscArchive(const Disc& disc, std::string_view zip_path) {
  DiscArchive archive;
  archive.name = FileNameOf(zip_path);
  if (disc.LeavesDisc(zip_path)) {
    archive.reason = "el archivo no está en el disco";
    return archive;
  }
  const std::optional<DiscEntry> entry = disc.Find(disc.FromMenuFolder(zip_path));
  if (!entry) {
    archive.reason = "el archivo no existe";
    return archive;
  }
  archive.name = FileNameOf(entry->path);
  if (!entry->is_file) {
    archive.reason = "es una carpeta, no un archivo";
    return archive;
  }
  Result<std::unique_ptr<DiscBytes>> bytes = disc.Open(*entry);
  if (!bytes) {
    archive.reason = "no se pudo leer: " + bytes.error().reason;
    return archive;
  }
  archive.source = std::move(*bytes);
  return archive;
}

}  // namespace qob
