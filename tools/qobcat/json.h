#pragma once

#include <string>
#include <string_view>

namespace qob {

// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped (\u00XX).
std::string JsonString(std::string_view utf8);

}  // namespace qob
