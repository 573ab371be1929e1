/*
 * Tests how a title's program is found and classified. ChooseProgram ranks candidate names, using
 * usual set-up names, a read-me's instructions and the system code. ProgramsInFolder lists the
 * candidates. ReadExecutableFormat reads MZ, NE, PE and LE headers. RuntimeOf picks DOS or Windows
 * from the name, format and code. SystemsThatCannotRun names the systems of a code that nothing
 * here can run.
 */
#include "runner/program_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qob {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// An MZ header of 64 bytes whose new-header offset (at 0x3C) is 0x40, followed by `signature`.
std::string MzWith(const std::string& signature) {
  // The 64-byte header has "MZ" at 0 and 0x40 at 0x3C. The little-endian offset at 0x3C is
  // therefore 64, which points just past the header, where `signature` is placed.
  std::string head(64, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  head[0x3C] = 0x40;
  // For example, MzWith("NE") is 64 + 2 + 16 = 82 bytes, with "NE" at offset 64.
  return head + signature + std::string(16, '\0');
}

// Usual names are matched without regard to case and rank SETUP, then INSTALL, then INSTALAR,
// whatever the list order. They count only as .EXE. A lone program of any kind is chosen, and
// anything else gives no choice.
TEST(ChooseProgram, UsualNamesFirstElseTheOnlyProgram) {
  struct Case {
    std::vector<std::string> programs;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {{"README.BAT", "SETUP.EXE", "GAME.EXE"}, "SETUP.EXE"},
      {{"install.exe", "setup.exe"}, "setup.exe"},  // the order of the names, not of the folder
      {{"INSTALAR.EXE", "INSTALL.EXE"}, "INSTALL.EXE"},
      {{"Instalar.Exe", "JUEGO.EXE"}, "Instalar.Exe"},
      {{"SETUP.COM", "SETUP.BAT"}, std::nullopt},  // only the .EXE names are preferred
      {{"JUEGO.COM"}, "JUEGO.COM"},
      {{"setup.bat"}, "setup.bat"},
      {{"A.EXE", "B.EXE"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Printing the name list labels any failure with the case it came from.
    SCOPED_TRACE(::testing::PrintToString(c.programs));
    EXPECT_EQ(ChooseProgram(c.programs).chosen, c.chosen);
  }
}

// A read-me phrase naming a present program picks it, matching by stem, even on a Windows code.
// Absent names are skipped, and verbs must stand as whole words. Otherwise DOS ranks set-up names
// last and picks a lone remaining program, or the installer when only set-ups exist. Windows puts
// its installer first.
TEST(ChooseProgram, TheReadMeThenTheGameBeforeItsSetUpForDos) {
  struct Case {
    const char* what;
    std::vector<std::string> programs;
    const char* system_code;
    std::string readme;
    std::optional<std::string> chosen;
    std::vector<std::string> ranked;
  };
  // This shared three-program folder holds one game and two programs that DOS ranks as set-up.
  const std::vector<std::string> game = {"ESPACIO.EXE", "SETUP.EXE", "SOUND.COM"};
  const Case cases[] = {
      {"read-me in Spanish, by the name without extension",
       game,
       "1",
       "Para jugar, escriba ESPACIO y pulse Intro.",
       "ESPACIO.EXE",
       {"ESPACIO.EXE", "SETUP.EXE", "SOUND.COM"}},
      {"the read-me wins even over a Windows installer",
       {"JUEGO.EXE", "SETUP.EXE"},
       "4",
       "Para empezar, ejecute: \"juego.exe\"",
       "JUEGO.EXE",
       {"JUEGO.EXE", "SETUP.EXE"}},
      {"type, in English, first named program that is there",
       {"GAME.EXE", "SETSOUND.EXE"},
       "1",
       "To set up sound, type SETSOUND. Then type GAME.",
       "SETSOUND.EXE",
       {"SETSOUND.EXE", "GAME.EXE"}},
      {"a named program that is not there is passed over",
       game,
       "1",
       "Teclee INSTALL para instalar.",
       "ESPACIO.EXE",
       {"ESPACIO.EXE", "SETUP.EXE", "SOUND.COM"}},
      {"verbs are whole words", {"A.EXE", "B.EXE"}, "1", "Overrun A, startup B", std::nullopt, {"A.EXE", "B.EXE"}},
      {"DOS: set-up programs go last",
       {"CONFIG.EXE", "EDITOR.EXE", "JUEGO.EXE"},
       "01",
       "",
       std::nullopt,
       {"EDITOR.EXE", "JUEGO.EXE", "CONFIG.EXE"}},
      {"DOS: the one program left is the game",
       game,
       "1",
       "",
       "ESPACIO.EXE",
       {"ESPACIO.EXE", "SETUP.EXE", "SOUND.COM"}},
      {"DOS: set-up programs alone, the installer",
       {"INSTALL.EXE", "SETUP.EXE"},
       "1",
       "",
       "SETUP.EXE",
       {"SETUP.EXE", "INSTALL.EXE"}},
      {"Windows: the installer first",
       {"AYUDA.EXE", "SETUP.EXE", "VISOR.EXE"},
       "4",
       "",
       "SETUP.EXE",
       {"SETUP.EXE", "AYUDA.EXE", "VISOR.EXE"}},
      {"Windows: no installer, several programs",
       {"AYUDA.EXE", "VISOR.EXE"},
       "45",
       "",
       std::nullopt,
       {"AYUDA.EXE", "VISOR.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `ranked` holds every program in the chosen order, even when `chosen` is empty.
    const ProgramChoice choice = ChooseProgram(c.programs, c.system_code, c.readme);
    EXPECT_EQ(choice.chosen, c.chosen);
    EXPECT_EQ(choice.ranked, c.ranked);
  }
}

// Only regular top-level files with 8.3 names and an .EXE, .COM or .BAT extension, in any case,
// are kept. Long stems, blanks, & or %, double or four-letter extensions, an empty stem,
// subfolders and a directory named DIR.EXE are excluded. The result is in name order.
TEST(ProgramsInFolder, OnlyDosProgramNamesAtTheTop) {
  TempFolder folder;
  for (const char* name : {"setup.exe", "JUEGO.COM", "Go.Bat", "LEEME.TXT", "LARGONOMBRE.EXE", "DOS PAL.EXE", "A&B.BAT",
                           "PCT%.COM", "X.EXE.TXT", ".EXE", "TWO.EXEE"}) {
    WriteFile(folder / name, "MZ");
  }
  WriteFile(folder / "SUB" / "INNER.EXE", "MZ");
  std::filesystem::create_directory(folder / "DIR.EXE");
  EXPECT_EQ(ProgramsInFolder(folder.path()), (std::vector<std::string>{"Go.Bat", "JUEGO.COM", "setup.exe"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ProgramsInFolder(folder / "none").empty());
}

// A format is reported only when the 32-bit offset at 0x3C points to a full signature inside the
// file. "PE" needs its two zero bytes, and "LX" counts as kLe. MZ or ZM alone, even truncated,
// gives kMz, and anything else, empty or missing gives kNotMz.
TEST(ExecutableFormat, ReadFromTheHeaders) {
  TempFolder folder;
  struct Case {
    const char* label;
    std::string bytes;
    ExecutableFormat format;
  };
  std::string far_pe(64, '\0');
  far_pe[0] = 'M';
  far_pe[1] = 'Z';
  // With byte 0x3C left at zero, the offset reads 0x0100 = 256. The padding below puts "PE\0\0"
  // exactly there.
  far_pe[0x3D] = 0x01;  // the new header at 0x100
  far_pe += std::string(0x100 - 64, '\0') + std::string("PE\0\0", 4);
  std::string past_end(64, '\0');
  past_end[0] = 'M';
  past_end[1] = 'Z';
  // Setting the top byte of the offset makes it 0x7F000000, far past this 64-byte file, so only
  // the MZ part counts.
  past_end[0x3F] = 0x7F;  // far beyond the file's end
  const Case cases[] = {
      {"DOS stub only", MzWith("\0\0\0\0"), ExecutableFormat::kMz},
      {"16-bit Windows", MzWith("NE"), ExecutableFormat::kNe},
      {"32/64-bit Windows", MzWith(std::string("PE\0\0", 4)), ExecutableFormat::kPe},
      {"PE without its two zero bytes", MzWith("PEx"), ExecutableFormat::kMz},
      {"DOS/4GW", MzWith("LE"), ExecutableFormat::kLe},
      {"LX", MzWith("LX"), ExecutableFormat::kLe},
      {"new header further on", far_pe, ExecutableFormat::kPe},
      {"new header past the end", past_end, ExecutableFormat::kMz},
      {"short MZ", "MZ\x90", ExecutableFormat::kMz},
      {"ZM", "ZM" + std::string(62, '\0'), ExecutableFormat::kMz},
      {"a .COM image", "\xB4\x4C\xCD\x21", ExecutableFormat::kNotMz},
      {"empty", "", ExecutableFormat::kNotMz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // WriteFile returns the path it wrote. Each case overwrites the same P.EXE.
    EXPECT_EQ(ReadExecutableFormat(WriteFile(folder / "P.EXE", c.bytes)), c.format);
  }
  EXPECT_EQ(ReadExecutableFormat(folder / "MISSING.EXE"), ExecutableFormat::kNotMz);
}

// In these cases a .COM is always DOS. An .EXE goes by its header alone: NE or PE gives Windows,
// while MZ, LE or no MZ gives DOS. Only a .BAT goes by the system code, where "1" and "01" give
// DOS and "0", "3", "45" and empty give Windows.
TEST(RuntimeOf, ByTheProgramAndForBatchFilesByTheSystemCode) {
  struct Case {
    const char* name;
    ExecutableFormat format;
    const char* code;
    Runtime runtime;
  };
  const Case cases[] = {
      {"JUEGO.COM", ExecutableFormat::kNotMz, "4", Runtime::kDos},  // a .COM is DOS, whatever the title says
      {"JUEGO.COM", ExecutableFormat::kPe, "5", Runtime::kDos},
      {"JUEGO.EXE", ExecutableFormat::kMz, "4", Runtime::kDos},      // a DOS program on a Windows title
      {"SETUP.EXE", ExecutableFormat::kNe, "1", Runtime::kWindows},  // Windows 3.x program on a DOS title
      {"setup.exe", ExecutableFormat::kPe, "01", Runtime::kWindows},
      {"DOOM.EXE", ExecutableFormat::kLe, "5", Runtime::kDos},
      {"RARO.EXE", ExecutableFormat::kNotMz, "4", Runtime::kDos},  // DOS loads it as a .COM image
      {"GO.BAT", ExecutableFormat::kNotMz, "1", Runtime::kDos},
      {"go.bat", ExecutableFormat::kNotMz, "01", Runtime::kDos},
      {"GO.BAT", ExecutableFormat::kNotMz, "0", Runtime::kWindows},
      {"GO.BAT", ExecutableFormat::kNotMz, "3", Runtime::kWindows},
      {"GO.BAT", ExecutableFormat::kNotMz, "45", Runtime::kWindows},
      {"GO.BAT", ExecutableFormat::kNotMz, "", Runtime::kWindows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " code " + c.code);
    EXPECT_EQ(RuntimeOf(c.name, c.format, c.code), c.runtime);
  }
}

// A name list appears only when every character of the code is 2, 7 or 8. Names are joined with ",
// " and " y " before the last. A mix with a runnable system ("12"), an unknown character or an
// empty code gives "".
TEST(SystemsThatCannotRun, OnlyCodesMadeOfThoseSystems) {
  const std::pair<const char*, const char*> cases[] = {
      {"2", "OS/2"},
      {"7", "Windows CE"},
      {"8", "Linux"},
      {"78", "Windows CE y Linux"},
      {"278", "OS/2, Windows CE y Linux"},
      {"1", ""},
      {"01", ""},
      {"45", ""},
      {"12", ""},
      {"", ""},
      {"*", ""},
      {"9", ""},
  };
  for (const auto& [code, names] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(SystemsThatCannotRun(code), names);
  }
}

}  // namespace
}  // namespace qob
