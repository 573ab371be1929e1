#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "disc/disc_bytes.h"

struct archive;

namespace qob {

// Hands a libarchive read handle the bytes of a DiscBytes, with skip and seek, so that readers which seek (a ZIP
// read from its central directory) and readers that jump over file data (ISO 9660) read only what they need.
// Keep the feed alive until the handle is closed.
class ArchiveFeed {
 public:
  explicit ArchiveFeed(DiscBytes& source) : source_(source) {}
  ArchiveFeed(const ArchiveFeed&) = delete;
  ArchiveFeed& operator=(const ArchiveFeed&) = delete;

  // archive_read_open with this feed's callbacks; libarchive's status.
  int Open(struct archive* handle);

  // The error of the last failed read of the source, if any (libarchive only learns that a read failed).
  const std::optional<Error>& ReadError() const { return read_error_; }

 private:
  static long long Read(struct archive*, void* self, const void** buffer);
  static long long Skip(struct archive*, void* self, long long request);
  static long long Seek(struct archive*, void* self, long long offset, int whence);

  DiscBytes& source_;
  std::uint64_t position_ = 0;
  std::vector<char> buffer_;
  std::optional<Error> read_error_;
};

}  // namespace qob
