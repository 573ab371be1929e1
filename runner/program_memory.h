#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "text/error.h"

// The program the person chose for a title, kept by the folder the title is installed in, so that F4 and qobcat
// run start it again without asking. One line per folder, "PROGRAM<TAB>FOLDER", the latest choice last.
namespace qob {

// The file of this person's choices: ConfigFolder()/programs.
std::filesystem::path ProgramMemoryFile();

// The program last chosen for folder (an absolute path), when file remembers one. Only a regular file is read, and
// only its last kMostRememberedBytes: a FIFO or a device never blocks the caller, a huge file never fills memory.
std::optional<std::string> RememberedProgram(const std::filesystem::path& file, const std::filesystem::path& folder);

// Keeps program as the choice for folder, in place of an earlier one; at most kMostRememberedPrograms folders are
// kept, the oldest choices dropped. Written beside the file and renamed over it, so a reader never sees half of it.
// A folder whose name holds a line break cannot be kept (an error says so).
std::optional<Error> RememberProgram(const std::filesystem::path& file, const std::filesystem::path& folder,
                                     std::string_view program);

inline constexpr std::size_t kMostRememberedPrograms = 1000;
inline constexpr std::size_t kMostRememberedBytes = 1 << 20;

}  // namespace qob
