/*
 * Decides which program of an installed title to run, and under what. ProgramsInFolder lists the
 * folder's 8.3 DOS program names. ChooseProgram ranks them: first a program the read-me tells the
 * reader to type, then, for system code 1, the programs that are not set-up programs, then a known
 * installer. It picks one only when the choice is clear. ReadExecutableFormat reads an
 * executable's headers, and RuntimeOf uses that format and the extension to choose DOS or Windows.
 * SystemsThatCannotRun names the systems in a code made only of 2, 7 and 8.
 */
#include "runner/program_choice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace qob {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper;
}

// The characters a name may hold: those DOS allows in a file name, less the ones Wine's cmd reads as its own
// (& ^ ( ) %) and the ones DOSBox's shell reads as redirection (< > |).
bool NameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_-$#@~!'{}").find(c) != std::string_view::npos;
}

// The extension of a program name, in capitals: "EXE", "COM", "BAT".
std::string ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : UpperAscii(name.substr(dot + 1));
}

}  // namespace

bool IsDosProgramName(std::string_view name) {
  const std::size_t dot = name.find('.');
  // The first dot must sit at position 1 to 8 and be followed by exactly three characters.
  // "GAME.EXE" passes (dot at 4, three after it), while "GAME.TAR.EXE" fails because seven
  // characters follow the first dot.
  if (dot == std::string_view::npos || dot == 0 || dot > 8 || name.size() - dot - 1 != 3) return false;
  const std::string_view stem = name.substr(0, dot);
  if (!std::all_of(stem.begin(), stem.end(), NameCharacter)) return false;
  const std::string extension = ExtensionOf(name);
  return extension == "EXE" || extension == "COM" || extension == "BAT";
}

std::vector<std::string> ProgramsInFolder(const std::filesystem::path& folder) {
  std::vector<std::string> programs;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  // An unreadable folder gives no programs, and an entry whose type cannot be read is skipped
  // rather than throwing.
  if (ec) return programs;
  for (const std::filesystem::directory_entry& entry : entries) {
    std::error_code type_error;
    if (!entry.is_regular_file(type_error)) continue;
    std::string name = entry.path().filename().string();
    if (IsDosProgramName(name)) programs.push_back(std::move(name));
  }
  std::sort(programs.begin(), programs.end(), [](const std::string& a, const std::string& b) {
    const std::string upper_a = UpperAscii(a);
    const std::string upper_b = UpperAscii(b);
    // Names are ordered without regard to case, and an exact comparison breaks ties, so names that
    // differ only in case still sort the same way each time: "GAME.EXE" comes before "game.exe".
    return upper_a != upper_b ? upper_a < upper_b : a < b;
  });
  return programs;
}

std::optional<std::string> ProgramTheReadmeNames(const std::vector<std::string>& programs, std::string_view readme) {
  static constexpr std::string_view kVerbs[] = {"ESCRIBA", "ESCRIBE", "TECLEE", "TECLEA", "EJECUTE",
                                                "EJECUTA", "TYPE",    "RUN",    "START"};
  // The dot counts as a word character so that "JUEGO.EXE" is read as one word.
  const auto is_word_character = [](char c) { return NameCharacter(c) || c == '.'; };
  std::size_t at = 0;
  while (at < readme.size()) {
    // The next word: a run of the characters a program name holds.
    while (at < readme.size() && !is_word_character(readme[at])) ++at;
    std::size_t end = at;
    while (end < readme.size() && is_word_character(readme[end])) ++end;
    const std::string word = UpperAscii(readme.substr(at, end - at));
    // Scanning resumes right after the verb, so the word the verb asks for is itself tested as a
    // verb on the next pass.
    at = end;
    if (std::find(std::begin(kVerbs), std::end(kVerbs), word) == std::end(kVerbs)) continue;
    // The word it asks for: after blanks, quotes and a colon ("escriba: JUEGO", "type \"GAME\"").
    std::size_t from = end;
    while (from < readme.size() && std::string_view(" \t:\"'`").find(readme[from]) != std::string_view::npos) ++from;
    std::size_t to = from;
    while (to < readme.size() && is_word_character(readme[to])) ++to;
    std::string wanted = UpperAscii(readme.substr(from, to - from));
    while (!wanted.empty() && wanted.back() == '.') wanted.pop_back();  // the sentence's full stop
    if (wanted.empty()) continue;
    for (const std::string& program : programs) {
      const std::string name = UpperAscii(program);
      // A match is either the whole name or the name without its extension, and the first program
      // in the given order wins. Example: "escriba: juego." gives JUEGO once the full stop is
      // removed, which matches JUEGO.EXE.
      if (name == wanted || name.substr(0, name.rfind('.')) == wanted) return program;
    }
  }
  return std::nullopt;
}

bool IsSetUpProgram(std::string_view program) {
  static constexpr std::string_view kSetUpNames[] = {"SETUP",    "INSTALL",  "INSTALAR", "INSTALA", "CONFIG",
                                                     "CONFIGUR", "SETSOUND", "SOUND",    "SETSND",  "SNDSETUP",
                                                     "SETBLAST", "SETUPSND", "SETMUSIC", "SETCARD"};
  const std::string name = UpperAscii(program.substr(0, program.rfind('.')));
  return std::find(std::begin(kSetUpNames), std::end(kSetUpNames), name) != std::end(kSetUpNames);
}

