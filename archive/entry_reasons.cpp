#include "archive/entry_reasons.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "archive/other_archives.h"
#include "archive/zip_directory.h"

namespace qob {
namespace {

// Past the highest errno value of Linux (EHWPOISON, 133).
constexpr int kLastErrno = 134;

}  // namespace

std::string MissingProgramReason(ArchiveKind kind) {
  return std::string("es un archivo ") + KindWord(kind) + " y no se encontró el programa " + ProgramOf(kind);
}

std::string ProgramDidNotExtractReason(const std::string& program) {
  return "el extractor " + program + " no pudo extraerlo";
}

std::string UnsupportedMethodReason(std::uint16_t method) {
  return "método de compresión " + std::to_string(method) + " no admitido";
}

std::string UnreadableDataReason(const std::string& detail) {
  return "datos ilegibles (" + detail + ")";
}

std::string LibarchiveReason(std::string_view text) {
  // libarchive ends some texts with a line break, which would split the message line.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  // The beginnings of the texts libarchive's ZIP and ISO 9660 readers give for what an archive on a disc can hold.
  struct Worded {
    std::string_view start;
    const char* reason;
  };
  static constexpr Worded kWordedTexts[] = {
      {"Truncated", entry_reason::kEndsEarly},
      {"Damaged", "datos dañados"},
      {"Invalid", "datos dañados"},
      {"Bad ", "datos dañados"},
      {"Corrupt", "datos dañados"},
      {"Unsupported", "método o función del archivo no admitidos"},
      {"Unrecognized", "método o función del archivo no admitidos"},
      {"Directory structure contains loop", "la estructura de carpetas contiene un bucle"},
  };
  for (const Worded& worded : kWordedTexts) {
    if (text.starts_with(worded.start)) return worded.reason;
  }
  if (text.empty()) return "datos ilegibles";
  return UnreadableDataReason(std::string(text));
}

std::string ErrnoReason(int error) {
  switch (error) {
    case ENOENT:
      return "no existe";
    case EACCES:
    case EPERM:
      return "permiso denegado";
    case EROFS:
      return "el disco es de solo lectura";
    case ENOSPC:
    case EDQUOT:
      return "no queda espacio en el disco";
    case ENOTDIR:
      return "una parte de la ruta no es una carpeta";
    case EISDIR:
      return "existe una carpeta con ese nombre";
    case ELOOP:
      return "la ruta pasa por un enlace simbólico";
    case ENAMETOOLONG:
      return "nombre demasiado largo";
    case EIO:
      return "error de entrada/salida del disco";
    case EINVAL:
      return "argumento no válido";
    case EEXIST:
      return "ya existe";
    case ENOMEM:
      return "no hay memoria suficiente";
    case EMFILE:
    case ENFILE:
      return "demasiados ficheros abiertos";
    case EFBIG:
      return "el fichero es demasiado grande";
    case EBUSY:
    case ETXTBSY:
      return "está en uso";
    default:
      // Spanish around the system's own words, which are English on most systems.
      return std::string("error del sistema (") + std::strerror(error) + ")";
  }
}

std::string ReasonInWords(const Error& error) {
  for (int value = 1; value < kLastErrno; ++value) {
    if (error.reason == std::generic_category().message(value)) return ErrnoReason(value);
  }
  return error.reason;
}

std::string ReadFailureReason(const Error& error) {
  return "no se pudo leer: " + ReasonInWords(error);
}

std::string DirectoryReason(const ZipDirectory& directory) {
  switch (directory.failure) {
    case ZipDirectoryFailure::NotZip:
      return std::string("no es un archivo ") + KindWord(directory.kind);
    case ZipDirectoryFailure::Truncated:
      return "el archivo está incompleto (cortado antes de su índice)";
    case ZipDirectoryFailure::Damaged:
      return entry_reason::kDamaged;
    case ZipDirectoryFailure::ReadError:
      return directory.read_error ? ReadFailureReason(*directory.read_error) : "no se pudo leer";
    case ZipDirectoryFailure::None:
      break;
  }
  return {};
}

}  // namespace qob
