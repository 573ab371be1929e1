// LZH/LHA, RAR, 7z and CAB, which libarchive reads: their formats registered on a handle, their directory read by
// walking the headers and skipping the data.
#include "archive/libarchive_archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include "archive/entry_path.h"
#include "archive/kind_parts.h"

namespace qob {

void LzhFormats(struct archive* handle) {
  archive_read_support_format_lha(handle);
  // LHA headers of DOS give no code page; libarchive fails on a name it cannot convert, so it is told the DOS one
  // and gives the names in the thread's locale (UTF-8, Utf8NamesOnThisThread).
  archive_read_set_format_option(handle, "lha", "hdrcharset", "CP850");
}

void RarFormats(struct archive* handle) {
  archive_read_support_format_rar(handle);
  archive_read_support_format_rar5(handle);
}

void SevenZipFormats(struct archive* handle) {
  archive_read_support_format_7zip(handle);
}

void CabFormats(struct archive* handle) {
  archive_read_support_format_cab(handle);
}

Utf8NamesOnThisThread::Utf8NamesOnThisThread() {
  utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8_ != nullptr) previous_ = ::uselocale(utf8_);
}

Utf8NamesOnThisThread::~Utf8NamesOnThisThread() {
  if (utf8_ == nullptr) return;
  ::uselocale(previous_);
  ::freelocale(utf8_);
}

bool OpenWithLibarchive(ArchiveKind kind, ArchiveFeed& feed) {
  struct archive* handle = feed.Handle();
  const ArchiveKindRow& row = KindRow(kind);
  if (handle == nullptr || row.libarchive_formats == nullptr) return false;
  row.libarchive_formats(handle);
  return feed.Open() == ARCHIVE_OK;
}

namespace {

// The entry whose header libarchive has just read.
ArchiveEntry EntryOf(struct archive_entry* header, std::size_t position) {
  ArchiveEntry entry;
  const char* name = archive_entry_pathname(header);
  if (name == nullptr) name = archive_entry_pathname_utf8(header);
  entry.raw_name = DecodeOtherName(name != nullptr ? name : "");
  MarkUtf8Name(entry);  // the name is UTF-8 by now
  if (archive_entry_is_encrypted(header)) MarkEncrypted(entry);
  // A hard link is written nowhere: it takes a type the plan refuses.
  std::uint32_t mode = archive_entry_mode(header);
  if (archive_entry_hardlink(header) != nullptr) mode = S_IFSOCK;
  SetUnixMode(entry, mode);
  entry.uncompressed_size =
      archive_entry_size_is_set(header) ? static_cast<std::uint64_t>(archive_entry_size(header)) : 0;
  if (archive_entry_mtime_is_set(header)) SetDosTime(entry, archive_entry_mtime(header));
  // The walk visits the entries in the order of this number: the archive's own order.
  entry.local_header_offset = position;
  return entry;
}

}  // namespace

Result<std::vector<ArchiveEntry>> ReadLibarchiveEntries(DiscBytes& source, std::string_view,
                                                        const ArchiveKindRow& row) {
  Utf8NamesOnThisThread names;
  ArchiveFeed feed(source);  // a sector a read: the headers are all that is wanted
  const auto damaged = [&] {
    return feed.ReadError() ? *feed.ReadError() : DirectoryError(source, row, ErrorKind::kDamaged);
  };
  if (!OpenWithLibarchive(row.kind, feed)) return damaged();
  std::vector<ArchiveEntry> entries;
  struct archive* handle = feed.Handle();
  for (;;) {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(handle, &header);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return damaged();
    entries.push_back(EntryOf(header, entries.size()));
    if (archive_read_data_skip(handle) == ARCHIVE_FATAL) return damaged();
  }
  return entries;
}

}  // namespace qob
