#include "install/install_plan.h"

#include "host/host_paths.h"
#include "install/install_command.h"
#include "text/windows1252.h"

namespace qob {
namespace {

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A refusal of Resolve in the words the menu has always used for it.
std::string RefusalReason(const Error& refusal) {
  switch (refusal.kind) {
    case ErrorKind::kOutsideDisc:
      return "el archivo no está en el disco";
    case ErrorKind::kNotFound:
      return "el archivo no existe";
    case ErrorKind::kNotAFile:
      return "es una carpeta, no un archivo";
    default:
      return "no se pudo leer: " + refusal.reason;
  }
}

}  // namespace

Result<OpenedArchive> OpenArchiveOnDisc(const Disc& disc, std::string_view zip_path) {
  Result<DiscFile> file = disc.Resolve(zip_path);
  if (!file) return Error{"no se puede leer", FileNameOf(zip_path), RefusalReason(file.error()), file.error().kind};
  Result<std::unique_ptr<DiscBytes>> bytes = disc.Open(file->entry);
  if (!bytes) return Error{"no se puede leer", file->name, "no se pudo leer: " + bytes.error().reason};
  return OpenedArchive{std::move(*file), std::move(*bytes)};
}

Result<InstallJob> PlanInstall(const Disc& disc, std::string_view zip_path, std::string_view destino,
                               const std::filesystem::path& home, const std::filesystem::path& working_folder) {
  Result<OpenedArchive> archive = OpenArchiveOnDisc(disc, zip_path);
  if (!archive) {
    Error refusal = archive.error();
    refusal.what = "No se pudo instalar";
    return refusal;
  }
  return InstallJob{std::move(*archive), working_folder / MapDestinationToHost(destino, home)};
}

Result<InstallJob> PlanInstall(const Disc& disc, const TitleStore& store, std::int64_t record, std::string_view destino,
                               const std::filesystem::path& home, const std::filesystem::path& working_folder) {
  return PlanInstall(disc, ZipPathOfRecord(store, record), destino, home, working_folder);
}

std::string ZipPathOfRecord(const TitleStore& store, std::int64_t record) {
  return MakeZipPath(Windows1252ToUtf8(store.Text(record, TextField::Folder)),
                     Windows1252ToUtf8(store.Text(record, TextField::FileName)));
}

}  // namespace qob
