#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_directory.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

struct archive;

// THE table of archive kinds: one row per kind a title's file comes in, saying how it is recognised, who reads its
// directory, which road the entry walk takes through it, how its methods are named and which program unpacks it.
// A new kind is one file (its reader) and one row (archive_kinds.cpp), as libarchive registers one format
// descriptor per archive_read_support_format_*.c.
namespace qob {

// How a kind is told from its bytes; ReadArchiveDirectory asks in this order.
enum class Recognition {
  kSignature,      // leading bytes that cannot be mistaken
  kOwnDirectory,   // its directory reader tells, by a record that need not be at the start (ZIP's end record)
  kWeakSignature,  // leading bytes another kind's data could resemble, so asked after the others (ARC)
  kFallback,       // what a file no other row recognises is taken for (a title that is no archive)
};

// The road the entry walk (archive/entry_walk.h) takes through a kind's entries.
enum class EntryRoad {
  kZip,         // libarchive's seekable ZIP reader, in the order of the data; Info-ZIP unzip for the old methods
  kLibarchive,  // libarchive's reader of the kind, in the archive's order
  kProgram,     // the kind's program unpacks a copy of the entries in a private folder (arj, nomarch)
  kPlainFile,   // the file as it is
};

struct ArchiveKindRow;
struct ProgramRoute;  // archive/program_archives.h

// A kind's directory reader: the entries of source, whose file is named name, in directory order; an error of
// ErrorKind::kNotThisFormat, kCutShort, kDamaged, or the source's own.
using DirectoryReader = Result<std::vector<ArchiveEntry>> (*)(DiscBytes& source, std::string_view name,
                                                              const ArchiveKindRow& row);

struct ArchiveKindRow {
  ArchiveKind kind;
  std::string_view word;                         // "ZIP", "LZH", ...; "" for a plain file
  std::span<const std::string_view> extensions;  // the names' extensions that promise the kind, without the dot
  Recognition recognition;
  std::string_view signature;  // the leading bytes that tell the kind, when they alone do
  // A closer look at the leading bytes (head: the first 32 bytes or fewer) when the signature is not enough.
  bool (*looks_like)(std::span<const unsigned char> head, DiscBytes& source);
  DirectoryReader read_directory;
  EntryRoad road;
  void (*libarchive_formats)(struct archive* handle);  // kLibarchive: the formats and options it reads the kind with
  const ProgramRoute* program;                         // kProgram: the program and its copy of the entries
  std::string (*method_name)(std::uint16_t method);    // null: the kind's word in small letters
  bool (*method_unpacked)(const ArchiveEntry& entry);  // null: every method (libarchive says itself what it cannot)
};

// Every row, in the order recognition asks them.
std::span<const ArchiveKindRow> ArchiveKinds();

// The row of kind.
const ArchiveKindRow& KindRow(ArchiveKind kind);

// "ZIP", "LZH", "RAR", "7Z", "CAB", "ARJ", "ARC", or "" for a plain file.
std::string_view KindWord(ArchiveKind kind);

// The kind a file's name promises by its extension (any letter case; .LHA is LZH); kPlainFile when none.
ArchiveKind KindByName(std::string_view name);

// The kind the bytes at the start of source show, for the kinds with a signature there that cannot be mistaken
// (Recognition::kSignature: 7z, RAR, CAB, LZH, ARJ); none otherwise.
std::optional<ArchiveKind> KindByLeadingBytes(DiscBytes& source);

// Whether the kind's row recognises head, the first bytes of source.
bool Recognises(const ArchiveKindRow& row, std::span<const unsigned char> head, DiscBytes& source);

// The program that unpacks the kind ("arj", "nomarch"); empty for the kinds read here.
std::string ProgramOf(ArchiveKind kind);

// "stored", "shrunk", "imploded", "deflated", ... or "method N" of a ZIP; ARJ's "stored" and "arj 1" to "arj 4";
// ARC's "stored", "packed", "squeezed", "crunched", "squashed"; "lzh", "rar", "7z", "cab" for the kinds whose
// method libarchive does not tell; "file" for a title that is no archive.
std::string MethodName(std::uint16_t method, ArchiveKind kind = ArchiveKind::kZip);

// Whether this program unpacks an entry of an archive of kind, by its method: for ZIP libarchive or Info-ZIP unzip,
// for ARJ and ARC the methods arj and nomarch know.
bool MethodUnpacked(ArchiveKind kind, const ArchiveEntry& entry);

}  // namespace qob
