#include "bytes/archive_feed.h"

#include <archive.h>

#include <algorithm>
#include <cstdio>

namespace qob {

ArchiveFeed::ArchiveFeed(DiscBytes& source, std::size_t block)
    : source_(source), block_(block), handle_(archive_read_new()) {}

ArchiveFeed::~ArchiveFeed() {
  if (handle_ != nullptr) archive_read_free(handle_);
}

std::string ArchiveFeed::HandleError(const std::string& fallback) const {
  const char* said = handle_ != nullptr ? archive_error_string(handle_) : nullptr;
  return said != nullptr && *said != '\0' ? said : fallback;
}

int ArchiveFeed::Open() {
  if (handle_ == nullptr) return ARCHIVE_FATAL;
  struct archive* handle = handle_;
  archive_read_set_callback_data(handle, this);
  archive_read_set_read_callback(handle, [](struct archive* a, void* self, const void** buffer) -> la_ssize_t {
    return static_cast<la_ssize_t>(Read(a, self, buffer));
  });
  archive_read_set_skip_callback(
      handle, [](struct archive* a, void* self, la_int64_t request) -> la_int64_t { return Skip(a, self, request); });
  archive_read_set_seek_callback(handle,
                                 [](struct archive* a, void* self, la_int64_t offset, int whence) -> la_int64_t {
                                   return Seek(a, self, offset, whence);
                                 });
  return archive_read_open1(handle);
}

long long ArchiveFeed::Read(struct archive* handle, void* self, const void** buffer) {
  auto* feed = static_cast<ArchiveFeed*>(self);
  // An image's index wants one sector a read: it reads the first block of every file to learn where it lies, and a
  // larger block would read that much more of every file (64 KiB blocks read 136 MB of a 650 MB image of 2,000 files
  // just to open it; sectors read 9 MB). libarchive gathers what it needs of a directory across reads.
  feed->buffer_.resize(feed->block_);
  const std::uint64_t size = feed->source_.Size();
  if (feed->position_ >= size) return 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(feed->block_, size - feed->position_));
  Result<std::size_t> got = feed->source_.ReadAt(feed->position_, std::span<char>(feed->buffer_.data(), want));
  if (!got) {
    feed->read_error_ = got.error();
    archive_set_error(handle, EIO, "%s", got.error().Message().c_str());
    return -1;
  }
  feed->position_ += *got;
  *buffer = feed->buffer_.data();
  return static_cast<long long>(*got);
}

long long ArchiveFeed::Skip(struct archive*, void* self, long long request) {
  auto* feed = static_cast<ArchiveFeed*>(self);
  if (request <= 0) return 0;
  const std::uint64_t size = feed->source_.Size();
  const std::uint64_t step =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(request), size > feed->position_ ? size - feed->position_ : 0);
  feed->position_ += step;
  return static_cast<long long>(step);
}

long long ArchiveFeed::Seek(struct archive*, void* self, long long offset, int whence) {
  auto* feed = static_cast<ArchiveFeed*>(self);
  const auto size = static_cast<long long>(feed->source_.Size());
  long long base = 0;
  if (whence == SEEK_CUR) base = static_cast<long long>(feed->position_);
  if (whence == SEEK_END) base = size;
  const long long target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  feed->position_ = static_cast<std::uint64_t>(std::min(target, size));
  return static_cast<long long>(feed->position_);
}

}  // namespace qob
