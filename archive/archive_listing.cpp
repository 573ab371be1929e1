/*
 * Builds what looking inside a title shows: the listing of its entries, its read-me, and any
 * entry's text decoded from DOS for the screen. ReadArchiveContents lists through
 * ReadArchiveDirectory and the entry walk's plan, picks the read-me, and reads it through
 * ReadEntryText. ReadEntryText unpacks at most max_bytes of the entry, rejects what looks binary,
 * chooses code page 437 or 850, and decodes. ReadEntryText uses the same index for listing.entries
 * and listing.directory.entries, so it needs a listing made by ListArchiveEntries.
 */
#include "archive/archive_listing.h"

#include <cstdio>

#include "archive/entry_reads.h"
#include "archive/entry_reasons.h"
#include "archive/entry_walk.h"
#include "text/cp437.h"
#include "text/cp850.h"
#include "text/name_fold.h"
#include "text/translate.h"
#include "text/utf8.h"

namespace qob {
namespace {

// The last part of a name, after its last "/".
std::string_view BaseName(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  // Trailing slashes are stripped first, so "DOCS/SUB/" gives "SUB".
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The number of folders a name lies in: "A/B/README.TXT" has depth 2.
std::size_t Depth(std::string_view name) {
  std::size_t slashes = 0;
  for (char c : name) slashes += c == '/' ? 1 : 0;
  return slashes;
}

// Compares the last four characters of the base name with letter case ignored, so "file_id.diz"
// counts.
bool IsDiz(std::string_view name) {
  const std::string_view base = BaseName(name);
  return base.size() >= 4 && SameNameIgnoringCase(base.substr(base.size() - 4), ".DIZ");
}

// Box pieces that both code pages draw alike.
bool BoxPieceInBoth(unsigned char byte) {
  // A byte in these ranges draws the same corner or line in code page 437 and in 850.
  return (byte >= 0xB0 && byte <= 0xB4) || (byte >= 0xB9 && byte <= 0xBC) || (byte >= 0xBF && byte <= 0xC5) ||
         (byte >= 0xC8 && byte <= 0xCE) || (byte >= 0xD9 && byte <= 0xDC) || byte == 0xDF;
}

// Box pieces of code page 437 that are letters or signs in code page 850.
bool BoxPieceOnlyIn437(unsigned char byte) {
  return (byte >= 0xB5 && byte <= 0xB8) || byte == 0xBD || byte == 0xBE || byte == 0xC6 || byte == 0xC7 ||
         (byte >= 0xCF && byte <= 0xD8) || byte == 0xDD || byte == 0xDE;
}

// A neighbour of either sort confirms a 437 reading in ChooseCodePage.
bool BoxPiece(unsigned char byte) {
  return BoxPieceInBoth(byte) || BoxPieceOnlyIn437(byte);
}

// Everything from the first ^Z on is dropped, as DOS ended text there.
std::string_view UpToEndOfText(std::string_view bytes) {
  const std::size_t end = bytes.find('\x1A');
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

}  // namespace

// A directory error becomes the listing's error and leaves no entries, so callers never index a
// failed directory.
ArchiveListing ListArchiveEntries(DiscBytes& source, const std::string& archive_name) {
  ArchiveListing listing;
  listing.directory = ReadArchiveDirectory(source, archive_name);
  if (listing.directory.error) {
    listing.error = Error{Translate(entry_what::kCannotRead), archive_name, DirectoryReason(listing.directory)};
    listing.directory.entries.clear();
    return listing;
  }
  // Listing reads no entry's data, so it can afford the local headers: their sizes show data that overlap.
  if (listing.directory.IsZip()) ReadLocalHeaderSizes(source, listing.directory.entries);
  // One slot is reserved per directory record.
  listing.entries.reserve(listing.directory.entries.size());
  for (const PlannedEntry& entry : PlanEntries(listing.directory)) {
    const ArchiveEntry& record = *entry.record;
    ArchiveEntryInfo info;
    info.folder = entry.kind == EntryKind::kFolder;
    if (entry.components.empty()) info.name = entry.name;  // its path is refused
    // Components are joined with "/", e.g. {"GAME", "DATA"} gives "GAME/DATA".
    for (const std::string& part : entry.components) info.name += (info.name.empty() ? "" : "/") + part;
    // Every folder name ends in "/", even one whose path is empty.
    if (info.folder && (info.name.empty() || info.name.back() != '/')) info.name += '/';
    info.refusal = entry.refusal;
    info.size = record.uncompressed_size;
    info.compressed_size = record.compressed_size;
    info.dos_date = record.dos_date;
    info.dos_time = record.dos_time;
    info.method = record.method;
    listing.entries.push_back(std::move(info));
  }
  return listing;
}

// Fields are unpacked as SetDosTime packs them, and the seconds are dropped. Date 9409 with time
// 24591 prints "1998-06-01 12:00".
std::string DosDateTimeText(std::uint16_t date, std::uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1980 + ((date >> 9) & 0x7F), (date >> 5) & 0x0F,
                date & 0x1F, (time >> 11) & 0x1F, (time >> 5) & 0x3F);
  return text;
}

// The outer loop goes through the names in priority order, so any FILE_ID.DIZ beats a shallower
// README.TXT. Within one name, the strict "<" keeps the first entry found among equally deep ones.
std::optional<std::size_t> FindReadmeEntry(const std::vector<ArchiveEntryInfo>& entries) {
  for (std::string_view wanted : kReadmeNames) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].folder || !SameNameIgnoringCase(BaseName(entries[i].name), wanted)) continue;
      if (!best || Depth(entries[i].name) < Depth(entries[*best].name)) best = i;
    }
    if (best) return best;
  }
  return std::nullopt;
}

