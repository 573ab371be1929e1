#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The catalog's text is 8-bit Windows-1252 on every host; these helpers never consult the host's locale.
namespace qob {

// Unicode code point of one Windows-1252 byte; the five bytes the code page leaves undefined map to themselves.
char32_t Windows1252ToCodePoint(unsigned char byte);

// Decodes Windows-1252 bytes to UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

// Encodes UTF-8 to Windows-1252; characters the code page lacks become '?'. Invalid UTF-8 bytes become '?'.
std::string Utf8ToWindows1252(std::string_view utf8);

// The small letter of a Windows-1252 byte (capitals A-Z, À-Þ, Š, Œ, Ž, Ÿ fold; accents are kept).
unsigned char FoldCase(unsigned char byte);

// Collation weight of a byte for the title list order: letters compare by their base letter first,
// case and accents ignored, so "árbol" sorts between "arado" and "barco"; Ñ sorts after N.
std::uint16_t PrimarySortWeight(unsigned char byte);

}  // namespace qob
