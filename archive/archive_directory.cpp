/*
 * Works out what a title's file holds and reads its directory by walking the kind table
 * (archive_kinds.h) in recognition order, and supplies the helpers the kind readers share: a
 * bounded read that hands back its error, the worded directory errors, and packing a moment into
 * DOS date and time. ReadArchiveDirectory reads the leading bytes once, lets the first row that
 * recognises them read the directory, and wraps the entries or the error in one ArchiveDirectory.
 */
#include "archive/archive_directory.h"

#include <array>
#include <span>

#include "archive/archive_kinds.h"
#include "archive/kind_parts.h"

namespace qob {

// tm_year counts from 1900, so below 80 means before 1980. DOS keeps seconds in 2-second steps.
// For example, 1998-06-01 12:00:30 packs as date (18<<9)|(6<<5)|1 = 9409 and time
// (12<<11)|(0<<5)|15 = 24591.
void SetDosTime(ArchiveEntry& entry, std::time_t when) {
  std::tm parts{};
  if (localtime_r(&when, &parts) == nullptr || parts.tm_year < 80) return;
  entry.dos_date = static_cast<std::uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
  entry.dos_time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
}

// Returns how many bytes ReadAt gave, which can be fewer than size near the end, so callers
// compare it with what they need. error is set only when the read itself fails.
std::optional<std::size_t> ReadSome(DiscBytes& source, std::uint64_t offset, void* buffer, std::size_t size,
                                    std::optional<Error>& error) {
  Result<std::size_t> got = source.ReadAt(offset, std::span<char>(static_cast<char*>(buffer), size));
  if (!got) {
    error = got.error();
    return std::nullopt;
  }
  return *got;
}

// Any kind other than kNotThisFormat and kCutShort is worded as damaged headers.
Error DirectoryError(const DiscBytes& source, const ArchiveKindRow& row, ErrorKind kind) {
  const std::string word(row.word);
  const std::string reason = kind == ErrorKind::kNotThisFormat ? "it is not an " + word + " archive"
                             : kind == ErrorKind::kCutShort    ? "it is cut short"
                                                               : "its headers are damaged";
  return Error{"cannot read the archive", source.Path(), reason, kind};
}

namespace {

// Fills exactly one of entries and error.
ArchiveDirectory DirectoryOf(ArchiveKind kind, Result<std::vector<ArchiveEntry>> entries) {
  ArchiveDirectory directory;
  directory.kind = kind;
  if (entries) {
    directory.entries = std::move(*entries);
  } else {
    directory.error = entries.error();
  }
  return directory;
}

}  // namespace

ArchiveDirectory ReadArchiveDirectory(DiscBytes& source, std::string_view name) {
  std::array<unsigned char, 32> bytes{};
  // head is as long as what was read, and empty when the read fails, so no signature matches it.
  std::optional<Error> ignored;  // a source that cannot give its first bytes fails again in the directory's reader
  const std::span<const unsigned char> head(bytes.data(),
                                            ReadSome(source, 0, bytes.data(), bytes.size(), ignored).value_or(0));
  for (Recognition stage : {Recognition::kSignature, Recognition::kOwnDirectory, Recognition::kWeakSignature}) {
    for (const ArchiveKindRow& row : ArchiveKinds()) {
      if (row.recognition != stage) continue;
      // Own-directory rows skip the leading-bytes test, because their record can lie anywhere in
      // the file.
      if (stage != Recognition::kOwnDirectory && !Recognises(row, head, source)) continue;
      Result<std::vector<ArchiveEntry>> entries = row.read_directory(source, name, row);
      // Only an own-directory row may decline with kNotThisFormat and let the later rows try. A
      // row recognised by its bytes returns its reader's error as it is.
      if (stage == Recognition::kOwnDirectory && !entries && entries.error().kind == ErrorKind::kNotThisFormat)
        continue;
      return DirectoryOf(row.kind, std::move(entries));
    }
  }
  // Nothing recognised the bytes. A name like GAME.ARJ still yields an error naming the ARJ kind
  // rather than a plain file.
  const ArchiveKind promised = KindByName(name);
  if (promised != ArchiveKind::kPlainFile) {
    return DirectoryOf(promised, DirectoryError(source, KindRow(promised), ErrorKind::kNotThisFormat));
  }
  for (const ArchiveKindRow& row : ArchiveKinds()) {
    if (row.recognition == Recognition::kFallback) return DirectoryOf(row.kind, row.read_directory(source, name, row));
  }
  // Reached only when the table has no fallback row.
  return DirectoryOf(promised, DirectoryError(source, KindRow(promised), ErrorKind::kNotThisFormat));
}

}  // namespace qob
