#pragma once

#include <locale.h>

#include <clocale>

#include "archive/archive_directory.h"
#include "bytes/archive_feed.h"

// LZH/LHA, RAR, 7z and CAB: read by libarchive, their directory by walking their headers, their entries on the same
// walk in the archive's order. What the directory reader and the entry walk share.
namespace qob {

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

// Opens feed's handle with the formats of kind's row (EntryRoad::kLibarchive); false when it cannot be opened (the
// feed's ReadError, if any, says why).
bool OpenWithLibarchive(ArchiveKind kind, ArchiveFeed& feed);

}  // namespace qob
