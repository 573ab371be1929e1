#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace qob::testing {

struct Outcome {
  std::string out;
  int status;
};

// Runs a shell command line; gives its standard output and exit status.
inline Outcome RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  Outcome outcome{"", -1};
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) outcome.out.append(buffer.data(), n);
  int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Runs a program of the build tree with arguments (already quoted for the shell).
inline Outcome RunTool(const std::string& program, const std::string& arguments) {
  return RunCommand(std::string(QOB_BINARY_DIR) + "/" + program + " " + arguments);
}

}  // namespace qob::testing
