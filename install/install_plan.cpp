#include "install/install_plan.h"

#include "archive/archive_listing.h"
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
      return Translate(QOB_TEXT("install", "el archivo no está en el disco"));
    case ErrorKind::kNotFound:
      return Translate(QOB_TEXT("install", "el archivo no existe"));
    case ErrorKind::kNotAFile:
      return Translate(QOB_TEXT("install", "es una carpeta, no un archivo"));
    default:
      return Translate(QOB_TEXT("install", "no se pudo leer: %1"), {refusal.reason});
  }
}

// Whether path is folder or lies within it, by whole names.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// A path with its links resolved as far as it exists, the rest normalised: where writing would really land.
std::filesystem::path WhereItLands(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path landed = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::absolute(path, ec).lexically_normal() : landed;
}

// The folder nothing may be written into: the disc's root (a folder disc's, or an image file). When the disc's root
// holds home, as when a menu folder was copied into home, only the menu folder is kept apart, or nothing in home
// could be installed.
std::filesystem::path ProtectedDiscFolder(const Disc& disc, const std::filesystem::path& home) {
  std::filesystem::path root = disc.HostPath(DiscEntry{"\\", 0, false});
  if (root.empty()) return WhereItLands(disc.Location());
  root = WhereItLands(root);
  if (!IsWithin(home, root)) return root;
  return WhereItLands(disc.HostPath(DiscEntry{disc.MenuFolder(), 0, false}));
}

Error DestinationRefused(SourceText reason) {
  return Error{"", {}, Translate(reason), ErrorKind::kBadDestination};
}

}  // namespace

Result<std::filesystem::path> PlanDestination(const Disc& disc, std::string_view destino,
                                              const std::filesystem::path& home,
                                              const std::filesystem::path& working_folder) {
  const std::string mapped = MapDestinationToHost(destino, home);
  if (mapped.empty()) return DestinationRefused(kDestinationEmpty);
  const std::filesystem::path destination = working_folder / mapped;
  const std::filesystem::path landed = WhereItLands(destination);
  const std::filesystem::path own_home = WhereItLands(home);
  if (landed == landed.root_path()) return DestinationRefused(kDestinationIsRoot);
  if (landed == own_home) return DestinationRefused(kDestinationIsHome);
  if (IsWithin(own_home, landed)) return DestinationRefused(kDestinationHoldsHome);
  if (IsWithin(landed, ProtectedDiscFolder(disc, own_home))) return DestinationRefused(kDestinationOnTheDisc);
  if (IsWithin(landed, own_home)) {
    // Settings and start-up files live in home's hidden folders (~/.config/autostart runs at the next login).
    for (const std::filesystem::path& name : landed.lexically_relative(own_home)) {
      if (name.string().starts_with('.')) return DestinationRefused(kDestinationHidden);
    }
  }
  return destination;
}

Result<OpenedArchive> OpenArchiveOnDisc(const Disc& disc, std::string_view zip_path) {
  Result<DiscFile> file = disc.Resolve(zip_path);
  if (!file)
    return Error{Translate(QOB_TEXT("install", "no se puede leer")), FileNameOf(zip_path), RefusalReason(file.error()),
                 file.error().kind};
  Result<std::unique_ptr<DiscBytes>> bytes = disc.Open(file->entry);
  if (!bytes)
    return Error{Translate(QOB_TEXT("install", "no se puede leer")), file->name,
                 Translate(QOB_TEXT("install", "no se pudo leer: %1"), {bytes.error().reason})};
  return OpenedArchive{std::move(*file), std::move(*bytes)};
}

Result<InstallJob> PlanInstall(const Disc& disc, std::string_view zip_path, std::string_view destino,
                               const std::filesystem::path& home, const std::filesystem::path& working_folder) {
  Result<OpenedArchive> archive = OpenArchiveOnDisc(disc, zip_path);
  if (!archive) {
    Error refusal = archive.error();
    refusal.what = Translate(QOB_TEXT("install", "No se pudo instalar"));
    return refusal;
  }
  Result<std::filesystem::path> destination = PlanDestination(disc, destino, home, working_folder);
  if (!destination) {
    return Error{Translate(QOB_TEXT("install", "No se pudo instalar")), archive->file.name, destination.error().reason,
                 destination.error().kind};
  }
  return InstallJob{std::move(*archive), std::move(*destination)};
}

Result<InstallJob> PlanInstall(const Disc& disc, const TitleStore& store, std::int64_t record, std::string_view destino,
                               const std::filesystem::path& home, const std::filesystem::path& working_folder) {
  return PlanInstall(disc, ZipPathOfRecord(store, record), destino, home, working_folder);
}

std::string ZipPathOfRecord(const TitleStore& store, std::int64_t record) {
  return MakeZipPath(Windows1252ToUtf8(store.Text(record, TextField::Folder)),
                     Windows1252ToUtf8(store.Text(record, TextField::FileName)));
}

std::string ReadTitleReadme(const Disc& disc, const TitleStore& store, std::int64_t record) {
  if (store.Text(record, TextField::FileName) == kMissingField) return {};
  Result<OpenedArchive> archive = OpenArchiveOnDisc(disc, ZipPathOfRecord(store, record));
  if (!archive) return {};
  return ReadArchiveContents(*archive->bytes, archive->file.name, kShownTextLimit).readme_text.text;
}

}  // namespace qob
