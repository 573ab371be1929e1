#include "archive/entry_reasons.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "archive/zip_directory.h"

namespace qob {
namespace {

// The errno values ErrnoReason has words of its own for.
constexpr int kWorded[] = {ENOENT, EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG, EIO};

}  // namespace

std::string UnsupportedMethodReason(std::uint16_t method) {
  return "método de compresión " + std::to_string(method) + " no admitido";
}

std::string UnreadableDataReason(const std::string& detail) {
  return "datos ilegibles (" + detail + ")";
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
    default:
      return std::strerror(error);
  }
}

std::string ReasonInWords(const Error& error) {
  for (int worded : kWorded) {
    if (error.reason == std::generic_category().message(worded)) return ErrnoReason(worded);
  }
  return error.reason;
}

std::string ReadFailureReason(const Error& error) {
  return "no se pudo leer: " + ReasonInWords(error);
}

std::string DirectoryReason(const ZipDirectory& directory) {
  switch (directory.failure) {
    case ZipDirectoryFailure::NotZip:
      return "no es un archivo ZIP";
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
