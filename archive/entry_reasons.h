#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/error.h"
#include "text/translate.h"

// Why an entry (or a whole archive) is left out or cannot be read, in the words the person reads: written once here
// for installing, checking and reading an entry alike. Each is a Spanish source text; Translate gives it in the
// language in use.
namespace qob {

struct ZipDirectory;
enum class ArchiveKind;

namespace entry_reason {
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
}  // namespace entry_reason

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

// The reason of an errno value in words, as the menu shows it: the one table from errno to words.
std::string ErrnoReason(int error);

// The reason of a core Error in the menu's words: ErrnoReason's where the reason is the system's own text of one of
// its errno values (as the core words them, std::generic_category), else the reason as it is.
std::string ReasonInWords(const Error& error);

// A failed read of the archive's bytes in the menu's words: "no se pudo leer: " and ReasonInWords.
std::string ReadFailureReason(const Error& error);

// Why a ZIP directory could not be read, in the words the installer uses; empty when it was read.
std::string DirectoryReason(const ZipDirectory& directory);

}  // namespace qob
