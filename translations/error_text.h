#pragma once

#include <QString>

#include "text/error.h"

// A core Error in the words of the person's language: the one place the windows turn one into text. The core words a
// system failure with the system's own text and its other failures with English phrases (a finite set, some with a
// file name or a number in them), which stay as they are for qobcat's diagnostics and logs; here each is matched
// back to its phrase and shown from a Spanish source text through Qt's translator, as every other text of the
// windows. A reason the core already worded in the language in use (the installer's, the archives') is shown as it is.
namespace qob {

// Why error happened, in the language in use: "no existe", "no es una imagen de disco (…)".
QString ReasonText(const Error& error);

// What failed, its path and why, in the language in use: "no se puede leer /disc/MENU/ficheros.txt: no existe".
QString ErrorText(const Error& error);

}  // namespace qob
