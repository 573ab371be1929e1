#include "audit/single_read.h"

#include <algorithm>
#include <cstring>

namespace qob {

namespace {
// The ZIP end record lies in the last 22 bytes plus a comment of at most 64 KiB.
constexpr std::uint64_t kEndSearch = 22 + 0xFFFF;
}  // namespace

SingleReadSource::SingleReadSource(DiscBytes& inner) : inner_(inner), size_(inner.Size()), tail_start_(size_) {}

void SingleReadSource::EndDirectoryPhase() {
  std::lock_guard lock(mutex_);
  directory_phase_ = false;
}

std::uint64_t SingleReadSource::BytesRead() const {
  std::lock_guard lock(mutex_);
  return read_;
}

std::uint64_t SingleReadSource::BytesReadAgain() const {
  std::lock_guard lock(mutex_);
  return read_again_;
}

std::optional<Error> SingleReadSource::Fetch(std::uint64_t offset, char* buffer, std::size_t size) {
  // A file that ends before the size it gave is an error here too.
  if (auto failure = ReadExactly(inner_, offset, std::span<char>(buffer, size))) return failure;
  read_ += size;
  return std::nullopt;
}

std::optional<Error> SingleReadSource::LoadTail() {
  std::lock_guard lock(mutex_);
  const std::uint64_t length = std::min(size_, kEndSearch);
  tail_.resize(static_cast<std::size_t>(length));
  tail_start_ = size_ - length;
  return Fetch(tail_start_, tail_.data(), tail_.size());
}

std::optional<Error> SingleReadSource::Advance() {
  Block& block = window_[1 - newest_];
  if (!block.bytes) block.bytes = std::make_unique_for_overwrite<char[]>(kBlock);
  const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, tail_start_ - hashed_));
  block.start = hashed_;
  block.length = 0;
  if (length == 0) return Error{"cannot read", inner_.Path(), "nothing left before the tail"};
  if (auto failure = Fetch(hashed_, block.bytes.get(), length)) return failure;
  block.length = length;
  sums_.Update(block.bytes.get(), length);
  hashed_ += length;
  newest_ = 1 - newest_;
  return std::nullopt;
}

Result<std::size_t> SingleReadSource::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  std::lock_guard lock(mutex_);
  // DiscBytes gives fewer bytes only at the end: the pieces of the tail and the window are put together.
  std::size_t done = 0;
  while (done < buffer.size()) {
    Result<std::size_t> got = ReadSome(offset + done, buffer.data() + done, buffer.size() - done);
    if (!got) return got.error();
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

Result<std::size_t> SingleReadSource::ReadSome(std::uint64_t offset, char* out, std::size_t size) {
  if (offset >= size_ || size == 0) return std::size_t{0};
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
  const auto copy = [&](const char* from, std::size_t available) {
    const std::size_t count = std::min(size, available);
    std::memcpy(out, from, count);
    return count;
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
    if (auto failure = Fetch(offset, grown.data(), added)) return *failure;
    std::memcpy(grown.data() + added, tail_.data(), tail_.size());
    tail_ = std::move(grown);
    tail_start_ = offset;
    return copy(tail_.data(), tail_.size());
  }
  // Ahead: read on in order up to it, every byte hashed on the way.
  if (offset >= hashed_) {
    while (hashed_ <= offset) {
      if (auto failure = Advance()) return *failure;
    }
    const Block& block = window_[newest_];
    return copy(block.bytes.get() + (offset - block.start), block.start + block.length - offset);
  }
  // Behind the window: fetched again.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail_start_ - offset));
  Result<std::size_t> got = inner_.ReadAt(offset, std::span<char>(out, count));
  if (got) {
    read_ += *got;
    read_again_ += *got;
  }
  return got;
}

Result<FileChecksums> SingleReadSource::Finish() {
  std::lock_guard lock(mutex_);
  while (hashed_ < tail_start_) {
    if (auto failure = Advance()) return *failure;
  }
  sums_.Update(tail_.data(), tail_.size());
  hashed_ = size_;
  return sums_.Finish();
}

}  // namespace qob
