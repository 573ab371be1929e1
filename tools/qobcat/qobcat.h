#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qob {

// qobcat as a whole: reads its words (without the program's name) once, opens the disc, reads the catalog and runs
// the subcommand. Output on out, messages on err; progress lines on err when err_is_terminal. Returns the exit
// status: 0, 1 when the disc, the catalog or the subcommand's work failed, 2 for a usage error.
int RunQobcat(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, bool err_is_terminal);

}  // namespace qob
