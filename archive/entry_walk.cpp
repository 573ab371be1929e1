#include "archive/entry_walk.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "archive/entry_path.h"
#include "archive/entry_reasons.h"
#include "archive/old_methods.h"
#include "archive/other_archives.h"
#include "archive/program_archives.h"
#include "bytes/archive_feed.h"
#include "text/translate.h"
#include "bytes/whole_file.h"

namespace qob {
namespace {

// What libarchive is fed at a time: an entry's data goes by in large steps.
constexpr std::size_t kFeedBlock = 128 * 1024;

EntryKind KindOf(const ZipEntryRecord& record, const std::string& name, std::string& refusal) {
  const std::uint32_t unix_type = record.UnixType();
  if (!name.empty() && name.back() == '/') return EntryKind::kFolder;
  if (unix_type == S_IFDIR) return EntryKind::kFolder;
  if (unix_type == S_IFLNK) return EntryKind::kLink;
  if (unix_type != 0 && unix_type != S_IFREG) refusal = Translate(entry_reason::kUnsupportedType);
  if ((record.made_by >> 8) == 0 && (record.external_attributes & 0x10) != 0) return EntryKind::kFolder;
  return EntryKind::kFile;
}

// The planned entries in the order libarchive's seekable reader visits them: the order of their data, one entry per
// data offset (of several sharing one, the first in the directory).
std::vector<std::size_t> VisitOrder(const std::vector<PlannedEntry>& planned) {
  std::vector<std::size_t> order(planned.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&planned](std::size_t a, std::size_t b) {
    return planned[a].record->local_header_offset < planned[b].record->local_header_offset;
  });
  std::vector<std::size_t> visited;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && planned[order[i]].record->local_header_offset == planned[order[i - 1]].record->local_header_offset) {
      continue;
    }
    visited.push_back(order[i]);
  }
  return visited;
}

// Entries taken in the order of their data, each checked against its neighbours: its span (local header and
// compressed data) must begin after every earlier one has ended and end before the next one begins. Entries whose
// data run into another's unpack the same bytes many times over: the zip bombs that quote the next local header.
class OverlapSweep {
 public:
  // Whether record, whose local header takes header_size bytes, overlaps an entry before it or the next one, which
  // begins at next_offset (none: it is the last).
  bool Overlaps(const ZipEntryRecord& record, std::uint64_t header_size, std::optional<std::uint64_t> next_offset) {
    const std::uint64_t start = record.local_header_offset;
    const std::uint64_t span = header_size + record.compressed_size;
    constexpr std::uint64_t kFar = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t end = span < header_size || start > kFar - span ? kFar : start + span;
    const bool overlaps = start < reach_ || (next_offset && end > *next_offset);
    reach_ = std::max(reach_, end);
    return overlaps;
  }

 private:
  std::uint64_t reach_ = 0;  // the furthest end of the entries so far
};

// The offset of the entry visited after the k-th, none after the last.
std::optional<std::uint64_t> NextOffset(const std::vector<PlannedEntry>& planned,
                                        const std::vector<std::size_t>& visited, std::size_t k) {
  if (k + 1 >= visited.size()) return std::nullopt;
  return planned[visited[k + 1]].record->local_header_offset;
}

// libarchive's name for an entry against the directory's, "/" for "\" and without a trailing "/".
bool SameEntry(const ZipEntryRecord& record, const char* pathname) {
  std::string expected = record.raw_name;
  const bool plain_ascii =
      std::all_of(expected.begin(), expected.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // libarchive turns flagged UTF-8 names into the locale's code page: nothing to compare but plain ASCII.
  if (record.Utf8Name() && !plain_ascii) return true;
  if (pathname == nullptr) return false;
  std::string got = pathname;
  for (std::string* text : {&expected, &got}) {
    std::replace(text->begin(), text->end(), '\\', '/');
    while (!text->empty() && text->back() == '/') text->pop_back();
  }
  return expected == got;
}

// Local time of a DOS date and time, as zip programs store them.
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

// A private folder under the system's temporary folder, removed with what it holds.
class StagingFolder {
 public:
  StagingFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qobmenu-install-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    } else {
      failure_ = Translate(entry_reason::kNoTemporaryFolder) + ": " + ErrnoReason(errno);
    }
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  // Empty when the folder could not be made; failure() says why.
  const std::filesystem::path& path() const { return path_; }
  const std::string& failure() const { return failure_; }

 private:
  std::filesystem::path path_;
  std::string failure_;
};

