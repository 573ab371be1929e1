/*
 * Supplies the bytes an entry walk reads: ArchiveBlocks takes libarchive's unpacked blocks,
 * StagedBlocks reads a file an external extractor wrote, and FileBlocks reads the source itself.
 * Each hands out one block per Next call and returns false at the end, leaving failure_ empty only
 * when that end is clean. ArchiveBlocks and StagedBlocks stop as soon as the bytes pass the
 * entry's declared size, and at the end compare the count and checksum with the directory's.
 * StagingFolder owns the temporary folder extractors write into.
 */
#include "archive/entry_blocks.h"

#include <archive.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>

#include "archive/entry_reasons.h"
#include "archive/program_archives.h"
#include "text/translate.h"

namespace qob {
namespace {

// Chooses the reason by substring: "assphrase" and "ncrypt" match "Passphrase"/"passphrase" and
// "Encrypted"/"encrypted" alike; anything else, including no message, goes to LibarchiveReason.
std::string ArchiveReason(struct archive* archive) {
  const char* text = archive_error_string(archive);
  const std::string message = text != nullptr ? text : "";
  if (message.find("CRC") != std::string::npos) return Translate(entry_reason::kBadCrc);
  if (message.find("assphrase") != std::string::npos || message.find("ncrypt") != std::string::npos) {
    return Translate(entry_reason::kEncrypted);
  }
  return LibarchiveReason(message);
}

}  // namespace

StagingFolder::StagingFolder() {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "qobmenu-install-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX inside pattern's own buffer; on failure path_ stays
  // empty, which the destructor relies on.
  if (::mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
  } else {
    failure_ = Translate(entry_reason::kNoTemporaryFolder) + ": " + ErrnoReason(errno);
  }
}

StagingFolder::~StagingFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

// Date bits 15-9 count years from 1980, 8-5 the month, 4-0 the day; time bits 15-11 are hours,
// 10-5 minutes, 4-0 seconds halved, so time 0x6000 is 12:00:00. tm_isdst -1 lets mktime choose
// daylight saving.
std::time_t DosTime(std::uint16_t date, std::uint16_t time) {
  std::tm parts{};
  parts.tm_year = ((date >> 9) & 0x7F) + 80;
  parts.tm_mon = ((date >> 5) & 0x0F) - 1;
  parts.tm_mday = date & 0x1F;
  parts.tm_hour = (time >> 11) & 0x1F;
  parts.tm_min = (time >> 5) & 0x3F;
  parts.tm_sec = (time & 0x1F) * 2;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

std::string StopReason(const ArchiveFeed& feed) {
  return feed.ReadError() ? ReadFailureReason(*feed.ReadError()) : Translate(entry_reason::kDamaged);
}

bool ArchiveBlocks::Next(std::string_view& block) {
  const void* data = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  const int status = archive_read_data_block(archive_, &data, &size, &offset);
  // Length is checked before CRC, so a cut entry reports as short rather than as a bad CRC.
  if (status == ARCHIVE_EOF) {
    // A stored RAR 4 entry ends where its packed bytes end and its CRC covers only those: its declared size is all
    // that tells a cut entry from a whole one, as for the entries staged by arj and nomarch.
    if (expected_offset_ < declared_size_) {
      failure_ = Translate(entry_reason::kShorterThanDeclared);
    } else if (expected_crc_ && crc_ != *expected_crc_) {
      failure_ = Translate(entry_reason::kBadCrc);
    }
    return false;
  }
  if (status != ARCHIVE_OK) {
    // On a fatal status the feed's own read error, when there is one, is reported in place of
    // libarchive's text.
    fatal_ = status == ARCHIVE_FATAL;
    failure_ = fatal_ && feed_.ReadError() ? ReadFailureReason(*feed_.ReadError()) : ArchiveReason(archive_);
    return false;
  }
  // Blocks must follow one another from offset 0; a gap or a step back is refused, never filled.
  if (static_cast<std::uint64_t>(offset) != expected_offset_) {
    failure_ = Translate(entry_reason::kBlocksOutOfOrder);
    return false;
  }
  // Cannot wrap: expected_offset_ grows only by sizes that passed here, so it never exceeds
  // declared_size_. With 1000 declared and 900 seen, a 200-byte block is refused.
  if (size > declared_size_ - expected_offset_) {
    failure_ = Translate(entry_reason::kLongerThanDeclared);
    return false;
  }
  expected_offset_ += size;
  if (expected_crc_) crc_ = UpdateCrc32(crc_, data, size);
  block = std::string_view(static_cast<const char*>(data), size);
  return true;
}

StagedBlocks::StagedBlocks(const std::filesystem::path& file, const ArchiveEntry& entry, Checksum checksum,
                           std::string missing)
    : expected_crc_(entry.crc32),
      declared_size_(entry.uncompressed_size),
      checksum_(checksum),
      missing_(std::move(missing)) {
  // O_NOFOLLOW refuses a link at the staged path; a failed open leaves fd_ at -1, so Next reports
  // missing_.
  fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

StagedBlocks::~StagedBlocks() {
  if (fd_ >= 0) ::close(fd_);
}

bool StagedBlocks::Next(std::string_view& block) {
  if (fd_ < 0) {
    failure_ = missing_;
    return false;
  }
  const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
  if (got < 0) {
    failure_ = ErrnoReason(errno);
    return false;
  }
  if (got == 0) {
    if (size_ < declared_size_) {
      failure_ = Translate(entry_reason::kShorterThanDeclared);
    } else if (crc_ != expected_crc_) {
      failure_ = Translate(entry_reason::kBadCrc);
    }
    return false;
  }
  // Same bound as ArchiveBlocks: a staged file longer than declared is refused at its first excess
  // block.
  if (static_cast<std::uint64_t>(got) > declared_size_ - size_) {
    failure_ = Translate(entry_reason::kLongerThanDeclared);
    return false;
  }
  size_ += static_cast<std::uint64_t>(got);
  crc_ = checksum_(crc_, buffer_.data(), static_cast<std::size_t>(got));
  block = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
  return true;
}

bool FileBlocks::Next(std::string_view& block) {
  // Ends at the size taken at construction, with no failure; a read of zero bytes before then
  // means the source ended early.
  if (offset_ >= size_) return false;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - offset_));
  Result<std::size_t> got = source_.ReadAt(offset_, std::span<char>(buffer_.data(), want));
  if (!got) {
    failure_ = ReadFailureReason(got.error());
    fatal_ = true;
    return false;
  }
  if (*got == 0) {
    failure_ = Translate(entry_reason::kEndsEarly);
    fatal_ = true;
    return false;
  }
  offset_ += *got;
  block = std::string_view(buffer_.data(), *got);
  return true;
}

std::optional<std::string> ReadAllSmall(BlockReader& blocks) {
  std::string text;
  std::string_view block;
  while (blocks.Next(block)) {
    text += block;
    // Checked after appending a whole block, so up to one block past 4096 bytes is held before
    // giving up.
    if (text.size() > 4096) return std::nullopt;
  }
  // A reader that ended on a failure yields none even when its bytes were short.
  if (!blocks.Failure().empty()) return std::nullopt;
  return text;
}

}  // namespace qob
