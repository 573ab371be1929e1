#pragma once

#include <string>
#include <string_view>

// Code page 437, the first PC code page: the one box-drawn DOS texts (FILE_ID.DIZ frames) were drawn in. It shares
// ASCII, most accented letters and the box pieces at 0xB0-0xDF with code page 850, which traded the mixed
// single-double box pieces and the Greek letters for more Latin letters.
namespace qob {

// Unicode code point of one code page 437 byte; every byte has one.
char32_t Cp437ToCodePoint(unsigned char byte);

// Decodes code page 437 bytes to UTF-8; the result is always valid UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace qob