std::string ArchiveReason(struct archive* archive) {
  const char* text = archive_error_string(archive);
  const std::string message = text != nullptr ? text : "";
  if (message.find("CRC") != std::string::npos) return Translate(entry_reason::kBadCrc);
  if (message.find("assphrase") != std::string::npos || message.find("ncrypt") != std::string::npos) {
    return Translate(entry_reason::kEncrypted);
  }
  return LibarchiveReason(message);
}

// Why the reader stopped: the source's own failure when a read of it failed, else the archive's damage.
std::string StopReason(const ArchiveFeed& feed) {
  return feed.ReadError() ? ReadFailureReason(*feed.ReadError()) : Translate(entry_reason::kDamaged);
}

// The entry's bytes as libarchive unpacks them, stopped as soon as they pass the size the directory declares: an
// entry that declares a kilobyte and inflates to gigabytes is never unpacked whole.
class ArchiveBlocks final : public BlockReader {
 public:
  ArchiveBlocks(struct archive* archive, const ArchiveFeed& feed, std::uint64_t declared_size)
      : archive_(archive), feed_(feed), declared_size_(declared_size) {}
  bool Next(std::string_view& block) override {
    const void* data = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(archive_, &data, &size, &offset);
    if (status == ARCHIVE_EOF) return false;
    if (status != ARCHIVE_OK) {
      fatal_ = status == ARCHIVE_FATAL;
      failure_ = fatal_ && feed_.ReadError() ? ReadFailureReason(*feed_.ReadError()) : ArchiveReason(archive_);
      return false;
    }
    if (static_cast<std::uint64_t>(offset) != expected_offset_) {
      failure_ = Translate(entry_reason::kBlocksOutOfOrder);
      return false;
    }
    if (size > declared_size_ - expected_offset_) {
      failure_ = Translate(entry_reason::kLongerThanDeclared);
      return false;
    }
    expected_offset_ += size;
    block = std::string_view(static_cast<const char*>(data), size);
    return true;
  }

 private:
  struct archive* archive_;
  const ArchiveFeed& feed_;
  std::uint64_t declared_size_;
  std::uint64_t expected_offset_ = 0;
};

// A staged file written by an extractor (unzip, arj, nomarch); its size and CRC (CRC-32, or ARC's CRC-16) are
// checked against the directory's.
class StagedBlocks final : public BlockReader {
 public:
  StagedBlocks(const std::filesystem::path& file, const ZipEntryRecord& record, bool crc16 = false,
               std::string missing = Translate(entry_reason::kUnzipDidNotExtract))
      : expected_crc_(record.crc32),
        declared_size_(record.uncompressed_size),
        crc16_(crc16),
        missing_(std::move(missing)) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  ~StagedBlocks() override {
    if (fd_ >= 0) ::close(fd_);
  }
  StagedBlocks(const StagedBlocks&) = delete;
  StagedBlocks& operator=(const StagedBlocks&) = delete;

  bool Next(std::string_view& block) override {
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
    if (static_cast<std::uint64_t>(got) > declared_size_ - size_) {
      failure_ = Translate(entry_reason::kLongerThanDeclared);
      return false;
    }
    size_ += static_cast<std::uint64_t>(got);
    crc_ = crc16_ ? UpdateCrc16(static_cast<std::uint16_t>(crc_), buffer_.data(), static_cast<std::size_t>(got))
                  : UpdateCrc32(crc_, buffer_.data(), static_cast<std::size_t>(got));
    block = std::string_view(buffer_.data(), static_cast<std::size_t>(got));
    return true;
  }

 private:
  int fd_ = -1;
  std::uint32_t expected_crc_;
  std::uint64_t declared_size_;
  bool crc16_;
  std::string missing_;
  std::uint64_t size_ = 0;
  std::uint32_t crc_ = 0;
  std::array<char, 128 * 1024> buffer_{};
};

