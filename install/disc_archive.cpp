#include "install/disc_archive.h"

#include <cerrno>
#include <span>
#include <utility>

namespace qob {
namespace {

// A file of a disc as the installer reads an archive.
class DiscArchiveSource final : public ByteSource {
 public:
  explicit DiscArchiveSource(std::unique_ptr<DiscBytes> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t Size() const override { return bytes_->Size(); }

  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    Result<std::size_t> got = bytes_->ReadAt(offset, std::span<char>(static_cast<char*>(buffer), size));
    if (!got) {
      errno = EIO;
      return -1;
    }
    return static_cast<std::int64_t>(*got);
  }

 private:
  std::unique_ptr<DiscBytes> bytes_;
};

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::shared_ptr<ByteSource> MakeDiscArchiveSource(std::unique_ptr<DiscBytes> bytes) {
  return std::make_shared<DiscArchiveSource>(std::move(bytes));
}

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
  archive.source = MakeDiscArchiveSource(std::move(*bytes));
  return archive;
}

}  // namespace qob
