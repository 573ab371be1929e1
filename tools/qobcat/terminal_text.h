#pragma once

#include <string>
#include <string_view>

namespace qob {

// Text from a disc (catalog fields, archive and folder names) made safe to print on a terminal: every control
// character (C0 with tab and line feed, DEL, C1 U+0080 to U+009F) and every byte of ill-formed UTF-8 becomes
// "\xNN", one per byte, so no name moves the cursor, clears the screen, sets a title or starts a line. Printable
// UTF-8 and backslashes (DOS paths) are kept as they are.
std::string TerminalText(std::string_view utf8);

}  // namespace qob
