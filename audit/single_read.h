#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "audit/checksums.h"
#include "bytes/disc_bytes.h"
#include "text/error.h"

// An archive read once, front to back, while a ZIP reader reads it as it likes: the checksums come from the very
// bytes the reader is given, and no byte is fetched twice when the reader goes, as the installer's does, first to
// the directory at the end and then through the entries in the order of their data.
//
// The bytes are held in three places: the tail (the last 64 KiB and the directory, read first: the ZIP reader
// starts there), a window of the last two blocks read in order (the reader steps back a little between an entry's
// header and its data), and nothing else. Bytes ahead of the window are read in order, hashed and kept in the
// window; bytes behind it are fetched again and counted (ReadAgain), which a sound archive read by the installer's
// reader never needs. Memory: the tail (at most kMaxTail) and two blocks. A lock keeps all of that whole when reads
// come from several threads, as DiscBytes promises.
namespace qob {

class SingleReadSource final : public DiscBytes {
 public:
  static constexpr std::size_t kBlock = 1 << 20;
  static constexpr std::uint64_t kMaxTail = std::uint64_t{64} << 20;

  explicit SingleReadSource(DiscBytes& inner);

  // Reads the last bytes of the file, where a ZIP reader looks first; the error when they cannot be read.
  std::optional<Error> LoadTail();
  // Until this is called a read that ends inside the tail extends the tail down to it (the directory); afterwards
  // the tail stays as it is.
  void EndDirectoryPhase();

  std::uint64_t Size() const override { return size_; }
  const std::filesystem::path& Path() const override { return inner_.Path(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override;

  // Reads and hashes what no one asked for yet; the checksums of the whole file, or the error that kept part of it
  // from being read.
  Result<FileChecksums> Finish();

  // Bytes fetched from the inner source in all, and of them the bytes fetched a second time.
  std::uint64_t BytesRead() const;
  std::uint64_t BytesReadAgain() const;

 private:
  // Up to size bytes at offset (fewer where a block or the tail ends); 0 at the end.
  Result<std::size_t> ReadSome(std::uint64_t offset, char* out, std::size_t size);
  // Reads the next block in order into the window; the error when it cannot be read whole.
  std::optional<Error> Advance();
  std::optional<Error> Fetch(std::uint64_t offset, char* buffer, std::size_t size);

  mutable std::mutex mutex_;
  DiscBytes& inner_;
  std::uint64_t size_;
  std::vector<char> tail_;
  std::uint64_t tail_start_;
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::uint64_t start = 0;
    std::size_t length = 0;
  };
  std::array<Block, 2> window_;
  std::size_t newest_ = 0;
  std::uint64_t hashed_ = 0;  // every byte before this went through the checksums, in order
  ChecksumState sums_;
  bool directory_phase_ = true;
  std::uint64_t read_ = 0;
  std::uint64_t read_again_ = 0;
};

}  // namespace qob
