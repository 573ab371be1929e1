#include "text/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/translate.h"

namespace qob {
namespace {

struct LanguageCase {
  const char* why;
  LanguageSettings settings;
  Language expected;
};

TEST(LanguageOf, TheFirstSettingThatIsSetDecidesEnglishOnlyForEnglishLocales) {
  const std::vector<LanguageCase> cases = {
      {"nothing set", {}, Language::kSpanish},
      {"LANG English", {.lang = "en_US.UTF-8"}, Language::kEnglish},
      {"LANG English without territory", {.lang = "en"}, Language::kEnglish},
      {"LANG English with a modifier only", {.lang = "en@quot"}, Language::kEnglish},
      {"LANG British English, other codeset", {.lang = "en_GB.ISO-8859-1"}, Language::kEnglish},
      {"LANG Spanish", {.lang = "es_ES.UTF-8"}, Language::kSpanish},
      {"LANG German", {.lang = "de_DE.UTF-8"}, Language::kSpanish},
      {"LANG C", {.lang = "C"}, Language::kSpanish},
      {"LANG C.UTF-8", {.lang = "C.UTF-8"}, Language::kSpanish},
      {"LANG POSIX", {.lang = "POSIX"}, Language::kSpanish},
      {"a language whose name begins with en is not English", {.lang = "eng"}, Language::kSpanish},
      {"nor one that only ends in en", {.lang = "ken_KE"}, Language::kSpanish},
      {"LC_MESSAGES before LANG", {.lc_messages = "en_US.UTF-8", .lang = "es_ES.UTF-8"}, Language::kEnglish},
      {"LC_MESSAGES Spanish before an English LANG",
       {.lc_messages = "es_ES.UTF-8", .lang = "en_US.UTF-8"},
       Language::kSpanish},
      {"LC_ALL before LC_MESSAGES", {.lc_all = "en_US.UTF-8", .lc_messages = "es_ES.UTF-8"}, Language::kEnglish},
      {"LC_ALL=C before an English LANG", {.lc_all = "C", .lang = "en_US.UTF-8"}, Language::kSpanish},
      {"LANGUAGE before LC_ALL", {.language = "en", .lc_all = "es_ES.UTF-8"}, Language::kEnglish},
      {"LANGUAGE: the first entry counts", {.language = "es:en", .lang = "en_US.UTF-8"}, Language::kSpanish},
      {"LANGUAGE: the first entry, English", {.language = "en_GB:es", .lang = "es_ES.UTF-8"}, Language::kEnglish},
      {"LANGUAGE: empty entries are passed over", {.language = "::en_US:es"}, Language::kEnglish},
      {"LANGUAGE of empty entries only is unset", {.language = "::", .lang = "en_US.UTF-8"}, Language::kEnglish},
      {"letter case of the language is not held against it", {.lang = "EN_us"}, Language::kEnglish},
      {"QOBMENU_LANG=en over a Spanish desktop", {.qobmenu_lang = "en", .lang = "es_ES.UTF-8"}, Language::kEnglish},
      {"QOBMENU_LANG=es over an English desktop",
       {.qobmenu_lang = "es", .language = "en", .lang = "en_US.UTF-8"},
       Language::kSpanish},
      {"QOBMENU_LANG of another language is not an override",
       {.qobmenu_lang = "fr", .lang = "en_US.UTF-8"},
       Language::kEnglish},
      {"QOBMENU_LANG=en_US is not one of its words", {.qobmenu_lang = "en_US", .lang = "es_ES"}, Language::kSpanish},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(LanguageOf(c.settings), c.expected);
  }
}

TEST(HelpDocumentName, OneDocumentPerLanguage) {
  EXPECT_EQ(HelpDocumentName(Language::kSpanish), "qobmenu.rtf");
  EXPECT_EQ(HelpDocumentName(Language::kEnglish), "qobmenu.en.rtf");
}

struct FillCase {
  const char* why;
  std::string pattern;
  std::vector<std::string> args;
  std::string expected;
};

TEST(Fill, MarksAreReplacedOnceAndInAnyOrder) {
  const std::vector<FillCase> cases = {
      {"in order", "Instalando %1… %2 %", {"A.ZIP", "40"}, "Instalando A.ZIP… 40 %"},
      {"out of order, as another language may place them", "%2 files in %1", {"~/X", "3"}, "3 files in ~/X"},
      {"a mark twice", "%1 y %1", {"a"}, "a y a"},
      {"a % in an argument is not read again", "%1: %2", {"50%1", "x"}, "50%1: x"},
      {"a mark without an argument stays", "%1 %3", {"a", "b"}, "a %3"},
      {"a lone % at the end stays", "100 %", {}, "100 %"},
      {"%0 is not a mark", "%0%1", {"a"}, "%0a"},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::string filled;
    switch (c.args.size()) {
      case 0:
        filled = Fill(c.pattern, {});
        break;
      case 1:
        filled = Fill(c.pattern, {c.args[0]});
        break;
      default:
        filled = Fill(c.pattern, {c.args[0], c.args[1]});
        break;
    }
    EXPECT_EQ(filled, c.expected);
  }
}

std::string UpperTranslator(const char* context, const char* source) {
  const std::string text(source);
  if (std::string(context) != "test" || text == "sin traducción") return {};
  return "EN:" + text;
}

TEST(Translate, GoesThroughTheInstalledTranslatorAndFallsBackToTheSource) {
  EXPECT_EQ(CurrentLanguage(), Language::kSpanish) << "Spanish until a translation is set";
  EXPECT_EQ(Translate(QOB_TEXT("test", "hola %1"), {"X"}), "hola X") << "no translator: the source";
  SetTranslation(Language::kEnglish, UpperTranslator);
  EXPECT_EQ(CurrentLanguage(), Language::kEnglish);
  EXPECT_EQ(Translate(QOB_TEXT("test", "hola %1"), {"X"}), "EN:hola X") << "translated, then filled";
  EXPECT_EQ(Translate(QOB_TEXT("test", "sin traducción")), "sin traducción") << "no translation: the source";
  EXPECT_EQ(Translate(QOB_TEXT("otro", "hola")), "hola") << "the context is part of the key";
  SetTranslation(Language::kSpanish, nullptr);
  EXPECT_EQ(CurrentLanguage(), Language::kSpanish);
  EXPECT_EQ(Translate(QOB_TEXT("test", "hola")), "hola");
}

}  // namespace
}  // namespace qob
