#include "install/windows_command_line.h"

#include <string_view>

namespace qob {
namespace {

void AppendQuotedArgument(std::string_view argument, std::string& line) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line.append(argument);
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them; then each one needs its own escape.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    line += c;
    backslashes = 0;
  }
  // The closing quote follows: trailing backslashes must not escape it.
  line.append(2 * backslashes, '\\');
  line += '"';
}

}  // namespace

std::string QuoteWindowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    AppendQuotedArgument(argv[i], line);
  }
  return line;
}

}  // namespace qob
