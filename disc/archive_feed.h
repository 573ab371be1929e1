#pragma once

#include <cstddef>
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
  // block: the most handed to libarchive a read. The default, one sector, suits an image's index, which reads the
  // first block of every file to learn where it lies; an archive's entries want larger steps.
  explicit ArchiveFeed(DiscBytes& source, std::size_t block = kSector) : source_(source), block_(block) {}
  ArchiveFeed(const ArchiveFeed&) = delete;
  ArchiveFeed& operator=(const ArchiveFeed&) = delete;

  // archive_read_open with this feed's callbacks; libarchive's status.
  int Open(struct archive* handle);

  // The error of the last failed read of the source, if any (libarchive only learns that a read failed): the cause to
  // give when libarchive stops.
  const std::optional<Error>& ReadError() const { return read_error_; }

 private:
  static long long Read(struct archive*, void* self, const void** buffer);
  static long long Skip(struct archive*, void* self, long long request);
  static long long Seek(struct archive*, void* self, long long offset, int whence);

  static constexpr std::size_t kSector = 2048;

  DiscBytes& source_;
  std::size_t block_;
  std::uint64_t position_ = 0;
  std::vector<char> buffer_;
  std::optional<Error> read_error_;
};

}  // namespace qob
