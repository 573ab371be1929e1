#include "translations/language_setup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "text/translate.h"

namespace qob {
namespace {

// The program's own translator; it lives as long as the program.
QTranslator& Translation() {
  static QTranslator* translator = new QTranslator;
  return *translator;
}

// Qt's own texts (the file dialog's buttons, a message box's "OK") from the system's Qt translations: they are
// English in the source, so Spanish, our own source language, is the one that needs a file here.
QTranslator& QtTranslation() {
  static QTranslator* translator = new QTranslator;
  return *translator;
}

bool g_installed = false;
bool g_qt_installed = false;

std::string TranslateWithQt(const char* context, const char* source) {
  return Translation().translate(context, source).toStdString();
}

// Puts Qt's own translation into language in use when the system has it; without it Qt speaks English, as before.
void UseQtLanguage(Language language) {
  QTranslator& translator = QtTranslation();
  const bool application = QCoreApplication::instance() != nullptr;
  if (g_qt_installed && application) QCoreApplication::removeTranslator(&translator);
  g_qt_installed = false;
  if (language != Language::kSpanish || !application) return;
  if (!translator.load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
  g_qt_installed = QCoreApplication::installTranslator(&translator);
}

}  // namespace

bool UseLanguage(Language language) {
  UseQtLanguage(language);
  QTranslator& translator = Translation();
  if (g_installed && QCoreApplication::instance() != nullptr) QCoreApplication::removeTranslator(&translator);
  g_installed = false;
  SetTranslation(Language::kSpanish, nullptr);
  if (language == Language::kSpanish) return true;
  // The English translation is compiled in (qt_add_translations, resource prefix /i18n).
  if (!translator.load(QStringLiteral(":/i18n/qobmenu_en.qm"))) return false;
  // The core asks the translator itself: qobcat has no Qt application, and a worker thread may ask any time.
  SetTranslation(language, TranslateWithQt);
  if (QCoreApplication::instance() != nullptr) g_installed = QCoreApplication::installTranslator(&translator);
  return true;
}

}  // namespace qob