// The bytes of a link entry (its target), at most a path's length; none when they fail or are longer.
std::optional<std::string> ReadAllSmall(BlockReader& blocks) {
  std::string text;
  std::string_view block;
  while (blocks.Next(block)) {
    text += block;
    if (text.size() > 4096) return std::nullopt;
  }
  if (!blocks.Failure().empty()) return std::nullopt;
  return text;
}

// The bytes of a title that is no archive: the file itself, a block at a time.
class FileBlocks final : public BlockReader {
 public:
  explicit FileBlocks(DiscBytes& source) : source_(source), size_(source.Size()) {}
  bool Next(std::string_view& block) override {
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

 private:
  DiscBytes& source_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  std::array<char, 128 * 1024> buffer_{};
};

class Walk {
 public:
  Walk(DiscBytes& source, const std::string& archive_name, const std::vector<PlannedEntry>& planned,
       EntryVisitor& visitor, const WalkOptions& options)
      : source_(source), archive_name_(archive_name), planned_(planned), visitor_(visitor), options_(options) {}

  WalkOutcome Run() {
    for (const PlannedEntry& entry : planned_) {
      if (Wanted(entry) && !entry.refusal.empty()) visitor_.OnRefused(entry, entry.refusal);
    }
    if (options_.only && (*options_.only >= planned_.size() || !planned_[*options_.only].refusal.empty())) {
      return outcome_;
    }
    visited_ = VisitOrder(planned_);
    if (visited_.empty()) return outcome_;
    if (options_.kind == ArchiveKind::kPlainFile) {
      WalkPlainFile();
      return outcome_;
    }
    if (ReadByLibarchive(options_.kind)) {
      WalkOtherWithLibarchive();
      return outcome_;
    }
    if (!ProgramOf(options_.kind).empty()) {
      WalkWithProgram();
      return outcome_;
    }
    const bool old_methods =
        options_.old_methods == OldMethodRoute::kUnpack &&
        std::any_of(visited_.begin(), visited_.end(), [this](std::size_t i) { return NeedsUnzip(planned_[i]); });
    if (old_methods) {
      WalkWithUnzip();
    } else {
      WalkWithLibarchive();
    }
    return outcome_;
  }

 private:
  bool Wanted(const PlannedEntry& entry) const { return !options_.only || entry.position == *options_.only; }
  // A wanted entry with data that only Info-ZIP unzip unpacks.
  bool NeedsUnzip(const PlannedEntry& entry) const {
    return Wanted(entry) && entry.refusal.empty() && entry.kind != EntryKind::kFolder &&
           NeedsOldMethodExtractor(*entry.record);
  }
  bool Cancelled() {
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) outcome_.cancelled = true;
    return outcome_.cancelled;
  }
  void Stop(std::string what, const std::filesystem::path& path, std::string reason) {
    outcome_.error = Error{std::move(what), path, std::move(reason)};
  }

  // Whether the entry visited k-th overlaps another, by its local header as the source gives it: the plan may have
  // had only the directory's word. Called for every entry in turn, so its header is read just after the reader's
  // own read of it, and the source is still read front to back once.
  bool OverlapsAnother(std::size_t k) {
    const ZipEntryRecord& record = *planned_[visited_[k]].record;
    const std::uint64_t header_size =
        record.local_header_size
            ? *record.local_header_size
            : ReadLocalHeaderSize(source_, record.local_header_offset).value_or(kLocalHeaderFixedSize);
    return sweep_.Overlaps(record, header_size, NextOffset(planned_, visited_, k));
  }

  // Hands the entry libarchive has just read the header of to the visitor, its data streamed from the archive;
  // false when the walk stops.
  bool DeliverFromLibarchive(const PlannedEntry& entry, struct archive* archive, const ArchiveFeed& feed,
                             struct archive_entry* header) {
    ArchiveBlocks blocks(archive, feed, entry.record->uncompressed_size);
    std::optional<std::string> link_target;
    if (archive_entry_filetype(header) == AE_IFLNK && archive_entry_symlink(header) != nullptr) {
      link_target = archive_entry_symlink(header);
    }
    const std::time_t mtime = archive_entry_mtime_is_set(header) ? archive_entry_mtime(header) : std::time(nullptr);
    return Deliver(entry, blocks, mtime, std::move(link_target));
  }

