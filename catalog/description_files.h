#pragma once

#include <string>
#include <string_view>
#include <vector>

// The description files of BBS-era shareware discs: FILES.BBS and DESCRIPT.ION in a folder, FILE_ID.DIZ inside an
// archive. They are DOS texts (code page 437 or 850); what is read from them here is Windows-1252, as the catalog.
namespace qob {

// A file a description file names, and its description's lines: Windows-1252, trimmed, none empty. The name is
// as the description file writes it, decoded to UTF-8 from its code page, never checked against a folder here.
struct FileDescription {
  std::string name;
  std::vector<std::string> lines;
};

// The code page a DOS description text was written in: 850 when one of its capitals that 437 draws as a box piece
// (0xB5 Á, 0xD6 Í, 0xE0 Ó, 0xE9 Ú) stands between two letters; else 437 when a box piece found only in 437 stands
// beside another box piece; else 850, the Spanish DOS code page.
enum class DosCodePage { kCp437, kCp850 };
DosCodePage ChooseDescriptionCodePage(std::string_view bytes);

// One line of DOS text as Windows-1252: characters the catalog's code page lacks (box pieces, shades, Greek
// letters) and control characters become blanks, runs of blanks become one, and blanks at both ends go.
std::string DosLineToWindows1252(std::string_view line, DosCodePage code_page);

// The files a FILES.BBS describes, in file order. Each line is read by the first form it fits:
//   PCBoard    NAME.EXT     12345  06-01-98  text            (the name padded to column 13, size, date MM-DD-YY)
//   counter    NAME.EXT [12] text
//   date       NAME.EXT 06/01/98 text
//   plain      NAME.EXT text
// A line that begins with blanks, a tab, "|" or "+" continues the description before it ("|" and "+" and the
// blanks before them dropped, as PCBoard's "|" at column 32); one that holds only rule characters ("----", "====",
// box pieces) adds nothing. A line that begins with something else names a file by its first word; whether that
// is a file at all (banners, area headers) the caller decides against its folder. A NUL byte ends a line.
std::vector<FileDescription> ParseFilesBbs(std::string_view bytes);

// The files a DESCRIPT.ION describes: "NAME description" a line, a long name in double quotes
// ("Dibujo Facil.zip" description); what follows a 0x04 byte (4DOS's extra data) is dropped.
std::vector<FileDescription> ParseDescriptIon(std::string_view bytes);

// A FILE_ID.DIZ's lines, rules and empty lines left out.
std::vector<std::string> ParseFileIdDiz(std::string_view bytes);

// The title a description gives: its first line, cut at a blank to at most max_length characters (a first word
// longer than that is cut where the limit falls).
std::string TitleOfDescription(const std::vector<std::string>& lines, std::size_t max_length = 60);

// The whole description: its lines joined by a blank.
std::string JoinDescription(const std::vector<std::string>& lines);

}  // namespace qob
