/*
 * Holds the one table of archive kinds and the lookups over it: by kind, by file-name extension,
 * and by leading bytes, plus per-kind method naming and the program that unpacks the kind. The
 * rows are kept in the order ReadArchiveDirectory asks them, so that order decides which kind wins
 * when several could match. Optional per-row functions stand for a default when null: no closer
 * look, no method names, every method unpacked. KindRow falls back to the last row, the plain
 * file, so callers always get a row.
 */
#include "archive/archive_kinds.h"

#include <algorithm>
#include <array>

#include "archive/kind_parts.h"
#include "bytes/archive_signatures.h"
#include "text/name_fold.h"
#include "text/text_ops.h"

namespace qob {
namespace {

// Extensions are matched by KindByName with letter case ignored, so "lha" also selects LZH.
constexpr std::string_view kZipExtensions[] = {"ZIP"};
constexpr std::string_view kLzhExtensions[] = {"LZH", "LHA"};
constexpr std::string_view kRarExtensions[] = {"RAR"};
constexpr std::string_view kSevenZipExtensions[] = {"7Z"};
constexpr std::string_view kCabExtensions[] = {"CAB"};
constexpr std::string_view kArjExtensions[] = {"ARJ"};
constexpr std::string_view kArcExtensions[] = {"ARC"};

// An LHA header: its size, a checksum, then the method "-lh5-", "-lz4-", ... and a header level of 0 to 3.
bool LooksLikeLzh(std::span<const unsigned char> h, DiscBytes&) {
  // Byte 20 is the header level (0 to 3). Byte 5, the method letter, is not checked, so "-lh5-"
  // and "-lz4-" both pass. At least 22 bytes are required before any index is read.
  return h.size() >= 22 && h[2] == '-' && h[3] == 'l' && (h[4] == 'h' || h[4] == 'z') && h[6] == '-' && h[20] <= 3;
}

// In the order recognition asks: the sure signatures, ZIP's end record, ARC's header, and the plain file last.
const ArchiveKindRow kRows[] = {
    {ArchiveKind::kSevenZip, "7Z", kSevenZipExtensions, Recognition::kSignature, kSevenZipSignature, nullptr,
     ReadLibarchiveEntries, EntryRoad::kLibarchive, SevenZipFormats, nullptr, nullptr, nullptr},
    {ArchiveKind::kRar, "RAR", kRarExtensions, Recognition::kSignature, kRarSignature, nullptr, ReadLibarchiveEntries,
     EntryRoad::kLibarchive, RarFormats, nullptr, nullptr, nullptr},
    {ArchiveKind::kCab, "CAB", kCabExtensions, Recognition::kSignature, kCabSignature, nullptr, ReadLibarchiveEntries,
     EntryRoad::kLibarchive, CabFormats, nullptr, nullptr, nullptr},
    {ArchiveKind::kLzh,
     "LZH",
     kLzhExtensions,
     Recognition::kSignature,
     {},
     LooksLikeLzh,
     ReadLibarchiveEntries,
     EntryRoad::kLibarchive,
     LzhFormats,
     nullptr,
     nullptr,
     nullptr},
    {ArchiveKind::kArj, "ARJ", kArjExtensions, Recognition::kSignature, std::string_view("\x60\xEA", 2), LooksLikeArj,
     ReadArjEntries, EntryRoad::kProgram, nullptr, &kArjProgram, ArjMethodName, ArjMethodUnpacked},
    {ArchiveKind::kZip,
     "ZIP",
     kZipExtensions,
     Recognition::kOwnDirectory,
     {},
     nullptr,
     ReadZipEntries,
     EntryRoad::kZip,
     nullptr,
     nullptr,
     ZipMethodName,
     ZipMethodUnpacked},
    {ArchiveKind::kArc, "ARC", kArcExtensions, Recognition::kWeakSignature, std::string_view("\x1A", 1), LooksLikeArc,
     ReadArcEntries, EntryRoad::kProgram, nullptr, &kArcProgram, ArcMethodName, ArcMethodUnpacked},
    {ArchiveKind::kPlainFile,
     "",
     {},
     Recognition::kFallback,
     {},
     nullptr,
     ReadPlainFileEntry,
     EntryRoad::kPlainFile,
     nullptr,
     nullptr,
     PlainFileMethodName,
     nullptr},
};

}  // namespace

// A view of a static array, valid for the whole program.
std::span<const ArchiveKindRow> ArchiveKinds() {
  return kRows;
}

// A linear search over the rows. An unknown kind yields the last row, the plain file's.
const ArchiveKindRow& KindRow(ArchiveKind kind) {
  for (const ArchiveKindRow& row : kRows) {
    if (row.kind == kind) return row;
  }
  return kRows[std::size(kRows) - 1];  // every kind has its row; the plain file's stands for none
}

std::string_view KindWord(ArchiveKind kind) {
  return KindRow(kind).word;
}

// The dot must come after the last folder separator, so "DIR.X/FILE" has no extension. "GAME.LHA"
// gives "LHA", which matches the LZH row. A trailing dot gives an empty extension, which matches
// no row.
ArchiveKind KindByName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) {
    return ArchiveKind::kPlainFile;
  }
  const std::string_view extension = name.substr(dot + 1);
  for (const ArchiveKindRow& row : kRows) {
    for (std::string_view known : row.extensions) {
      if (SameNameIgnoringCase(extension, known)) return row.kind;
    }
  }
  return ArchiveKind::kPlainFile;
}

