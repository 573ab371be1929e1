#include "text/system_reason.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "text/translate.h"

namespace qob {
namespace {

// Past the highest errno value of Linux (EHWPOISON, 133).
constexpr int kLastErrno = 134;

}  // namespace

// The texts keep the context they were first filed under ("archive"), where the installer's reasons are.
std::string ErrnoReason(int error) {
  switch (error) {
    case ENOENT:
      return Translate(QOB_TEXT("archive", "no existe"));
    case EACCES:
    case EPERM:
      return Translate(QOB_TEXT("archive", "permiso denegado"));
    case EROFS:
      return Translate(QOB_TEXT("archive", "el disco es de solo lectura"));
    case ENOSPC:
    case EDQUOT:
      return Translate(QOB_TEXT("archive", "no queda espacio en el disco"));
    case ENOTDIR:
      return Translate(QOB_TEXT("archive", "una parte de la ruta no es una carpeta"));
    case EISDIR:
      return Translate(QOB_TEXT("archive", "existe una carpeta con ese nombre"));
    case ELOOP:
      return Translate(QOB_TEXT("archive", "la ruta pasa por un enlace simbólico"));
    case ENAMETOOLONG:
      return Translate(QOB_TEXT("archive", "nombre demasiado largo"));
    case EIO:
      return Translate(QOB_TEXT("archive", "error de entrada/salida del disco"));
    case EINVAL:
      return Translate(QOB_TEXT("archive", "argumento no válido"));
    case EEXIST:
      return Translate(QOB_TEXT("archive", "ya existe"));
    case ENOMEM:
      return Translate(QOB_TEXT("archive", "no hay memoria suficiente"));
    case EMFILE:
    case ENFILE:
      return Translate(QOB_TEXT("archive", "demasiados ficheros abiertos"));
    case EFBIG:
      return Translate(QOB_TEXT("archive", "el fichero es demasiado grande"));
    case EBUSY:
    case ETXTBSY:
      return Translate(QOB_TEXT("archive", "está en uso"));
    default:
      // Spanish around the system's own words, which are English on most systems.
      return Translate(QOB_TEXT("archive", "error del sistema (%1)"), {std::strerror(error)});
  }
}

int ErrnoOfReason(std::string_view reason) {
  if (reason.empty()) return 0;
  for (int value = 1; value < kLastErrno; ++value) {
    if (reason == std::generic_category().message(value)) return value;
  }
  return 0;
}

}  // namespace qob
