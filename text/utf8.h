#pragma once

#include <string>
#include <string_view>

namespace qob {

// Appends the UTF-8 form of one code point (below 0x110000, not a surrogate).
void AppendUtf8(std::string& out, char32_t code_point);

// Whether bytes are well-formed UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// bytes with each ill-formed sequence replaced by U+FFFD; valid UTF-8 comes back unchanged.
std::string RepairUtf8(std::string_view bytes);

}  // namespace qob