// A signature must match the head's prefix byte for byte; a head shorter than the signature fails.
// The closer look then decides, as for ARC, whose one-byte 0x1A signature is followed by
// LooksLikeArc. A row with neither a signature nor a closer look never recognises anything.
bool Recognises(const ArchiveKindRow& row, std::span<const unsigned char> head, DiscBytes& source) {
  if (!row.signature.empty() &&
      (head.size() < row.signature.size() ||
       !std::equal(row.signature.begin(), row.signature.end(), head.begin(),
                   [](char expected, unsigned char got) { return static_cast<unsigned char>(expected) == got; }))) {
    return false;
  }
  if (row.looks_like != nullptr) return row.looks_like(head, source);
  return !row.signature.empty();
}

// Asks only the kSignature rows, so a ZIP or an ARC is never reported here. A read error yields
// none, just like unknown bytes.
std::optional<ArchiveKind> KindByLeadingBytes(DiscBytes& source) {
  std::array<unsigned char, 32> head{};
  std::optional<Error> error;
  const std::optional<std::size_t> got = ReadSome(source, 0, head.data(), head.size(), error);
  if (!got) return std::nullopt;
  for (const ArchiveKindRow& row : kRows) {
    if (row.recognition == Recognition::kSignature && Recognises(row, std::span(head.data(), *got), source)) {
      return row.kind;
    }
  }
  return std::nullopt;
}

// Only kProgram rows carry a ProgramRoute; the others give "".
std::string ProgramOf(ArchiveKind kind) {
  const ProgramRoute* program = KindRow(kind).program;
  return program != nullptr ? program->program : "";
}

// The libarchive kinds have no method_name, so their word in small letters stands for it, e.g.
// "7Z" gives "7z".
std::string MethodName(std::uint16_t method, ArchiveKind kind) {
  const ArchiveKindRow& row = KindRow(kind);
  if (row.method_name != nullptr) return row.method_name(method);
  // libarchive does not say an entry's method: the kind stands for it.
  return AsciiLowercase(row.word);
}

// Without a method_unpacked function, every method counts as unpacked.
bool MethodUnpacked(ArchiveKind kind, const ArchiveEntry& entry) {
  const ArchiveKindRow& row = KindRow(kind);
  return row.method_unpacked == nullptr || row.method_unpacked(entry);
}

}  // namespace qob