  // Hands one entry to the visitor; false when the walk stops.
  bool Deliver(const PlannedEntry& entry, BlockReader& blocks, std::time_t mtime,
               std::optional<std::string> link_target) {
    if (entry.kind == EntryKind::kFolder) return visitor_.OnFolder(entry);
    if (entry.kind == EntryKind::kLink) {
      if (!link_target) link_target = ReadAllSmall(blocks);
      if (link_target) {
        if (!LinkStaysInside(entry.components, *link_target) || link_target->find('\0') != std::string::npos) {
          visitor_.OnRefused(entry, Translate(entry_reason::kLinkLeadsOut));
          return true;
        }
        return visitor_.OnLink(entry, *link_target);
      }
      if (blocks.Failure().empty()) {
        visitor_.OnEntryFailed(entry, Translate(entry_reason::kLinkTooLong));
        return true;
      }
    } else if (!visitor_.OnFile(entry, mtime, blocks)) {
      return false;
    }
    if (blocks.Failure().empty()) return true;
    visitor_.OnEntryFailed(entry, blocks.Failure());
    if (!blocks.Fatal()) return true;
    Stop(Translate(QOB_TEXT("archive", "leer el archivo")), std::filesystem::path(archive_name_) / entry.name,
         blocks.Failure());
    return false;
  }