// An exact match returns at once. Otherwise exactly one case-insensitive match is needed. With
// "README.TXT" and "Readme.txt" listed, asking for "readme.txt" gives none.
std::optional<std::size_t> FindEntry(const std::vector<ArchiveEntryInfo>& entries, std::string_view name) {
  std::string wanted(name);
  for (char& c : wanted) c = c == '\\' ? '/' : c;
  std::optional<std::size_t> folded;
  int folded_count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].folder) continue;
    if (entries[i].name == wanted) return i;
    if (SameNameIgnoringCase(entries[i].name, wanted)) {
      folded = i;
      ++folded_count;
    }
  }
  return folded_count == 1 ? folded : std::nullopt;
}

// Only a .DIZ can become 437. A 437-only byte counts just when a box piece stands right before or
// after it: 0xC4 followed by 0xB8 chooses 437, while 0xB5 between two letters stays 850.
TextCodePage ChooseCodePage(std::string_view entry_name, std::string_view bytes) {
  if (!IsDiz(entry_name)) return TextCodePage::kCp850;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!BoxPieceOnlyIn437(static_cast<unsigned char>(bytes[i]))) continue;
    const bool before = i > 0 && BoxPiece(static_cast<unsigned char>(bytes[i - 1]));
    const bool after = i + 1 < bytes.size() && BoxPiece(static_cast<unsigned char>(bytes[i + 1]));
    if (before || after) return TextCodePage::kCp437;
  }
  return TextCodePage::kCp850;
}

// The test stops at ^Z, so binary bytes after it are ignored. With 100 bytes of text, 6 control
// bytes make it binary (120 > 100), but 5 do not (100 > 100 is false). Empty text counts as text.
bool LooksBinary(std::string_view bytes) {
  const std::string_view text = UpToEndOfText(bytes);
  std::size_t controls = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return true;
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' && byte != 0x1B) ++controls;
  }
  return controls * 20 > text.size();
}

std::string DecodeDosText(std::string_view bytes, TextCodePage code_page) {
  const std::string_view text = UpToEndOfText(bytes);
  std::string out;
  // Room for growth, as bytes above 0x7F become two or three UTF-8 bytes.
  out.reserve(text.size() + text.size() / 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      out += '\n';
      // A CR followed by LF makes a single line feed.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (byte == '\n' || byte == '\f') {
      out += '\n';
    } else if (byte == '\t') {
      out += '\t';
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, code_page == TextCodePage::kCp437 ? Cp437ToCodePoint(byte) : Cp850ToCodePoint(byte));
    }
  }
  return out;
}

// The index is checked against both the listing and the directory before either is used.
EntryText ReadEntryText(DiscBytes& source, const std::string& archive_name, const ArchiveListing& listing,
                        std::size_t entry, std::size_t max_bytes, const std::filesystem::path& old_method_extractor) {
  EntryText result;
  if (entry >= listing.entries.size() || entry >= listing.directory.entries.size()) {
    result.error = Error{Translate(entry_what::kCannotRead), archive_name, Translate(entry_reason::kNoSuchEntry)};
    return result;
  }
  const ArchiveEntryInfo& info = listing.entries[entry];
  const std::filesystem::path where = std::filesystem::path(archive_name) / info.name;
  if (info.folder) {
    result.error = Error{Translate(entry_what::kCannotShow), where, Translate(entry_reason::kFolder)};
    return result;
  }
  // ReadEntryData caps the read at max_bytes and reports any cut through truncated.
  EntryData data = ReadEntryData(source, listing.directory, entry, max_bytes, old_method_extractor);
  if (data.failure) {
    result.error = Error{Translate(entry_what::kCannotRead), where, data.failure->reason};
    return result;
  }
  if (LooksBinary(data.bytes)) {
    result.error = Error{Translate(entry_what::kCannotShow), where, Translate(entry_reason::kNotText)};
    return result;
  }
  result.code_page = ChooseCodePage(info.name, data.bytes);
  result.text = DecodeDosText(data.bytes, result.code_page);
  // shown_bytes counts the bytes read, including any after a ^Z that the decoding dropped.
  result.shown_bytes = data.bytes.size();
  result.cut = data.truncated;
  return result;
}

// When the listing fails, readme stays unset and readme_text keeps its defaults, with no error of
// its own.
ArchiveContents ReadArchiveContents(DiscBytes& source, const std::string& archive_name, std::size_t max_bytes,
                                    const std::filesystem::path& old_method_extractor) {
  ArchiveContents contents;
  contents.listing = ListArchiveEntries(source, archive_name);
  if (contents.listing.error) return contents;
  contents.readme = FindReadmeEntry(contents.listing.entries);
  if (contents.readme) {
    contents.readme_text =
        ReadEntryText(source, archive_name, contents.listing, *contents.readme, max_bytes, old_method_extractor);
  }
  return contents;
}

}  // namespace qob
