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

// A folder's programs, best first, and the one to start when the ranking leaves no real choice.
struct ProgramChoice {
  std::vector<std::string> ranked;
  std::optional<std::string> chosen;  // none: the person chooses from ranked
};

// The program the read-me tells the person to start: the first word after "escriba", "escribe", "teclee",
// "teclea", "ejecute", "ejecuta", "type", "run" or "start" (letter case ignored; quotes and a colon between them
// skipped) that names one of programs, by its whole name or by its name without the extension.
std::optional<std::string> ProgramTheReadmeNames(const std::vector<std::string>& programs, std::string_view readme);

// Whether a program's name is that of a set-up or configuration program of a DOS game (SETUP, INSTALL, INSTALAR,
// CONFIG, SETSOUND, SOUND, ...), whatever its extension.
bool IsSetUpProgram(std::string_view program);

// Ranks a folder's programs (ProgramsInFolder's order) for a title of system_code, whose read-me (as F3 shows it;
// may be empty) is readme:
//   - a program the read-me names (ProgramTheReadmeNames) is chosen;
//   - for a DOS title (code "1" or "01") set-up and configuration programs go last, and when one other program
//     remains it is chosen: a DOS game's SETUP.EXE sets up its sound card, it does not start the game (a DOS
//     title of set-up programs alone is ranked as any other title);
//   - for any other title the first of SETUP.EXE, INSTALL.EXE and INSTALAR.EXE (letter case ignored) is chosen:
//     a Windows title is installed before it runs;
//   - else the only program there is is chosen; several are left to the person, best first.
ProgramChoice ChooseProgram(const std::vector<std::string>& programs, std::string_view system_code = {},
                            std::string_view readme = {});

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
