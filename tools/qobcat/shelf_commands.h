#pragma once

#include <ostream>

#include "tools/qobcat/command_line.h"

namespace qob {

// qobcat shelf add, list, search, remove, update and rebuild on the shelf file (--shelf FILE, else the person's).
// Output on out, messages on err, progress on err when err_is_terminal. Returns the exit status.
int RunShelfSubcommand(const CommandLine& line, std::ostream& out, std::ostream& err, bool err_is_terminal);

}  // namespace qob
