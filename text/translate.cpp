#include "text/translate.h"

#include <atomic>

namespace qob {
namespace {

std::atomic<Translator> g_translator{nullptr};
std::atomic<Language> g_language{Language::kSpanish};

}  // namespace

void SetTranslation(Language language, Translator translator) {
  g_language.store(language);
  g_translator.store(translator);
}

Language CurrentLanguage() {
  return g_language.load();
}

std::string Translate(SourceText text) {
  if (Translator translator = g_translator.load()) {
    std::string translated = translator(text.context, text.text);
    if (!translated.empty()) return translated;
  }
  return text.text;
}

std::string Translate(SourceText text, std::initializer_list<std::string_view> args) {
  return Fill(Translate(text), args);
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string filled;
  filled.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < args.size()) {
        filled += *(args.begin() + index);
        ++i;
        continue;
      }
    }
    filled += pattern[i];
  }
  return filled;
}

}  // namespace qob
