#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/archive_kinds.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// Looking inside a title's archive without installing it: its entries named as the installer writes them, and the
// text of one entry (its read-me by default) decoded from the DOS code page for the screen.
namespace qob {

struct ArchiveEntryInfo {
  std::string name;  // as the installer writes it, "/" between folders; a folder ends in "/"
  bool folder = false;
  std::uint64_t size = 0;  // unpacked bytes, as the directory says
  std::uint64_t compressed_size = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t method = 0;
  std::string refusal;  // why the installer leaves the entry out (as the entry walk plans it); empty when it writes it
};

struct ArchiveListing {
  std::vector<ArchiveEntryInfo> entries;  // in directory order, one per directory record
  ArchiveDirectory directory;             // what the entries were read from
  std::optional<Error> error;             // set when the archive's directory cannot be read; then no entries
};

// The entries of the archive read from source, whatever its kind (ReadArchiveDirectory); archive_name names it in
// the error and is the name a title that is no archive is listed by.
ArchiveListing ListArchiveEntries(DiscBytes& source, const std::string& archive_name);

// A DOS date and time as stored (the local time of the machine that zipped it): "1998-06-01 12:00".
std::string DosDateTimeText(std::uint16_t date, std::uint16_t time);

// The names a title's read-me goes by, most telling first.
inline constexpr std::string_view kReadmeNames[] = {"FILE_ID.DIZ", "LEEME.TXT", "LEAME.TXT", "README.TXT"};

// The entry shown by default: the first of kReadmeNames that a file entry bears (letter case ignored, in any
// folder; of several with that name the one in the fewest folders, then the first in the directory). Its position
// in entries, or none.
std::optional<std::size_t> FindReadmeEntry(const std::vector<ArchiveEntryInfo>& entries);

// The file entry named name (as listed, "/" or "\" between folders): the exact name first, else the only one with
// that name with letter case ignored. Its position in entries, or none.
std::optional<std::size_t> FindEntry(const std::vector<ArchiveEntryInfo>& entries, std::string_view name);

enum class TextCodePage { kCp850, kCp437 };

// The code page a DOS text was written in. Code page 850, the Spanish DOS code page (the one of the archives' names
// too), unless the entry is a .DIZ whose box drawing needs code page 437: a byte that draws a box piece only in
// 437 (0xB5-0xB8, 0xBD, 0xBE, 0xC6, 0xC7, 0xCF-0xD8, 0xDD, 0xDE, where 850 has letters such as Á, ©, ã, Í) standing
// next to another box piece. An accented capital beside a letter stays code page 850; a read-me other than a .DIZ
// is always 850, as a frame in it is rare and a misread Spanish word costs more than a misread corner.
TextCodePage ChooseCodePage(std::string_view entry_name, std::string_view bytes);

// Whether bytes look like a program or data rather than text: a NUL byte, or more than one in twenty bytes a
// control character other than tab, line feed, carriage return, form feed, escape and the DOS end of text (^Z).
bool LooksBinary(std::string_view bytes);

// DOS text as UTF-8 for the screen: read up to the first ^Z (DOS's end of text), CR LF and lone CR made line feeds,
// and every other control character but tab (escape sequences included, which could steer a terminal) shown as
// U+FFFD.
std::string DecodeDosText(std::string_view bytes, TextCodePage code_page);

struct EntryText {
  std::string text;  // UTF-8, line feeds between lines
  TextCodePage code_page = TextCodePage::kCp850;
  std::uint64_t shown_bytes = 0;  // bytes of the entry decoded
  bool cut = false;               // the entry is longer than what was read
  std::optional<Error> error;     // set when there is no text to show: a folder, binary, unreadable
};

// The text of entries[entry] of listing, read from source: at most max_bytes of it are read and decoded (the rest
// is left unread and cut says so). A folder, an entry that looks binary, or one that cannot be unpacked is an
// error. old_method_extractor as InstallOptions takes it.
EntryText ReadEntryText(DiscBytes& source, const std::string& archive_name, const ArchiveListing& listing,
                        std::size_t entry, std::size_t max_bytes,
                        const std::filesystem::path& old_method_extractor = {});

// What looking inside a title shows: the listing and the read-me's text. readme_text is empty (no error) when the
// archive has no read-me or its listing failed.
struct ArchiveContents {
  ArchiveListing listing;
  std::optional<std::size_t> readme;  // position in listing.entries
  EntryText readme_text;
};

// The listing of the archive read from source and the text of its read-me (FindReadmeEntry), at most max_bytes.
ArchiveContents ReadArchiveContents(DiscBytes& source, const std::string& archive_name, std::size_t max_bytes,
                                    const std::filesystem::path& old_method_extractor = {});

// How much of an entry the menu and qobcat show: a read-me is a page or two; 64 KiB is some thirty pages.
inline constexpr std::size_t kShownTextLimit = 64 * 1024;

}  // namespace qob
