#include "runner/program_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include "host/host_paths.h"

namespace qob {
namespace {

struct Choice {
  std::string program;
  std::string folder;
};

// The choices the file holds, oldest first; none when it is missing, no regular file or unreadable.
std::vector<Choice> ReadChoices(const std::filesystem::path& file) {
  std::vector<Choice> choices;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return choices;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t from = size > kMostRememberedBytes ? size - kMostRememberedBytes : 0;
    text.resize(size - from);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // A tail cut out of a larger file begins inside a line: that line is not whole.
    if (from > 0) text.erase(0, std::min(text.size(), text.find('\n') + 1));
  }
  ::close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its break was cut short
    const std::string_view line(text.data() + start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos && tab > 0 && tab + 1 < line.size()) {
      choices.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    start = end + 1;
  }
  return choices;
}

}  // namespace

std::filesystem::path ProgramMemoryFile() {
  return ConfigFolder() / "programs";
}

std::optional<std::string> RememberedProgram(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (file.empty()) return std::nullopt;
  const std::vector<Choice> choices = ReadChoices(file);
  const std::string wanted = folder.string();
  for (auto it = choices.rbegin(); it != choices.rend(); ++it) {
    if (it->folder == wanted) return it->program;
  }
  return std::nullopt;
}

std::optional<Error> RememberProgram(const std::filesystem::path& file, const std::filesystem::path& folder,
                                     std::string_view program) {
  const std::string kept_folder = folder.string();
  if (kept_folder.find('\n') != std::string::npos || program.find_first_of("\t\n") != std::string_view::npos) {
    return Error{"cannot remember the program for", folder, "its name holds a line break"};
  }
  std::vector<Choice> choices = ReadChoices(file);
  std::erase_if(choices, [&](const Choice& choice) { return choice.folder == kept_folder; });
  choices.push_back({std::string(program), kept_folder});
  if (choices.size() > kMostRememberedPrograms) {
    choices.erase(choices.begin(), choices.end() - static_cast<std::ptrdiff_t>(kMostRememberedPrograms));
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Error{"cannot create", file.parent_path(), ec.message()};
  std::filesystem::path partial = file;
  partial += ".part" + std::to_string(::getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    for (const Choice& choice : choices) out << choice.program << '\t' << choice.folder << '\n';
    out.close();
    if (!out) {
      std::filesystem::remove(partial, ec);
      return Error{"cannot write", partial, "write failed"};
    }
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return Error{"cannot write", file, ec.message()};
  }
  return std::nullopt;
}

}  // namespace qob
