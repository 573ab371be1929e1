#include "audit/single_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qob {

namespace {
// The ZIP end record lies in the last 22 bytes plus a comment of at most 64 KiB.
constexpr std::uint64_t kEndSearch = 22 + 0xFFFF;
}  // namespace

SingleReadSource::SingleReadSource(ByteSource& inner) : inner_(inner), size_(inner.Size()), tail_start_(size_) {}

bool SingleReadSource::Fetch(std::uint64_t offset, char* buffer, std::size_t size) {
  if (!ReadExactly(inner_, offset, buffer, size)) {
    if (errno == 0) errno = EIO;  // the file ends before the size it gave
    return false;
  }
  read_ += size;
  return true;
}

bool SingleReadSource::LoadTail() {
  const std::uint64_t length = std::min(size_, kEndSearch);
  tail_.resize(static_cast<std::size_t>(length));
  tail_start_ = size_ - length;
  return Fetch(tail_start_, tail_.data(), tail_.size());
}

bool SingleReadSource::Advance() {
  Block& block = window_[1 - newest_];
  if (!block.bytes) block.bytes = std::make_unique_for_overwrite<char[]>(kBlock);
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, tail_start_ - hashed_));
  block.start = hashed_;
  block.length = 0;
  if (length == 0 || !Fetch(hashed_, block.bytes.get(), length)) return false;
  block.length = length;
  sums_.Update(block.bytes.get(), length);
  hashed_ += length;
  newest_ = 1 - newest_;
  return true;
}

std::int64_t SingleReadSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (offset >= size_ || size == 0) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  char* out = static_cast<char*>(buffer);
  const auto copy = [&](const char* from, std::size_t available) {
    const std::size_t count = std::min(size, available);
    std::memcpy(out, from, count);
    return static_cast<std::int64_t>(count);
  };

  if (offset >= tail_start_) return copy(tail_.data() + (offset - tail_start_), tail_.size());
  for (const Block& block : window_) {
    if (block.length > 0 && offset >= block.start && offset < block.start + block.length) {
      return copy(block.bytes.get() + (offset - block.start), block.start + block.length - offset);
    }
  }
  // The directory: it ends where the end record begins, inside the tail, so the tail grows down to take it.
  if (directory_phase_ && offset >= hashed_ && offset + size >= tail_start_ && tail_start_ - offset <= kMaxTail) {
    std::vector<char> grown(static_cast<std::size_t>(size_ - offset));
    const std::size_t added = static_cast<std::size_t>(tail_start_ - offset);
    if (!Fetch(offset, grown.data(), added)) return -1;
    std::memcpy(grown.data() + added, tail_.data(), tail_.size());
    tail_ = std::move(grown);
    tail_start_ = offset;
    return copy(tail_.data(), tail_.size());
  }
  // Ahead: read on in order up to it, every byte hashed on the way.
  if (offset >= hashed_) {
    while (hashed_ <= offset) {
      if (!Advance()) return -1;
    }
    const Block& block = window_[newest_];
    return copy(block.bytes.get() + (offset - block.start), block.start + block.length - offset);
  }
  // Behind the window: fetched again.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail_start_ - offset));
  const std::int64_t got = inner_.ReadAt(offset, buffer, count);
  if (got > 0) {
    read_ += static_cast<std::uint64_t>(got);
    read_again_ += static_cast<std::uint64_t>(got);
  }
  return got;
}

std::optional<FileChecksums> SingleReadSource::Finish() {
  while (hashed_ < tail_start_) {
    if (!Advance()) return std::nullopt;
  }
  sums_.Update(tail_.data(), tail_.size());
  hashed_ = size_;
  return sums_.Finish();
}

}  // namespace qob
