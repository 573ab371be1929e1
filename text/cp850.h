#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

// Code page 850, the DOS code page of Spanish and Western European PCs: the code page of file names in archives
// made by DOS and Windows zip programs.
namespace qob {

// Unicode code point of one code page 850 byte; every byte has one.
char32_t Cp850ToCodePoint(unsigned char byte);

// Decodes code page 850 bytes to UTF-8; the result is always valid UTF-8.
std::string Cp850ToUtf8(std::string_view bytes);

}  // namespace qob
