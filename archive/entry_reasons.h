#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/error.h"
#include "text/system_reason.h"
#include "text/translate.h"

// Why an entry (or a whole archive) is left out or cannot be read, in the words the person reads: written once here
// for installing, checking and reading an entry alike. Each is a Spanish source text; Translate gives it in the
// language in use.
namespace qob {

struct ArchiveDirectory;
enum class ArchiveKind;

namespace entry_reason {
// An entry's path that would land outside the destination (CheckEntryPath).
inline constexpr SourceText kInvalidName = QOB_TEXT("archive", "nombre no válido");
inline constexpr SourceText kAbsolutePath = QOB_TEXT("archive", "ruta absoluta");
inline constexpr SourceText kDrivePath = QOB_TEXT("archive", "ruta con letra de unidad");
inline constexpr SourceText kLeavesDestination = QOB_TEXT("archive", "sale de la carpeta de destino");
inline constexpr SourceText kEmptyName = QOB_TEXT("archive", "nombre vacío");
// An entry left out or unreadable, or the whole archive.
inline constexpr SourceText kDamaged = QOB_TEXT("archive", "el archivo está dañado");
inline constexpr SourceText kEntryDoesNotMatch =
    QOB_TEXT("archive", "el archivo está dañado (la entrada no coincide con su índice)");
inline constexpr SourceText kNotFoundInArchive = QOB_TEXT("archive", "no se encontró en el archivo");
inline constexpr SourceText kNoSuchEntry = QOB_TEXT("archive", "no existe esa entrada");
inline constexpr SourceText kEncrypted = QOB_TEXT("archive", "está cifrado");
inline constexpr SourceText kSharesData = QOB_TEXT("archive", "comparte sus datos con otra entrada");
inline constexpr SourceText kOverlapsData = QOB_TEXT("archive", "sus datos se solapan con los de otra entrada");
inline constexpr SourceText kUnsupportedType = QOB_TEXT("archive", "tipo de entrada no admitido");
inline constexpr SourceText kLinkLeadsOut = QOB_TEXT("archive", "enlace que apunta fuera de la carpeta de destino");
inline constexpr SourceText kLinkTooLong = QOB_TEXT("archive", "enlace demasiado largo");
inline constexpr SourceText kBadCrc = QOB_TEXT("archive", "datos dañados (CRC incorrecto)");
inline constexpr SourceText kLongerThanDeclared = QOB_TEXT("archive", "datos dañados (más largos de lo que declara)");
inline constexpr SourceText kShorterThanDeclared = QOB_TEXT("archive", "datos dañados (más cortos de lo que declara)");
inline constexpr SourceText kBlocksOutOfOrder = QOB_TEXT("archive", "datos ilegibles (bloques fuera de orden)");
inline constexpr SourceText kEndsEarly = QOB_TEXT("archive", "datos ilegibles (el archivo termina antes)");
inline constexpr SourceText kOldMethodWithoutUnzip =
    QOB_TEXT("archive", "usa compresión antigua (shrink o implode) y no se encontró el programa unzip");
inline constexpr SourceText kUnzipDidNotExtract = QOB_TEXT("archive", "el extractor unzip no pudo extraerlo");
inline constexpr SourceText kUnzipDidNotTest = QOB_TEXT("archive", "el extractor unzip no pudo comprobarlo");
inline constexpr SourceText kNoTemporaryFolder = QOB_TEXT("archive", "no se pudo crear una carpeta temporal");
inline constexpr SourceText kCancelled = QOB_TEXT("archive", "cancelado");
inline constexpr SourceText kCopyNotMade = QOB_TEXT("archive", "no se pudo crear una copia temporal del archivo");
inline constexpr SourceText kCopyNotWritten = QOB_TEXT("archive", "no se pudo escribir una copia temporal del archivo");
inline constexpr SourceText kTooLargeForUnzip =
    QOB_TEXT("archive", "el archivo es demasiado grande para el extractor unzip");
inline constexpr SourceText kFolder = QOB_TEXT("archive", "es una carpeta");
inline constexpr SourceText kNotText = QOB_TEXT("archive", "no es un texto (parece un programa o datos)");
}  // namespace entry_reason

// What failed, the first words of an Error of archive/ ("leer el archivo: ...").
namespace entry_what {
inline constexpr SourceText kReadArchive = QOB_TEXT("archive", "leer el archivo");
inline constexpr SourceText kMakeTemporaryFolder = QOB_TEXT("archive", "crear una carpeta temporal");
inline constexpr SourceText kExtractWithUnzip = QOB_TEXT("archive", "extraer con unzip");
inline constexpr SourceText kCannotRead = QOB_TEXT("archive", "no se puede leer");
inline constexpr SourceText kCannotShow = QOB_TEXT("archive", "no se puede mostrar");
}  // namespace entry_what

// "extraer con arj": what failed when a kind's program could not unpack the copy.
std::string ExtractWithWhat(const std::string& program);

// The errors of archive/'s own steps (copying entries aside, running a program), their reason in the person's
// words; the caller gives what failed and the path. A cancel is ErrorKind::kCancelled.
Error ReasonError(std::string reason, ErrorKind kind = ErrorKind::kOther);
Error CancelledError();
// The archive ends before an entry's bytes do: entry_reason::kEndsEarly, ErrorKind::kCutShort.
Error EndsEarlyError();
// A failed read of the archive's bytes: ReadFailureReason, the source's kind kept.
Error SourceReadError(const Error& error);

// Why an extractor (label: its name) could not be run or was stopped: "no se pudo ejecutar unzip: ...", "el extractor
// unzip terminó con la señal 9", ...
std::string CannotRunReason(const std::string& program, const std::string& detail = {});
std::string CannotWaitReason(const std::string& label);
std::string KilledReason(const std::string& label, int signal);

// An ARJ or ARC archive whose program is not installed: "es un archivo ARJ y no se encontró el programa arj".
std::string MissingProgramReason(ArchiveKind kind);

// An entry the program of an ARJ or ARC archive wrote nothing for: "el extractor arj no pudo extraerlo".
std::string ProgramDidNotExtractReason(const std::string& program);

// "método de compresión N no admitido".
std::string UnsupportedMethodReason(std::uint16_t method);

// "datos ilegibles (what libarchive said)".
std::string UnreadableDataReason(const std::string& detail);

// The reason of a libarchive error text in words: Spanish for those the installer can meet, else
// "datos ilegibles (the text)"; on one line.
std::string LibarchiveReason(std::string_view text);

// The reason of a core Error in the menu's words: ErrnoReason's where the reason is the system's own text of one of
// its errno values (as the core words them, std::generic_category), else the reason as it is.
std::string ReasonInWords(const Error& error);

// A failed read of the archive's bytes in the menu's words: "no se pudo leer: " and ReasonInWords.
std::string ReadFailureReason(const Error& error);

// Why an archive's directory could not be read (its error's kind: not the kind its name promised, cut short,
// damaged, or the source's read error), in the words the installer uses; empty when it was read.
std::string DirectoryReason(const ArchiveDirectory& directory);

}  // namespace qob