  // Every wanted entry unpacked by unzip into a private folder, then handed on from there in the same order.
  void WalkWithUnzip() {
    const std::filesystem::path unzip = FindUnzip(options_.old_method_extractor);
    if (unzip.empty())
      return Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_,
                  Translate(entry_reason::kOldMethodWithoutUnzip));
    StagingFolder staging;
    if (staging.path().empty()) {
      std::error_code ec;
      return Stop(Translate(QOB_TEXT("archive", "crear una carpeta temporal")),
                  std::filesystem::temp_directory_path(ec), staging.failure());
    }
    std::vector<bool> overlapping(visited_.size());
    for (std::size_t k = 0; k < visited_.size(); ++k) {
      const PlannedEntry& entry = planned_[visited_[k]];
      overlapping[k] = OverlapsAnother(k);
      if (overlapping[k] && Wanted(entry) && entry.refusal.empty()) {
        visitor_.OnRefused(entry, Translate(entry_reason::kOverlapsData));
      }
    }
    std::vector<const ZipEntryRecord*> records;
    for (std::size_t k = 0; k < visited_.size(); ++k) {
      const PlannedEntry& entry = planned_[visited_[k]];
      if (Wanted(entry) && entry.refusal.empty() && !overlapping[k] && entry.kind != EntryKind::kFolder) {
        records.push_back(entry.record);
      }
    }
    outcome_.used_external_extractor = true;
    UnzipUnpack unpack = UnpackWithUnzip(source_, records, unzip, staging.path(), options_.cancel);
    if (unpack.failure) {
      if (!Cancelled()) Stop(Translate(QOB_TEXT("archive", "extraer con unzip")), archive_name_, *unpack.failure);
      return;
    }
    std::size_t next = 0;
    for (std::size_t k = 0; k < visited_.size(); ++k) {
      if (Cancelled()) return;
      const PlannedEntry& entry = planned_[visited_[k]];
      if (!Wanted(entry) || !entry.refusal.empty() || overlapping[k]) continue;
      ++outcome_.entries_read;
      if (entry.kind == EntryKind::kFolder) {
        if (!visitor_.OnFolder(entry)) return;
        continue;
      }
      const std::size_t number = next++;
      if (const auto bad = unpack.bad_entries.find(number); bad != unpack.bad_entries.end()) {
        visitor_.OnEntryFailed(entry, bad->second);
        continue;
      }
      StagedBlocks blocks(staging.path() / "out" / std::to_string(number), *entry.record);
      if (!Deliver(entry, blocks, DosTime(entry.record->dos_date, entry.record->dos_time), std::nullopt)) return;
    }
  }

  // The one entry of a title that is no archive: the file read as it is.
  void WalkPlainFile() {
    const PlannedEntry& entry = planned_.front();
    if (!Wanted(entry) || !entry.refusal.empty() || Cancelled()) return;
    ++outcome_.entries_read;
    FileBlocks blocks(source_);
    Deliver(entry, blocks, std::time(nullptr), std::nullopt);
  }

  // LZH, RAR, 7z and CAB: libarchive reads the entries in the archive's order, the order they were planned in, each
  // matched to its plan by its place and its name. A 7z's headers lie at its end: the feed seeks there.
  void WalkOtherWithLibarchive() {
    Utf8NamesOnThisThread names;
    ArchiveFeed feed(source_, kFeedBlock);
    struct archive* archive = feed.Handle();
    if (!OpenWithLibarchive(options_.kind, feed))
      return Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_, StopReason(feed));
    std::size_t index = 0;
    bool stopped = false;
    for (; index < planned_.size() && !stopped; ++index) {
      if (Cancelled()) break;
      struct archive_entry* header = nullptr;
      const int status = archive_read_next_header(archive, &header);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_, StopReason(feed));
        break;
      }
      const PlannedEntry& entry = planned_[index];
      if (!Wanted(entry) || !entry.refusal.empty()) continue;
      stopped = options_.only.has_value();  // the one entry wanted is here
      const char* pathname = archive_entry_pathname(header);
      if (pathname == nullptr) pathname = archive_entry_pathname_utf8(header);
      if (DecodeOtherName(pathname != nullptr ? pathname : "") != entry.record->raw_name) {
        visitor_.OnEntryFailed(entry, Translate(entry_reason::kEntryDoesNotMatch));
        continue;
      }
      ++outcome_.entries_read;
      if (!DeliverFromLibarchive(entry, archive, feed, header)) stopped = true;
    }
    if (!stopped && !outcome_.error && !outcome_.cancelled) {
      for (; index < planned_.size(); ++index) {
        const PlannedEntry& entry = planned_[index];
        if (Wanted(entry) && entry.refusal.empty())
          visitor_.OnEntryFailed(entry, Translate(entry_reason::kNotFoundInArchive));
      }
    }
  }

  // ARJ and ARC: the wanted entries copied under numbers into a private folder, unpacked there by arj or nomarch,
  // and handed on from there in the archive's order, each checked by its size and CRC.
  void WalkWithProgram() {
    const std::string label = ProgramOf(options_.kind);
    const std::filesystem::path program = FindArchiveProgram(options_.kind, options_.archive_program);
    if (program.empty())
      return Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_,
                  MissingProgramReason(options_.kind));
    StagingFolder staging;
    if (staging.path().empty()) {
      std::error_code ec;
      return Stop(Translate(QOB_TEXT("archive", "crear una carpeta temporal")),
                  std::filesystem::temp_directory_path(ec), staging.failure());
    }
    std::vector<const ZipEntryRecord*> records;
    for (const PlannedEntry& entry : planned_) {
      if (Wanted(entry) && entry.refusal.empty() && entry.kind != EntryKind::kFolder) records.push_back(entry.record);
    }
    outcome_.used_external_extractor = true;
    if (auto failure = UnpackWithProgram(options_.kind, source_, records, program, staging.path(), options_.cancel)) {
      if (!Cancelled()) Stop(Translate(QOB_TEXT("archive", "extraer con %1"), {label}), archive_name_, *failure);
      return;
    }
    std::size_t next = 0;
    for (const PlannedEntry& entry : planned_) {
      if (Cancelled()) return;
      if (!Wanted(entry) || !entry.refusal.empty()) continue;
      ++outcome_.entries_read;
      if (entry.kind == EntryKind::kFolder) {
        if (!visitor_.OnFolder(entry)) return;
        continue;
      }
      StagedBlocks blocks(staging.path() / "out" / std::to_string(next++), *entry.record,
                          options_.kind == ArchiveKind::kArc, ProgramDidNotExtractReason(label));
      if (!Deliver(entry, blocks, DosTime(entry.record->dos_date, entry.record->dos_time), std::nullopt)) return;
    }
  }

  // libarchive's seekable ZIP reader over the source, which goes straight to the central directory.
  void WalkWithLibarchive() {
    OldMethodTest old;
    if (options_.old_methods == OldMethodRoute::kTest &&
        std::any_of(visited_.begin(), visited_.end(), [this](std::size_t i) { return NeedsUnzip(planned_[i]); })) {
      old.Prepare(options_.old_method_extractor);
    }
    ArchiveFeed feed(source_, kFeedBlock);
    struct archive* archive = feed.Handle();
    if (archive == nullptr)
      return Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_, Translate(entry_reason::kDamaged));
    archive_read_support_format_zip_seekable(archive);
    if (feed.Open() != ARCHIVE_OK) {
      return Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_, StopReason(feed));
    }
    std::size_t next = 0;
    bool stopped = false;
    while (next < visited_.size() && !stopped) {
      if (Cancelled()) break;
      struct archive_entry* header = nullptr;
      const int status = archive_read_next_header(archive, &header);
      if (status == ARCHIVE_EOF) break;
      if (status == ARCHIVE_FATAL) {
        Stop(Translate(QOB_TEXT("archive", "leer el archivo")), archive_name_, StopReason(feed));
        break;
      }
      const std::size_t index = visited_[next];
      const bool overlaps = OverlapsAnother(next++);
      const PlannedEntry& entry = planned_[index];
      if (!Wanted(entry) || !entry.refusal.empty()) continue;
      stopped = options_.only.has_value();  // the one entry wanted is here
      if (overlaps) {
        visitor_.OnRefused(entry, Translate(entry_reason::kOverlapsData));
        continue;
      }
      if (status == ARCHIVE_FAILED || !SameEntry(*entry.record, archive_entry_pathname(header))) {
        visitor_.OnEntryFailed(entry, Translate(entry_reason::kEntryDoesNotMatch));
        continue;
      }
      ++outcome_.entries_read;
      if (NeedsUnzip(entry)) {
        old.Copy(source_, entry, index, visitor_);
        continue;
      }
      if (!DeliverFromLibarchive(entry, archive, feed, header)) stopped = true;
    }
    if (!stopped && !outcome_.error && !outcome_.cancelled) {
      for (; next < visited_.size(); ++next) {
        const PlannedEntry& entry = planned_[visited_[next]];
        if (Wanted(entry) && entry.refusal.empty())
          visitor_.OnEntryFailed(entry, Translate(entry_reason::kNotFoundInArchive));
      }
    }
    if (old.Test(planned_, visitor_, options_.cancel)) outcome_.used_external_extractor = true;
  }

  // The old-method entries of the test route: copied aside as the reader passes them, tested by unzip at the end.
  class OldMethodTest {
   public:
    void Prepare(const std::filesystem::path& given) {
      unzip_ = FindUnzip(given);
      if (unzip_.empty()) return;
      staging_ = std::make_unique<StagingFolder>();
      if (!staging_->path().empty()) copy_ = std::make_unique<OldMethodCopy>(staging_->path() / "copy.zip");
    }
    void Copy(DiscBytes& source, const PlannedEntry& entry, std::size_t index, EntryVisitor& visitor) {
      if (unzip_.empty()) return visitor.OnEntryFailed(entry, Translate(entry_reason::kOldMethodWithoutUnzip));
      if (!copy_) return visitor.OnEntryFailed(entry, Translate(entry_reason::kNoTemporaryFolder));
      if (auto failure = copy_->Add(source, *entry.record, copied_.size(), nullptr)) {
        return visitor.OnEntryFailed(entry, *failure);
      }
      copied_.push_back(index);
    }
    // Runs unzip -t on the copies and reports those it finds bad; whether there were any to test.
    bool Test(const std::vector<PlannedEntry>& planned, EntryVisitor& visitor, const std::atomic<bool>* cancel) {
      if (copied_.empty()) return false;
      std::optional<std::string> failure = copy_->Finish();
      UnzipTest test;
      if (!failure) test = TestWithUnzip(staging_->path() / "copy.zip", unzip_, staging_->path(), cancel);
      if (!failure) failure = test.failure;
      for (std::size_t number = 0; number < copied_.size(); ++number) {
        const PlannedEntry& entry = planned[copied_[number]];
        const auto found = test.results.find(number);
        if (failure) {
          visitor.OnEntryFailed(entry, "extraer con unzip: " + *failure);
        } else if (found == test.results.end()) {
          visitor.OnEntryFailed(entry, Translate(entry_reason::kUnzipDidNotTest));
        } else if (!found->second.empty()) {
          visitor.OnEntryFailed(entry, found->second);
        }
      }
      return true;
    }

   private:
    std::filesystem::path unzip_;
    std::unique_ptr<StagingFolder> staging_;
    std::unique_ptr<OldMethodCopy> copy_;
    std::vector<std::size_t> copied_;  // planned index of each copied entry, by its number in the copy
  };

  DiscBytes& source_;
  const std::string& archive_name_;
  const std::vector<PlannedEntry>& planned_;
  EntryVisitor& visitor_;
  const WalkOptions& options_;
  std::vector<std::size_t> visited_;
  OverlapSweep sweep_;
  WalkOutcome outcome_;
};

}  // namespace

