#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/error.h"

// Why an entry (or a whole archive) is left out or cannot be read, in the words the person reads: written once here
// for installing, checking and reading an entry alike.
namespace qob {

struct ZipDirectory;
enum class ArchiveKind;

namespace entry_reason {
inline constexpr const char* kDamaged = "el archivo está dañado";
inline constexpr const char* kEntryDoesNotMatch = "el archivo está dañado (la entrada no coincide con su índice)";
inline constexpr const char* kNotFoundInArchive = "no se encontró en el archivo";
inline constexpr const char* kNoSuchEntry = "no existe esa entrada";
inline constexpr const char* kEncrypted = "está cifrado";
inline constexpr const char* kSharesData = "comparte sus datos con otra entrada";
inline constexpr const char* kOverlapsData = "sus datos se solapan con los de otra entrada";
inline constexpr const char* kUnsupportedType = "tipo de entrada no admitido";
inline constexpr const char* kLinkLeadsOut = "enlace que apunta fuera de la carpeta de destino";
inline constexpr const char* kLinkTooLong = "enlace demasiado largo";
inline constexpr const char* kBadCrc = "datos dañados (CRC incorrecto)";
inline constexpr const char* kLongerThanDeclared = "datos dañados (más largos de lo que declara)";
inline constexpr const char* kShorterThanDeclared = "datos dañados (más cortos de lo que declara)";
inline constexpr const char* kBlocksOutOfOrder = "datos ilegibles (bloques fuera de orden)";
inline constexpr const char* kEndsEarly = "datos ilegibles (el archivo termina antes)";
inline constexpr const char* kOldMethodWithoutUnzip =
    "usa compresión antigua (shrink o implode) y no se encontró el programa unzip";
inline constexpr const char* kUnzipDidNotExtract = "el extractor unzip no pudo extraerlo";
inline constexpr const char* kUnzipDidNotTest = "el extractor unzip no pudo comprobarlo";
inline constexpr const char* kNoTemporaryFolder = "no se pudo crear una carpeta temporal";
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
