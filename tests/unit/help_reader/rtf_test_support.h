/*
 * Helpers shared by the RTF reader tests: they wrap a body in a fixed header, read bytes into a
 * document or its plain text, and pick a paragraph by block index.
 */
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "help_reader/rtf_reader.h"

namespace qob::rtf_test {

// The document of `body` wrapped in a minimal header with a font and a colour table.
inline std::string Wrap(std::string_view body) {
  // \deff0 makes font 0 the default. Charsets 0, 2, 238 and 204 give the Western, symbol, Central
  // European and Cyrillic cases. Colour entry 0 is empty, and entry 3 holds out-of-range parts.
  // The closing brace after the body ends the document.
  return std::string(
             "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
             "{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fnil\\fcharset2 Symbol;}{\\f3\\fnil\\fcharset238 Arial CE;}"
             "{\\f4\\fnil\\fcharset204 Arial Cyr;}{\\f5\\fnil\\fcharset2 Wingdings;}}"
             "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red300\\green-5\\blue128;}") +
         std::string(body) + "}";
}

inline RtfDocument Read(std::string_view bytes) {
  // Keeps only the document and drops any error, so callers that test truncation read the
  // document's own flag.
  return ReadRtf(bytes).document;
}
inline std::string Text(std::string_view bytes) {
  return RtfPlainText(Read(bytes));
}

inline const RtfParagraph* ParagraphAt(const RtfDocument& document, std::size_t index) {
  // Null both for an index past the end and for a block that is a table.
  if (index >= document.blocks.size()) return nullptr;
  return std::get_if<RtfParagraph>(&document.blocks[index]);
}

}  // namespace qob::rtf_test
