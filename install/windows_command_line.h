#pragma once

#include <string>
#include <vector>

namespace qob {

// One Windows command line that CommandLineToArgvW and the C runtime split back into exactly argv: arguments with
// blanks, quotes or nothing in them are quoted, and backslashes are doubled only where a quote follows them.
std::string QuoteWindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace qob
