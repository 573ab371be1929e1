#include "status_screen/text.h"

#include <QCoreApplication>

#include "text/windows1252.h"

namespace qob {

QString FromCatalog(std::string_view windows1252) {
  return QString::fromStdString(Windows1252ToUtf8(windows1252));
}

std::string ToCatalog(const QString& text) {
  return Utf8ToWindows1252(text.toStdString());
}

QString Tr(SourceText text) {
  return QCoreApplication::translate(text.context, text.text);
}

QString LabelLines(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace qob
