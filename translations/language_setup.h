#pragma once

#include "text/language.h"

namespace qob {

// Makes language the one of every text the program shows: loads its translation (compiled into the program) and
// gives it to the core (Translate) and, when a Qt application exists, to Qt (tr, QCoreApplication::translate),
// together with Qt's own translation of its dialogs from the system (qtbase_es.qm, for Spanish). Spanish, the
// source language, needs none of ours and takes a loaded one away again. Gives false when the translation
// cannot be loaded; the texts then stay Spanish. Called from the program's thread before any other thread runs.
bool UseLanguage(Language language);

}  // namespace qob
