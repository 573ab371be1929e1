#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qob {

// What a title's program needs to run on this host.
enum class Runtime { kDos, kWindows };

// What the header of an executable file says it is.
enum class ExecutableFormat {
  kNotMz,  // no "MZ" signature: DOS loads such a file as a .COM image
  kMz,     // a DOS executable (no new header, or one that is none of the below)
  kNe,     // 16-bit Windows
  kPe,     // 32- or 64-bit Windows
  kLe      // LE or LX: a DOS extender's program (DOS/4GW and the like)
};

// Whether name is a DOS 8.3 program name that DOSBox and Wine's cmd take as one plain word: 1 to 8 characters,
// a dot, and EXE, COM or BAT in any case; the characters letters, digits and _ - $ # @ ~ ! ' { } only.
bool IsDosProgramName(std::string_view name);

// The programs at the top of folder (not below): regular files, symbolic links followed, whose names
// IsDosProgramName takes; sorted by name with letter case ignored. Empty for a missing or unreadable folder.
std::vector<std::string> ProgramsInFolder(const std::filesystem::path& folder);

// The program to start among a folder's programs: the first of SETUP.EXE, INSTALL.EXE and INSTALAR.EXE present
// (letter case ignored), else the only one there is, else none (the person chooses).
std::optional<std::string> ChooseProgram(const std::vector<std::string>& programs);

// The format the first bytes of an executable declare: head holds the file's first 64 bytes (or all of a shorter
// file); new_header the bytes at the offset the MZ header gives at 0x3C (empty when the file is shorter).
ExecutableFormat ExecutableFormatOf(std::string_view head, std::string_view new_header);

// The format of an executable file, read from its headers; kNotMz when it cannot be read.
ExecutableFormat ReadExecutableFormat(const std::filesystem::path& file);

// The names of the systems of a catalog system code that nothing on this host runs ("OS/2", "Windows CE",
// "Linux", joined by " y "), when every digit of the code is one of them; empty for any other code.
std::string SystemsThatCannotRun(std::string_view system_code);

// What runs a program: a .COM is DOS; an .EXE is Windows with a NE or PE header and DOS otherwise; a .BAT follows
// the title's system code, DOS for "1" and "01" and Windows for any other.
Runtime RuntimeOf(std::string_view program_name, ExecutableFormat format, std::string_view system_code);

}  // namespace qob
