#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "text/language.h"

// The core's texts a person reads are written in Spanish, the program's source language, and go through one
// translator that the program's front end installs (Qt's, with the English translation). The core itself links no
// translation machinery: without a translator every text is its Spanish source, as the tests read it.
namespace qob {

// A Spanish source text and the context its translation is filed under.
struct SourceText {
  const char* context;
  const char* text;
};

// Gives the translation of source in context, or an empty text when there is none.
using Translator = std::string (*)(const char* context, const char* source);

// Makes language the one the core words its texts in, through translator (nullptr: the Spanish sources). Called
// once at start-up, before any thread asks for a text.
void SetTranslation(Language language, Translator translator);

// The language set by SetTranslation; Spanish until then.
Language CurrentLanguage();

// The text in the current language: its translation, or the Spanish source when there is none.
std::string Translate(SourceText text);

// The text in the current language with its %1 to %9 replaced by args; the whole sentence is translated as one, so
// a language may place each argument where its grammar wants it.
std::string Translate(SourceText text, std::initializer_list<std::string_view> args);

// pattern with every %N (N from 1 to 9) replaced by args[N-1] in one pass: a % in an argument is never read as a
// mark. A mark without an argument, and any other %, stays as written.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace qob

// Marks a Spanish text for the translation files: lupdate reads QOB_TEXT as QT_TRANSLATE_NOOP (an alias given on its
// command line), so the core needs no Qt header to have its texts collected.
#define QOB_TEXT(context, text) (::qob::SourceText{context, text})
