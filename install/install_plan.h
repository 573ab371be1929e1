#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/title_store.h"
#include "disc/disc.h"
#include "text/translate.h"

namespace qob {

// A title's archive found on the disc by the one rule (Disc::Resolve) and opened: what every way of reading an
// archive (installing, F3, qobcat ls and show) starts from.
struct OpenedArchive {
  DiscFile file;                     // where it lies, its name and how a person reads its place
  std::shared_ptr<DiscBytes> bytes;  // read straight off the disc: from an image no copy is made
};

// The archive zip_path names (from the menu folder, as MakeZipPath writes it), or why it cannot be read: an error
// "no se puede leer NAME: reason" whose reason is the refusal in the menu's words ("el archivo no está en el disco",
// "el archivo no existe", "es una carpeta, no un archivo", "no se pudo leer: ...") and whose kind is Resolve's.
Result<OpenedArchive> OpenArchiveOnDisc(const Disc& disc, std::string_view zip_path);

// An installation as every way of installing runs it: the menu in its own process, the menu through unzip32
// (which reads archive.file: its host file, or a copy of it out of an image), and qobcat install.
struct InstallJob {
  OpenedArchive archive;
  std::filesystem::path destination;  // the host folder the archive is unpacked into
};

// Why a destination is refused, in the words the menu and qobcat show after "No se pudo instalar NAME: " (Spanish
// sources, for Translate).
inline constexpr SourceText kDestinationEmpty = QOB_TEXT("install", "no se ha indicado la carpeta de destino");
inline constexpr SourceText kDestinationIsHome =
    QOB_TEXT("install", "la carpeta de destino no puede ser la carpeta personal");
inline constexpr SourceText kDestinationHoldsHome =
    QOB_TEXT("install", "la carpeta de destino no puede contener la carpeta personal");
inline constexpr SourceText kDestinationIsRoot =
    QOB_TEXT("install", "la carpeta de destino no puede ser la raíz del disco");
inline constexpr SourceText kDestinationOnTheDisc =
    QOB_TEXT("install", "la carpeta de destino no puede estar dentro del disco");
inline constexpr SourceText kDestinationHidden =
    QOB_TEXT("install", "la carpeta de destino no puede estar en una carpeta oculta de la carpeta personal");

// The host folder destino names (as typed: "C:\X", "X" and "\X" are home's X, "/x" a path of this host), taken
// from working_folder when it stays relative; or, as an error whose reason is one of the texts above, why no title
// may be installed there nor run from there: it is empty, the home folder itself or a folder holding it (the root
// among them), inside the disc (folder or image), or within a hidden folder of home. Links are followed, so a link
// to home is home.
Result<std::filesystem::path> PlanDestination(const Disc& disc, std::string_view destino,
                                              const std::filesystem::path& home,
                                              const std::filesystem::path& working_folder = {});

// The installation of the archive zip_path names into destino (mapped as PlanDestination maps it), taken from
// working_folder when it stays relative (empty: the process's current folder, and the destination shown as given);
// or the refusal, "No se pudo instalar NAME: reason" with OpenArchiveOnDisc's reason and kind, or PlanDestination's
// reason and the kind kBadDestination. Nothing may be written or started before it.
Result<InstallJob> PlanInstall(const Disc& disc, std::string_view zip_path, std::string_view destino,
                               const std::filesystem::path& home, const std::filesystem::path& working_folder = {});

// The same for a record of the catalog, its archive path built as the menu builds it.
Result<InstallJob> PlanInstall(const Disc& disc, const TitleStore& store, std::int64_t record, std::string_view destino,
                               const std::filesystem::path& home, const std::filesystem::path& working_folder = {});

// The archive path of a record as the menu builds it ("..\UTIL\EDITOR.ZIP"), UTF-8.
std::string ZipPathOfRecord(const TitleStore& store, std::int64_t record);

// The text of a record's read-me as F3 shows it (ReadArchiveContents, at most kShownTextLimit bytes; UTF-8),
// read off the disc; empty when the title has no archive, its archive holds no read-me or cannot be read.
std::string ReadTitleReadme(const Disc& disc, const TitleStore& store, std::int64_t record);

}  // namespace qob
