#pragma once

#include <string>
#include <string_view>

// File names compared with letter case ignored, the way a disc written on Windows or DOS names its files.
namespace qob {

// The name with every capital made small (ASCII and the Latin letters of Windows-1252, on UTF-8 text; accents are
// kept). Bytes that are not valid UTF-8 stay as they are, so they only ever equal themselves.
std::string FoldNameUtf8(std::string_view utf8);

// Whether two file names are the same with letter case ignored (ASCII and the Latin letters of Windows-1252,
// compared on their UTF-8 text; accents count).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qob
