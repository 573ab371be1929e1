#include "translations/language_setup.h"

#include <QCoreApplication>
#include <QTranslator>

#include "text/translate.h"

namespace qob {
namespace {

// The one translator of the process; it lives as long as the program.
QTranslator& Translation() {
  static QTranslator* translator = new QTranslator;
  return *translator;
}

bool g_installed = false;

std::string TranslateWithQt(const char* context, const char* source) {
  return Translation().translate(context, source).toStdString();
}

}  // namespace

bool UseLanguage(Language language) {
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
