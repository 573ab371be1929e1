#pragma once

#include <cstdint>
#include <string>

#include "text/utf8.h"  // AppendUtf8, which the reader uses beside these

namespace qob {

// How the 8-bit bytes of a run are to be read.
enum class RtfEncoding : std::uint8_t { kWindows1252, kWindows1250, kWindows1251, kSymbol, kWingdings };

// The encoding of a Windows code page number; code pages this reader lacks fall back to Windows-1252.
RtfEncoding EncodingOfCodePage(std::int32_t code_page);

// The code point of one byte in `encoding`.
char32_t DecodeRtfByte(unsigned char byte, RtfEncoding encoding);

}  // namespace qob
