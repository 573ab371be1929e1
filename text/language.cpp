#include "text/language.h"

#include <cstdlib>

#include "text/text_ops.h"

namespace qob {
namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  return AsciiLowercase(a) == AsciiLowercase(b);
}

// The language part of a locale name, language[_territory][.codeset][@modifier].
std::string_view LanguagePart(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@"));
}

std::string_view FirstPreference(std::string_view list) {
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    std::string_view entry = list.substr(0, colon);
    if (!entry.empty()) return entry;
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return {};
}

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

Language LanguageOf(const LanguageSettings& settings) {
  if (SameLetters(settings.qobmenu_lang, "en")) return Language::kEnglish;
  if (SameLetters(settings.qobmenu_lang, "es")) return Language::kSpanish;
  for (std::string_view locale :
       {FirstPreference(settings.language), settings.lc_all, settings.lc_messages, settings.lang}) {
    if (locale.empty()) continue;
    // The first one set decides, C and POSIX included: a desktop that sets LC_ALL=C wants no English from LANG.
    return SameLetters(LanguagePart(locale), "en") ? Language::kEnglish : Language::kSpanish;
  }
  return Language::kSpanish;
}

Language LanguageOfEnvironment() {
  return LanguageOf(
      {Variable("QOBMENU_LANG"), Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")});
}

std::string_view HelpDocumentName(Language language) {
  return language == Language::kEnglish ? "qobmenu.en.rtf" : "qobmenu.rtf";
}

}  // namespace qob
