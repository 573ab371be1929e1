/*
 * Builds the reasons the person reads for refused or unreadable entries and archives, each by
 * handing a Spanish source text and its fill-ins to Translate. The Error builders carry only a
 * reason and a kind, and callers add what failed and the path. LibarchiveReason maps libarchive's
 * English error texts onto a few shared reasons by their opening words. DirectoryReason picks a
 * reason by the kind of a directory's read error.
 */
#include "archive/entry_reasons.h"

#include "archive/archive_directory.h"
#include "archive/archive_kinds.h"

namespace qob {
namespace {

constexpr SourceText kDamagedData = QOB_TEXT("archive", "datos dañados");
constexpr SourceText kUnsupportedFeature = QOB_TEXT("archive", "método o función del archivo no admitidos");

}  // namespace

std::string MissingProgramReason(ArchiveKind kind) {
  return Translate(QOB_TEXT("archive", "es un archivo %1 y no se encontró el programa %2"),
                   {KindWord(kind), ProgramOf(kind)});
}

std::string ExtractWithWhat(const std::string& program) {
  return Translate(QOB_TEXT("archive", "extraer con %1"), {program});
}

// What failed and the path stay empty; the declaration defaults the kind to kOther.
Error ReasonError(std::string reason, ErrorKind kind) {
  return Error{{}, {}, std::move(reason), kind};
}

Error CancelledError() {
  return ReasonError(Translate(entry_reason::kCancelled), ErrorKind::kCancelled);
}

Error EndsEarlyError() {
  return ReasonError(Translate(entry_reason::kEndsEarly), ErrorKind::kCutShort);
}

// Keeps the source error's kind, so callers can still tell by kind what went wrong.
Error SourceReadError(const Error& error) {
  return ReasonError(ReadFailureReason(error), error.kind);
}

std::string CannotRunReason(const std::string& program, const std::string& detail) {
  // Without detail the text ends at the program name instead of with a dangling colon.
  if (detail.empty()) return Translate(QOB_TEXT("archive", "no se pudo ejecutar %1"), {program});
  return Translate(QOB_TEXT("archive", "no se pudo ejecutar %1: %2"), {program, detail});
}

std::string CannotWaitReason(const std::string& label) {
  return Translate(QOB_TEXT("archive", "no se pudo esperar al extractor %1"), {label});
}

// The signal is written as its decimal number.
std::string KilledReason(const std::string& label, int signal) {
  return Translate(QOB_TEXT("archive", "el extractor %1 terminó con la señal %2"), {label, std::to_string(signal)});
}

std::string ProgramDidNotExtractReason(const std::string& program) {
  return Translate(QOB_TEXT("archive", "el extractor %1 no pudo extraerlo"), {program});
}

std::string UnsupportedMethodReason(std::uint16_t method) {
  return Translate(QOB_TEXT("archive", "método de compresión %1 no admitido"), {std::to_string(method)});
}

std::string UnreadableDataReason(const std::string& detail) {
  return Translate(QOB_TEXT("archive", "datos ilegibles (%1)"), {detail});
}

std::string LibarchiveReason(std::string_view text) {
  // libarchive ends some texts with a line break, which would split the message line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  // The beginnings of the texts libarchive's ZIP and ISO 9660 readers give for what an archive on a disc can hold.
  struct Worded {
    std::string_view start;
    SourceText reason;
  };
  // Matched by case-sensitive prefix, and the first hit wins; "Bad " keeps its space, so only the
  // separate word matches. Example: "Truncated input\n" trims to "Truncated input" and gives
  // entry_reason::kEndsEarly's text.
  static constexpr Worded kWordedTexts[] = {
      {"Truncated", entry_reason::kEndsEarly},
      {"Damaged", kDamagedData},
      {"Invalid", kDamagedData},
      {"Bad ", kDamagedData},
      {"Corrupt", kDamagedData},
      {"Unsupported", kUnsupportedFeature},
      {"Unrecognized", kUnsupportedFeature},
      {"Directory structure contains loop", QOB_TEXT("archive", "la estructura de carpetas contiene un bucle")},
  };
  for (const Worded& worded : kWordedTexts) {
    if (text.starts_with(worded.start)) return Translate(worded.reason);
  }
  if (text.empty()) return Translate(QOB_TEXT("archive", "datos ilegibles"));
  // Any other text is kept whole, untranslated, inside the parentheses.
  return UnreadableDataReason(std::string(text));
}

std::string ReasonInWords(const Error& error) {
  // A nonzero value from ErrnoOfReason stands for a recognised errno text; zero keeps the reason's
  // own words.
  if (const int value = ErrnoOfReason(error.reason); value != 0) return ErrnoReason(value);
  return error.reason;
}

std::string ReadFailureReason(const Error& error) {
  return Translate(QOB_TEXT("archive", "no se pudo leer: %1"), {ReasonInWords(error)});
}

std::string DirectoryReason(const ArchiveDirectory& directory) {
  if (!directory.error) return {};
  switch (directory.error->kind) {
    case ErrorKind::kNotThisFormat:
      // Names the format the directory's kind promised, by KindWord.
      return Translate(QOB_TEXT("archive", "no es un archivo %1"), {KindWord(directory.kind)});
    case ErrorKind::kCutShort:
      return Translate(QOB_TEXT("archive", "el archivo está incompleto (cortado antes de su índice)"));
    case ErrorKind::kDamaged:
      return Translate(entry_reason::kDamaged);
    default:
      // The source's own read error; one without words says only that it failed.
      return directory.error->reason.empty() ? Translate(QOB_TEXT("archive", "no se pudo leer"))
                                             : ReadFailureReason(*directory.error);
  }
}

}  // namespace qob
