#include "translations/error_text.h"

#include <QCoreApplication>
#include <span>
#include <string_view>
#include <vector>

#include "text/system_reason.h"

namespace qob {
namespace {

constexpr const char* kContext = "CoreError";

// One of the core's English phrases, %1 to %9 standing for its variable parts, and its Spanish source text, which
// names the same parts.
struct Phrase {
  std::string_view english;
  const char* spanish;
};

// Every reason the core gives in English that a window can show; a new one in the core is a new row here.
constexpr Phrase kReasons[] = {
    // Opening a disc or an image.
    {"the zip file holds no disc image (%1)",
     QT_TRANSLATE_NOOP("CoreError", "el fichero zip no contiene ninguna imagen de disco (%1)")},
    {"it holds no disc image (%1)", QT_TRANSLATE_NOOP("CoreError", "no contiene ninguna imagen de disco (%1)")},
    {"it holds no disc image", QT_TRANSLATE_NOOP("CoreError", "no contiene ninguna imagen de disco")},
    {"not a disc image (no ISO 9660 file system found)",
     QT_TRANSLATE_NOOP("CoreError", "no es una imagen de disco (no tiene un sistema de ficheros ISO 9660)")},
    {"no ficheros.txt in the root or a first-level folder, and no archive or described file",
     QT_TRANSLATE_NOOP("CoreError",
                       "no hay ficheros.txt en la raíz ni en una carpeta de primer nivel, ni archivos ni ficheros "
                       "descritos")},
    {"no ficheros.txt in the folder or a first-level folder",
     QT_TRANSLATE_NOOP("CoreError", "no hay ficheros.txt en la carpeta ni en una carpeta de primer nivel")},
    {"%1 is encrypted", QT_TRANSLATE_NOOP("CoreError", "%1 está cifrado")},
    {"it holds audio tracks only", QT_TRANSLATE_NOOP("CoreError", "solo contiene pistas de audio")},
    {"%1 is damaged or cut short", QT_TRANSLATE_NOOP("CoreError", "%1 está dañado o incompleto")},
    {"not a cue sheet (%1)", QT_TRANSLATE_NOOP("CoreError", "no es una hoja CUE (%1)")},
    {"not a CloneCD control file (%1)", QT_TRANSLATE_NOOP("CoreError", "no es un fichero de control de CloneCD (%1)")},
    {"not an Alcohol descriptor (%1)", QT_TRANSLATE_NOOP("CoreError", "no es un descriptor de Alcohol (%1)")},
    {"it lists no TRACK", QT_TRANSLATE_NOOP("CoreError", "no enumera ninguna pista (TRACK)")},
    {"no raw sector sync pattern",
     QT_TRANSLATE_NOOP("CoreError", "no tiene la marca de sincronía de los sectores en bruto")},
    {"%1 is not a file", QT_TRANSLATE_NOOP("CoreError", "%1 no es un fichero")},
    {"%1 is stored in a form the menu cannot read (compressed, or in several pieces)",
     QT_TRANSLATE_NOOP("CoreError",
                       "%1 está guardado de una forma que el menú no puede leer (comprimido o en trozos)")},
    // A zip file's directory.
    {"it is not a zip file", QT_TRANSLATE_NOOP("CoreError", "no es un fichero zip")},
    {"it has entries but no end of central directory (cut short?)",
     QT_TRANSLATE_NOOP("CoreError", "tiene entradas pero no el final de su directorio central (¿está cortado?)")},
    {"its central directory is damaged", QT_TRANSLATE_NOOP("CoreError", "su directorio central está dañado")},
    {"the header of %1 is damaged", QT_TRANSLATE_NOOP("CoreError", "la cabecera de %1 está dañada")},
    {"%1 reaches past the end of the file (cut short?)",
     QT_TRANSLATE_NOOP("CoreError", "%1 pasa del final del fichero (¿está cortado?)")},
    // Reading a file.
    {"not a regular file", QT_TRANSLATE_NOOP("CoreError", "no es un fichero normal")},
    {"larger than 4 GiB", QT_TRANSLATE_NOOP("CoreError", "mide más de 4 GiB")},
    {"it is larger than %1 bytes (%2)", QT_TRANSLATE_NOOP("CoreError", "mide más de %1 bytes (%2)")},
    {"not enough memory to read it", QT_TRANSLATE_NOOP("CoreError", "no hay memoria suficiente para leerlo")},
    {"out of memory", QT_TRANSLATE_NOOP("CoreError", "no hay memoria suficiente")},
    {"the file ends early (it is %1 bytes long)",
     QT_TRANSLATE_NOOP("CoreError", "el fichero termina antes de tiempo (mide %1 bytes)")},
    {"the file ends early", QT_TRANSLATE_NOOP("CoreError", "el fichero termina antes de tiempo")},
    {"cannot read its size and time", QT_TRANSLATE_NOOP("CoreError", "no se pueden leer su tamaño y su fecha")},
    {"in %1: %2", QT_TRANSLATE_NOOP("CoreError", "en %1: %2")},
    // A path of the catalog.
    {"nothing at %1", QT_TRANSLATE_NOOP("CoreError", "no hay nada en %1")},
    {"%1 is not a folder", QT_TRANSLATE_NOOP("CoreError", "%1 no es una carpeta")},
    {"too many symbolic links", QT_TRANSLATE_NOOP("CoreError", "demasiados enlaces simbólicos")},
    {"it climbs above the disc's root", QT_TRANSLATE_NOOP("CoreError", "sube por encima de la raíz del disco")},
    {"a rooted path leads to the host, not the disc",
     QT_TRANSLATE_NOOP("CoreError", "una ruta absoluta lleva al equipo, no al disco")},
    {"a drive letter leads to the host, not the disc",
     QT_TRANSLATE_NOOP("CoreError", "una letra de unidad lleva al equipo, no al disco")},
    {"it cannot be copied out of the image", QT_TRANSLATE_NOOP("CoreError", "no se puede copiar fuera de la imagen")},
    // The shelf.
    {"the file is another program's database, not a shelf",
     QT_TRANSLATE_NOOP("CoreError", "el fichero es una base de datos de otro programa, no una estantería")},
    {"the disc holds too many titles", QT_TRANSLATE_NOOP("CoreError", "el disco tiene demasiados títulos")},
    {"the shelf holds too many discs", QT_TRANSLATE_NOOP("CoreError", "la estantería tiene demasiados discos")},
};

// What failed, as the core words it; a what it already worded in the language in use is shown as it is.
constexpr Phrase kWhats[] = {
    {"cannot read", QT_TRANSLATE_NOOP("CoreError", "no se puede leer")},
    {"cannot open", QT_TRANSLATE_NOOP("CoreError", "no se puede abrir")},
    {"cannot find", QT_TRANSLATE_NOOP("CoreError", "no se encuentra")},
    {"cannot write", QT_TRANSLATE_NOOP("CoreError", "no se puede escribir")},
    {"cannot start", QT_TRANSLATE_NOOP("CoreError", "no se puede iniciar")},
    {"cannot run", QT_TRANSLATE_NOOP("CoreError", "no se puede ejecutar")},
    {"cannot read the zip file", QT_TRANSLATE_NOOP("CoreError", "no se puede leer el fichero zip")},
    {"cannot read the archive", QT_TRANSLATE_NOOP("CoreError", "no se puede leer el archivo")},
    {"cannot read the zipped image", QT_TRANSLATE_NOOP("CoreError", "no se puede leer la imagen comprimida")},
    {"cannot read the file tree of", QT_TRANSLATE_NOOP("CoreError", "no se puede leer el árbol de ficheros de")},
    {"cannot read the cue sheet", QT_TRANSLATE_NOOP("CoreError", "no se puede leer la hoja CUE")},
    {"cannot open the CHD image", QT_TRANSLATE_NOOP("CoreError", "no se puede abrir la imagen CHD")},
    {"cannot unpack the image into", QT_TRANSLATE_NOOP("CoreError", "no se puede desempaquetar la imagen en")},
    {"cannot open the shelf", QT_TRANSLATE_NOOP("CoreError", "no se puede abrir la estantería")},
    {"cannot add", QT_TRANSLATE_NOOP("CoreError", "no se puede añadir")},
    {"not on the disc", QT_TRANSLATE_NOOP("CoreError", "no está en el disco")},
};

// Whether text is pattern with its %N filled in; the parts are the fills, by number. A fill is never empty, and the
// first way that matches is taken.
bool Matches(std::string_view pattern, std::string_view text, std::vector<std::string_view>& parts) {
  if (pattern.empty()) return text.empty();
  if (pattern.size() >= 2 && pattern[0] == '%' && pattern[1] >= '1' && pattern[1] <= '9') {
    const auto index = static_cast<std::size_t>(pattern[1] - '1');
    if (parts.size() <= index) parts.resize(index + 1);
    for (std::size_t length = 1; length <= text.size(); ++length) {
      parts[index] = text.substr(0, length);
      if (Matches(pattern.substr(2), text.substr(length), parts)) return true;
    }
    return false;
  }
  return !text.empty() && pattern[0] == text[0] && Matches(pattern.substr(1), text.substr(1), parts);
}

QString Reworded(std::string_view text, int depth);

// The fills of a phrase are names and numbers, or a reason of their own ("not a cue sheet (No such file or
// directory)"): each is reworded when it is a phrase of the core.
QString FromPhrases(std::span<const Phrase> phrases, std::string_view text, int depth) {
  for (const Phrase& phrase : phrases) {
    std::vector<std::string_view> parts;
    if (!Matches(phrase.english, text, parts)) continue;
    const QString pattern = QCoreApplication::translate(kContext, phrase.spanish);
    // Filled in one pass, so a %N inside a name is never taken for a mark.
    QString shown;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
      const QChar next = i + 1 < pattern.size() ? pattern[i + 1] : QChar();
      if (pattern[i] == QLatin1Char('%') && next >= QLatin1Char('1') && next <= QLatin1Char('9') &&
          static_cast<std::size_t>(next.unicode() - '1') < parts.size()) {
        shown += Reworded(parts[next.unicode() - '1'], depth + 1);
        ++i;
      } else {
        shown += pattern[i];
      }
    }
    return shown;
  }
  return QString::fromStdString(std::string(text));
}

QString Reworded(std::string_view text, int depth) {
  if (const int value = ErrnoOfReason(text); value != 0) return QString::fromStdString(ErrnoReason(value));
  // A fill is itself reworded once at most: a phrase's parts are never long chains.
  if (depth > 1) return QString::fromStdString(std::string(text));
  return FromPhrases(kReasons, text, depth);
}

}  // namespace

QString ReasonText(const Error& error) {
  return Reworded(error.reason, 0);
}

QString ErrorText(const Error& error) {
  const QString what = FromPhrases(kWhats, error.what, 0);
  const QString path = QString::fromStdString(error.path.string());
  const QString reason = ReasonText(error);
  QString text = what;
  if (!path.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + path;
  if (!reason.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + reason;
  return text;
}

}  // namespace qob