bool MethodUnpacked(ArchiveKind kind, const ZipEntryRecord& record) {
  switch (kind) {
    case ArchiveKind::kZip:
      return LibarchiveReadsMethod(record.method) || NeedsOldMethodExtractor(record);
    case ArchiveKind::kArj:
      return record.method <= 4;  // stored, the three LZ77 and Huffman levels, and the fastest
    case ArchiveKind::kArc:
      return record.method >= 1 && record.method <= 9;  // stored, packed, squeezed, crunched, squashed
    default:
      return true;  // libarchive says itself what it cannot read, entry by entry
  }
}

bool LibarchiveReadsMethod(std::uint16_t method) {
  switch (method) {
    case 0:   // stored
    case 8:   // deflate
    case 9:   // deflate64
    case 12:  // bzip2
    case 14:  // lzma
    case 93:  // zstd
    case 95:  // xz
    case 98:  // ppmd
      return true;
    default:
      return false;
  }
}

std::vector<PlannedEntry> PlanEntries(const ZipDirectory& directory) {
  std::vector<PlannedEntry> planned;
  planned.reserve(directory.entries.size());
  for (std::size_t position = 0; position < directory.entries.size(); ++position) {
    const ZipEntryRecord& record = directory.entries[position];
    PlannedEntry entry;
    entry.record = &record;
    entry.position = position;
    entry.name = DecodeEntryName(record.raw_name, record.Utf8Name());
    entry.kind = KindOf(record, entry.name, entry.refusal);
    EntryPath path = CheckEntryPath(entry.name);
    while (!entry.name.empty() && entry.name.back() == '/') entry.name.pop_back();
    if (!path.refusal.empty()) {
      entry.refusal = path.refusal;
    } else if (entry.refusal.empty() && record.Encrypted()) {
      entry.refusal = Translate(entry_reason::kEncrypted);
    } else if (entry.refusal.empty() && entry.kind != EntryKind::kFolder && !MethodUnpacked(directory.kind, record)) {
      entry.refusal = UnsupportedMethodReason(record.method);
    }
    entry.components = std::move(path.components);
    planned.push_back(std::move(entry));
  }
  if (directory.kind != ArchiveKind::kZip) return planned;
  // Of entries that share their data, the reader visits the first in the directory; the others are refused.
  const std::vector<std::size_t> visited = VisitOrder(planned);
  std::vector<bool> seen(planned.size(), false);
  for (std::size_t index : visited) seen[index] = true;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (!seen[i] && planned[i].refusal.empty()) planned[i].refusal = Translate(entry_reason::kSharesData);
  }
  // Where the local headers were not read, their fixed part is all that is sure; the walk checks again by them.
  OverlapSweep sweep;
  for (std::size_t k = 0; k < visited.size(); ++k) {
    PlannedEntry& entry = planned[visited[k]];
    const std::uint64_t header_size = entry.record->local_header_size.value_or(kLocalHeaderFixedSize);
    if (sweep.Overlaps(*entry.record, header_size, NextOffset(planned, visited, k)) && entry.refusal.empty()) {
      entry.refusal = Translate(entry_reason::kOverlapsData);
    }
  }
  return planned;
}

WalkOutcome WalkEntries(DiscBytes& source, const std::string& archive_name, const std::vector<PlannedEntry>& planned,
                        EntryVisitor& visitor, const WalkOptions& options) {
  return Walk(source, archive_name, planned, visitor, options).Run();
}

}  // namespace qob
