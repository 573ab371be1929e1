#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_directory.h"
#include "archive/entry_walk.h"
#include "bytes/archive_feed.h"
#include "bytes/disc_bytes.h"

struct archive;

// Where the entry walk's bytes come from: libarchive, a file an extractor staged, the title's file itself; and the
// private folder extractors work in. Inside archive/ only.
namespace qob {

// A private folder under the system's temporary folder, removed with what it holds.
class StagingFolder {
 public:
  StagingFolder();
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  // Empty when the folder could not be made; failure() says why.
  const std::filesystem::path& path() const { return path_; }
  const std::string& failure() const { return failure_; }

 private:
  std::filesystem::path path_;
  std::string failure_;
};

// Local time of a DOS date and time, as zip programs store them.
std::time_t DosTime(std::uint16_t date, std::uint16_t time);

// Why libarchive's reader stopped: the source's own failure when a read of it failed, else the archive's damage.
std::string StopReason(const ArchiveFeed& feed);

// The entry's bytes as libarchive unpacks them, stopped as soon as they pass the size the directory declares: an
// entry that declares a kilobyte and inflates to gigabytes is never unpacked whole. With crc, the bytes must have
// that CRC-32 where libarchive does not check it itself (a RAR 4 entry stored without compression).
class ArchiveBlocks final : public BlockReader {
 public:
  ArchiveBlocks(struct archive* archive, const ArchiveFeed& feed, std::uint64_t declared_size,
                std::optional<std::uint32_t> crc = std::nullopt)
      : archive_(archive), feed_(feed), declared_size_(declared_size), expected_crc_(crc) {}
  bool Next(std::string_view& block) override;

 private:
  struct archive* archive_;
  const ArchiveFeed& feed_;
  std::uint64_t declared_size_;
  std::optional<std::uint32_t> expected_crc_;
  std::uint64_t expected_offset_ = 0;
  std::uint32_t crc_ = 0;
};

// A staged file written by an extractor (unzip, arj, nomarch); its size and checksum (checksum: CRC-32, or ARC's
// CRC-16) are checked against the directory's. missing: the reason when the extractor wrote no such file.
class StagedBlocks final : public BlockReader {
 public:
  using Checksum = std::uint32_t (*)(std::uint32_t crc, const void* bytes, std::size_t size);
  StagedBlocks(const std::filesystem::path& file, const ArchiveEntry& entry, Checksum checksum, std::string missing);
  ~StagedBlocks() override;
  StagedBlocks(const StagedBlocks&) = delete;
  StagedBlocks& operator=(const StagedBlocks&) = delete;
  bool Next(std::string_view& block) override;

 private:
  int fd_ = -1;
  std::uint32_t expected_crc_;
  std::uint64_t declared_size_;
  Checksum checksum_;
  std::string missing_;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  std::array<char, 128 * 1024> buffer_{};
};

// The bytes of a title that is no archive: the file itself, a block at a time.
class FileBlocks final : public BlockReader {
 public:
  explicit FileBlocks(DiscBytes& source) : source_(source), size_(source.Size()) {}
  bool Next(std::string_view& block) override;

 private:
  DiscBytes& source_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  std::array<char, 128 * 1024> buffer_{};
};

// The bytes of a link entry (its target), at most a path's length; none when they fail or are longer.
std::optional<std::string> ReadAllSmall(BlockReader& blocks);

}  // namespace qob
