#pragma once

#include <locale.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_directory.h"
#include "bytes/archive_feed.h"
#include "bytes/disc_bytes.h"

struct archive;

// The archives of the time besides ZIP, and titles that are no archive at all. LZH/LHA, RAR, 7z and CAB are read by
// libarchive; ARJ and ARC by our own directory readers, their data unpacked by Debian's arj and nomarch. Their
// entries are held in ZipEntryRecords, in the fields each kind has, so that one plan and one walk serve them all.
namespace qob {

// "ZIP", "LZH", "RAR", "7Z", "CAB", "ARJ", "ARC", or "" for a plain file.
const char* KindWord(ArchiveKind kind);

// The kind a file's name promises by its extension (any letter case; .LHA is LZH); kPlainFile when none.
ArchiveKind KindByName(std::string_view name);

// The kind the bytes at the start of source show, for the kinds with a signature there that cannot be mistaken:
// 7z, RAR, CAB, LZH ("-lh?-" at offset 2) and ARJ (its header's CRC checked); none otherwise.
std::optional<ArchiveKind> KindByLeadingBytes(DiscBytes& source);

// Whether libarchive reads the kind.
bool ReadByLibarchive(ArchiveKind kind);

// The program that unpacks the kind ("arj", "nomarch"); empty for the kinds read here.
std::string ProgramOf(ArchiveKind kind);

// The entries of a title's file, whatever it holds: a ZIP by its central directory (ReadZipDirectory, as before),
// another archive by its headers, and a file that is no archive (no signature and a name that promises none) as one
// entry, the file itself. A file whose name promises an archive its bytes do not hold fails with NotZip, its kind
// the promised one. name: the file's name on the disc.
ZipDirectory ReadArchiveDirectory(DiscBytes& source, std::string_view name);

// An entry name of a kind that gives no code page: well-formed UTF-8 (as 7z's and RAR's Unicode names reach us)
// stays, anything else is DOS code page 850.
std::string DecodeOtherName(std::string_view raw);

// libarchive turns names it holds as UTF-16 (7z, RAR's Unicode names) into the thread's locale: while this lives,
// that locale is C.UTF-8 on this thread, whatever the host's, so the names come out the same everywhere.
class Utf8NamesOnThisThread {
 public:
  Utf8NamesOnThisThread();
  ~Utf8NamesOnThisThread();
  Utf8NamesOnThisThread(const Utf8NamesOnThisThread&) = delete;
  Utf8NamesOnThisThread& operator=(const Utf8NamesOnThisThread&) = delete;

 private:
  locale_t utf8_ = nullptr;
  locale_t previous_ = nullptr;
};

// Opens feed's handle for a kind libarchive reads; false when it cannot be opened (the feed's ReadError, if any, says
// why).
bool OpenWithLibarchive(ArchiveKind kind, ArchiveFeed& feed);

// CRC-16 of ARC (polynomial 0xA001, reflected, starting at 0) of bytes, continued from crc.
std::uint16_t UpdateCrc16(std::uint16_t crc, const void* bytes, std::size_t size);

}  // namespace qob