ProgramChoice ChooseProgram(const std::vector<std::string>& programs, std::string_view system_code,
                            std::string_view readme) {
  ProgramChoice choice;
  choice.ranked = programs;
  const auto put_first = [&choice](const std::string& program) {
    const auto it = std::find(choice.ranked.begin(), choice.ranked.end(), program);
    // Rotating the one element to the front keeps the others in their order: {A, B, C} with C put
    // first gives {C, A, B}.
    std::rotate(choice.ranked.begin(), it, it + 1);
    choice.chosen = program;
  };
  if (std::optional<std::string> named = ProgramTheReadmeNames(programs, readme)) {
    put_first(*named);
    return choice;
  }
  if (system_code == "1" || system_code == "01") {
    std::stable_partition(choice.ranked.begin(), choice.ranked.end(),
                          [](const std::string& program) { return !IsSetUpProgram(program); });
    const auto others = std::count_if(programs.begin(), programs.end(),
                                      [](const std::string& program) { return !IsSetUpProgram(program); });
    // Example: {INSTALL.EXE, JUEGO.EXE, SETUP.EXE} becomes {JUEGO.EXE, INSTALL.EXE, SETUP.EXE};
    // there is one other program, so JUEGO.EXE is chosen. Two programs that are not set-up
    // programs leave chosen unset.
    if (others == 1 || choice.ranked.size() == 1) choice.chosen = choice.ranked.front();
    // Nothing but set-up programs: the installer, as for any title.
    if (others > 0 || choice.chosen) return choice;
  }
  // The names are checked in this order, so SETUP.EXE wins over INSTALL.EXE when both are there.
  for (const std::string_view preferred : {"SETUP.EXE", "INSTALL.EXE", "INSTALAR.EXE"}) {
    for (const std::string& program : programs) {
      if (UpperAscii(program) == preferred) {
        put_first(program);
        return choice;
      }
    }
  }
  // Otherwise nothing is chosen and ranked keeps the order of programs.
  if (programs.size() == 1) choice.chosen = programs.front();
  return choice;
}

ExecutableFormat ExecutableFormatOf(std::string_view head, std::string_view new_header) {
  // Both "MZ" and "ZM" are accepted as the DOS executable signature; fewer than two bytes is not
  // an executable.
  if (head.size() < 2 || (head.substr(0, 2) != "MZ" && head.substr(0, 2) != "ZM")) return ExecutableFormat::kNotMz;
  if (new_header.substr(0, 4) == std::string_view("PE\0\0", 4)) return ExecutableFormat::kPe;
  const std::string_view signature = new_header.substr(0, 2);
  if (signature == "NE") return ExecutableFormat::kNe;
  if (signature == "LE" || signature == "LX") return ExecutableFormat::kLe;
  // A new header that is empty or of another kind leaves the file a plain DOS executable.
  return ExecutableFormat::kMz;
}

ExecutableFormat ReadExecutableFormat(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return ExecutableFormat::kNotMz;
  std::array<char, 64> head{};
  in.read(head.data(), head.size());
  const std::size_t head_size = static_cast<std::size_t>(in.gcount());
  std::string new_header;
  // The new header's offset is looked for only when all 64 bytes of the DOS header were read.
  if (head_size == head.size()) {
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i)
      offset = offset << 8 | static_cast<unsigned char>(head[0x3C + static_cast<std::size_t>(i)]);
    in.clear();
    in.seekg(offset);
    new_header.resize(4);
    if (in) in.read(new_header.data(), 4);
    new_header.resize(in ? 4 : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  return ExecutableFormatOf(std::string_view(head.data(), head_size), new_header);
}

std::string SystemsThatCannotRun(std::string_view system_code) {
  if (system_code.empty()) return {};
  for (const char c : system_code) {
    // Any character other than 2, 7 or 8 gives an empty text. For example, "18" gives nothing,
    // "28" gives "OS/2 y Linux" and "278" gives "OS/2, Windows CE y Linux".
    if (c != '2' && c != '7' && c != '8') return {};
  }
  std::vector<std::string_view> names;
  if (system_code.find('2') != std::string_view::npos) names.push_back("OS/2");
  if (system_code.find('7') != std::string_view::npos) names.push_back("Windows CE");
  if (system_code.find('8') != std::string_view::npos) names.push_back("Linux");
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " y " : ", ";
    text += names[i];
  }
  return text;
}

Runtime RuntimeOf(std::string_view program_name, ExecutableFormat format, std::string_view system_code) {
  const std::string extension = ExtensionOf(program_name);
  if (extension == "COM") return Runtime::kDos;
  // A batch file runs under DOS only for system code 1 or 01; the batch files of other titles go
  // to Windows.
  if (extension == "BAT") return system_code == "1" || system_code == "01" ? Runtime::kDos : Runtime::kWindows;
  // Only NE and PE executables go to Windows; MZ, LE and files that are not MZ at all run under
  // DOS.
  return format == ExecutableFormat::kNe || format == ExecutableFormat::kPe ? Runtime::kWindows : Runtime::kDos;
}

}  // namespace qob
