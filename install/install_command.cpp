#include "install/install_command.h"

namespace qob {
namespace {

constexpr std::string_view kExtractor = "unzip32";

}  // namespace

std::string MakeZipPath(std::string_view folder, std::string_view file_name) {
  std::string path;
  path.reserve(3 + folder.size() + file_name.size());
  path.append("..").append(folder).append("\\").append(file_name);
  return path;
}

std::vector<std::string> ExtractorArguments(std::string_view destino, std::string_view zip_path) {
  // The destination stays one argument even when it holds blanks or is empty: it is the value of -d whatever
  // it looks like, so a destination such as "-x" or "a; b" can never turn into an option or a second command.
  return {std::string(kExtractor), "-o", "-d", std::string(destino), std::string(zip_path)};
}

std::string ExtractorCommandLine(std::string_view destino, std::string_view zip_path) {
  std::string line(kExtractor);
  line.append(" -o -d ").append(destino).append(" ").append(zip_path);
  return line;
}

}  // namespace qob
