#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes/disc_bytes.h"

struct archive;

namespace qob {

// The one way bytes reach libarchive: a read handle, owned by the feed and freed with it, that reads a DiscBytes with
// skip and seek, so that readers which seek (a ZIP read from its central directory, a 7z's headers at its end) and
// readers that jump over file data (ISO 9660) read only what they need.
class ArchiveFeed {
 public:
  // block: the most handed to libarchive a read. The default, one sector, suits an image's index, which reads the
  // first block of every file to learn where it lies; an archive's entries want larger steps.
  explicit ArchiveFeed(DiscBytes& source, std::size_t block = kSector);
  ~ArchiveFeed();
  ArchiveFeed(const ArchiveFeed&) = delete;
  ArchiveFeed& operator=(const ArchiveFeed&) = delete;

  // The read handle, for choosing its formats and options before Open and reading after; null only when libarchive
  // had no memory for one, which Open then reports.
  struct archive* Handle() const {
    return handle_;
  }

  // Opens the handle on the source with this feed's callbacks; libarchive's status.
  int Open();

  // libarchive's own words for the handle's last error, or fallback when it has none.
  std::string HandleError(const std::string& fallback) const;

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
  struct archive* handle_ = nullptr;
  std::uint64_t position_ = 0;
  std::vector<char> buffer_;
  std::optional<Error> read_error_;
};

}  // namespace qob
