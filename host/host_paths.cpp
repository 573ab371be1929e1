#include "host/host_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "bytes/folder_lookup.h"

namespace qob {
namespace {

// Splits at every separator Windows accepts, keeping empty pieces so that a rooted path or a doubled separator
// keeps its shape.
std::vector<std::string_view> SplitWindowsPath(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      pieces.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::string JoinWithSlashes(const std::vector<std::string>& pieces) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += '/';
    joined += pieces[i];
  }
  return joined;
}

}  // namespace

std::string MapDiscPathToHost(std::string_view windows_path, const std::filesystem::path& current_folder) {
  const std::vector<std::string_view> pieces = SplitWindowsPath(windows_path);
  std::vector<std::string> host(pieces.begin(), pieces.end());
  // A rooted path ("\UTIL") is looked up from the root; its first piece is the empty text before the separator.
  std::filesystem::path folder = pieces.size() > 1 && pieces[0].empty() ? std::filesystem::path("/") : current_folder;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.empty() || piece == "." || piece == "..") {
      folder /= piece;
      continue;
    }
    std::error_code ec;
    if (!std::filesystem::exists(folder / piece, ec)) {
      std::optional<std::string> entry = FindEntryIgnoringCase(folder, piece);
      // Nothing matches: the rest stays as written, so the extractor names the path the catalog gave.
      if (!entry) break;
      host[i] = std::move(*entry);
    }
    folder /= host[i];
  }
  return JoinWithSlashes(host);
}

std::string MapDestinationToHost(std::string_view destino, const std::filesystem::path& home) {
  const bool has_drive = destino.size() >= 2 && destino[1] == ':' &&
                         ((destino[0] >= 'A' && destino[0] <= 'Z') || (destino[0] >= 'a' && destino[0] <= 'z'));
  std::string rest(has_drive ? destino.substr(2) : destino);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // Only "/" begins a path of this host. Anything else without a drive is a DOS path on the current drive, which is
  // C:, so it lands in home too: never in the menu's own folder on the disc, where the process happens to run.
  if (!has_drive && (rest.empty() || destino.front() == '/')) return rest;
  std::string mapped = home.string();
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  if (rest.empty()) return mapped;
  // "C:EDITOR" (relative to the drive's current folder) and "C:\EDITOR" both land in the home folder.
  if (rest.front() != '/' && mapped != "/") mapped += '/';
  if (rest.front() == '/' && mapped == "/") rest.erase(0, 1);
  return mapped + rest;
}

std::optional<std::filesystem::path> FindProgramOnPath(std::string_view name, std::string_view path_variable) {
  if (name.empty()) return std::nullopt;
  constexpr char kListSeparator = ':';
  const auto is_program = [](const std::filesystem::path& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
  };
  const std::vector<std::string> names{std::string(name)};
  // A name with a folder in it is not searched for, as with execvp.
  if (name.find('/') != std::string_view::npos) {
    return is_program(std::filesystem::path(name)) ? std::optional(std::filesystem::path(name)) : std::nullopt;
  }
  std::size_t start = 0;
  while (start <= path_variable.size()) {
    std::size_t end = path_variable.find(kListSeparator, start);
    if (end == std::string_view::npos) end = path_variable.size();
    const std::string_view entry = path_variable.substr(start, end - start);
    const std::filesystem::path folder = entry.empty() ? std::filesystem::path(".") : std::filesystem::path(entry);
    for (const std::string& candidate_name : names) {
      std::filesystem::path candidate = folder / candidate_name;
      if (is_program(candidate)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

namespace {

std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& below_home) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value) / "qobmenu";
  }
  return HomeFolder() / below_home / "qobmenu";
}

}  // namespace

std::filesystem::path CacheFolder() {
  return XdgFolder("XDG_CACHE_HOME", ".cache");
}
std::filesystem::path DataFolder() {
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path ConfigFolder() {
  return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string ProgramSearchPath() {
  if (const char* path = std::getenv("PATH"); path != nullptr) return path;
  // Without PATH, execvp searches the system's default path; so do we.
  std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
  if (!fallback.empty()) {
    ::confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.pop_back();
  }
  return fallback;
}

}  // namespace qob
