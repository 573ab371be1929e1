#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "text/translate.h"

namespace qob {

// Catalog text (Windows-1252 bytes) as the windows show it.
QString FromCatalog(std::string_view windows1252);
// Window text back to the catalog's Windows-1252 (characters it lacks become '?').
std::string ToCatalog(const QString& text);
// A fixed text of the windows, marked with QOB_TEXT in its Spanish source, in the language in use (Qt's translator).
QString Tr(SourceText text);
// Labels join a message's lines with a lone carriage return; Qt's labels break lines at a line feed.
QString LabelLines(QString text);

}  // namespace qob
