#pragma once

#include <string_view>

namespace qob {

// The languages the program speaks: Spanish, its own, and English.
enum class Language { kSpanish, kEnglish };

// The environment's words on the language, each empty when unset.
struct LanguageSettings {
  std::string_view qobmenu_lang = {};  // QOBMENU_LANG: "es" or "en" overrides the desktop
  std::string_view language = {};      // LANGUAGE: a colon-separated list of preferences, the first one counts
  std::string_view lc_all = {};
  std::string_view lc_messages = {};
  std::string_view lang = {};
};

// The language of the program's texts: QOBMENU_LANG when it names one, else the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that is set decides; English for an English locale ("en", "en_GB.UTF-8", "en@quot"), Spanish
// for every other locale, for C and POSIX, and when none is set. Read from the texts alone, never through the host's
// locale functions.
Language LanguageOf(const LanguageSettings& settings);

// LanguageOf this process's environment.
Language LanguageOfEnvironment();

// The file name of the help document in language: "qobmenu.rtf" (Spanish), "qobmenu.en.rtf".
std::string_view HelpDocumentName(Language language);

}  // namespace qob
