#include "archive/entry_walk.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include "archive/archive_kinds.h"
#include "archive/entry_blocks.h"
#include "archive/entry_order.h"
#include "archive/entry_path.h"
#include "archive/entry_reasons.h"
#include "archive/libarchive_archives.h"
#include "archive/old_methods.h"
#include "archive/program_archives.h"
#include "bytes/rar4_headers.h"
#include "text/translate.h"

namespace qob {
namespace {

// What libarchive is fed at a time: an entry's data goes by in large steps.
constexpr std::size_t kFeedBlock = 128 * 1024;

// libarchive's name for an entry against the directory's, "/" for "\" and without a trailing "/".
bool SameEntry(const ArchiveEntry& record, const char* pathname) {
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
      return visitor.OnEntryFailed(entry, failure->reason);
    }
    copied_.push_back(index);
  }
  // Runs unzip -t on the copies and reports those it finds bad; whether there were any to test.
  bool Test(const std::vector<PlannedEntry>& planned, EntryVisitor& visitor, const std::atomic<bool>* cancel) {
    if (copied_.empty()) return false;
    std::optional<Error> failure = copy_->Finish();
    UnzipTest test;
    if (!failure) test = TestWithUnzip(staging_->path() / "copy.zip", unzip_, staging_->path(), cancel);
    if (!failure) failure = test.failure;
    for (std::size_t number = 0; number < copied_.size(); ++number) {
      const PlannedEntry& entry = planned[copied_[number]];
      const auto found = test.results.find(number);
      if (failure) {
        visitor.OnEntryFailed(entry, Translate(entry_what::kExtractWithUnzip) + ": " + failure->reason);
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
    const ArchiveKindRow& row = KindRow(options_.kind);
    switch (row.road) {
      case EntryRoad::kPlainFile:
        WalkPlainFile();
        break;
      case EntryRoad::kLibarchive:
        WalkOtherWithLibarchive();
        break;
      case EntryRoad::kProgram:
        WalkWithProgram(*row.program);
        break;
      case EntryRoad::kZip:
        if (options_.old_methods == OldMethodRoute::kUnpack && AnyNeedsUnzip()) {
          WalkWithUnzip();
        } else {
          WalkWithLibarchive();
        }
        break;
    }
    return outcome_;
  }

 private:
  bool Wanted(const PlannedEntry& entry) const { return !options_.only || entry.position == *options_.only; }
  // A wanted entry whose data are read, not left out.
  bool Read(const PlannedEntry& entry) const { return Wanted(entry) && entry.refusal.empty(); }
  // A wanted entry with data that only Info-ZIP unzip unpacks.
  bool NeedsUnzip(const PlannedEntry& entry) const {
    return Read(entry) && entry.kind != EntryKind::kFolder && NeedsOldMethodExtractor(*entry.record);
  }
  bool AnyNeedsUnzip() const {
    return std::any_of(visited_.begin(), visited_.end(), [this](std::size_t i) { return NeedsUnzip(planned_[i]); });
  }
  bool Cancelled() {
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) outcome_.cancelled = true;
    return outcome_.cancelled;
  }
  void Stop(SourceText what, const std::filesystem::path& path, std::string reason) {
    Stop(Translate(what), path, std::move(reason));
  }
  void Stop(std::string what, const std::filesystem::path& path, std::string reason) {
    outcome_.error = Error{std::move(what), path, std::move(reason)};
  }
  // An extractor's failure stops the walk; its cancel is the walk's.
  void StopFor(const Error& failure, std::string what) {
    if (failure.kind == ErrorKind::kCancelled || Cancelled()) {
      outcome_.cancelled = true;
      return;
    }
    Stop(std::move(what), archive_name_, failure.reason);
  }
  // Every wanted entry not reached by the time the archive ended, from the index-th of order (none: planned order).
  void ReportNotFound(std::size_t index, const std::vector<std::size_t>* order) {
    if (outcome_.error || outcome_.cancelled) return;
    const std::size_t count = order != nullptr ? order->size() : planned_.size();
    for (; index < count; ++index) {
      const PlannedEntry& entry = planned_[order != nullptr ? (*order)[index] : index];
      if (Read(entry)) visitor_.OnEntryFailed(entry, Translate(entry_reason::kNotFoundInArchive));
    }
  }

  // Whether the entry visited k-th overlaps another, by its local header as the source gives it: the plan may have
  // had only the directory's word. Called for every entry in turn, so its header is read just after the reader's
  // own read of it, and the source is still read front to back once.
  bool OverlapsAnother(std::size_t k) {
    const ArchiveEntry& record = *planned_[visited_[k]].record;
    const std::uint64_t header_size =
        record.local_header_size
            ? *record.local_header_size
            : ReadLocalHeaderSize(source_, record.local_header_offset).value_or(kLocalHeaderFixedSize);
    return sweep_.Overlaps(record, header_size, NextOffset(planned_, visited_, k));
  }

  // Hands the entry libarchive has just read the header of to the visitor, its data streamed from the archive;
  // false when the walk stops.
  bool DeliverFromLibarchive(const PlannedEntry& entry, struct archive* archive, const ArchiveFeed& feed,
                             struct archive_entry* header, std::optional<std::uint32_t> crc = std::nullopt) {
    ArchiveBlocks blocks(archive, feed, entry.record->uncompressed_size, crc);
    std::optional<std::string> link_target;
    if (archive_entry_filetype(header) == AE_IFLNK && archive_entry_symlink(header) != nullptr) {
      link_target = archive_entry_symlink(header);
    }
    const std::time_t mtime = archive_entry_mtime_is_set(header) ? archive_entry_mtime(header) : std::time(nullptr);
    return Deliver(entry, blocks, mtime, std::move(link_target));
  }

  // Hands an entry staged by an extractor to the visitor; false when the walk stops.
  bool DeliverStaged(const PlannedEntry& entry, const std::filesystem::path& file, StagedBlocks::Checksum checksum,
                     std::string missing) {
    StagedBlocks blocks(file, *entry.record, checksum, std::move(missing));
    return Deliver(entry, blocks, DosTime(entry.record->dos_date, entry.record->dos_time), std::nullopt);
  }

  // A link's target, checked, to the visitor; false when the walk stops.
  bool DeliverLink(const PlannedEntry& entry, BlockReader& blocks, std::optional<std::string> target) {
    if (!target) target = ReadAllSmall(blocks);
    if (target) {
      if (!LinkStaysInside(entry.components, *target) || target->find('\0') != std::string::npos) {
        visitor_.OnRefused(entry, Translate(entry_reason::kLinkLeadsOut));
        return true;
      }
      return visitor_.OnLink(entry, *target);
    }
    if (blocks.Failure().empty()) visitor_.OnEntryFailed(entry, Translate(entry_reason::kLinkTooLong));
    return BlocksFailed(entry, blocks);
  }

  // Hands one entry to the visitor; false when the walk stops.
  bool Deliver(const PlannedEntry& entry, BlockReader& blocks, std::time_t mtime,
               std::optional<std::string> link_target) {
    if (entry.kind == EntryKind::kFolder) return visitor_.OnFolder(entry);
    if (entry.kind == EntryKind::kLink) return DeliverLink(entry, blocks, std::move(link_target));
    if (!visitor_.OnFile(entry, mtime, blocks)) return false;
    return BlocksFailed(entry, blocks);
  }

  // Reports the entry whose blocks failed, if they did; false when nothing past it can be read.
  bool BlocksFailed(const PlannedEntry& entry, const BlockReader& blocks) {
    if (blocks.Failure().empty()) return true;
    visitor_.OnEntryFailed(entry, blocks.Failure());
    if (!blocks.Fatal()) return true;
    Stop(entry_what::kReadArchive, std::filesystem::path(archive_name_) / entry.name, blocks.Failure());
    return false;
  }

  // A private folder for an extractor; none, the walk stopped, when it cannot be made.
  std::unique_ptr<StagingFolder> Staging() {
    auto staging = std::make_unique<StagingFolder>();
    if (!staging->path().empty()) return staging;
    std::error_code ec;
    Stop(entry_what::kMakeTemporaryFolder, std::filesystem::temp_directory_path(ec), staging->failure());
    return nullptr;
  }

  // Every wanted entry unpacked by unzip into a private folder, then handed on from there in the same order.
  void WalkWithUnzip() {
    const std::filesystem::path unzip = FindUnzip(options_.old_method_extractor);
    if (unzip.empty())
      return Stop(entry_what::kReadArchive, archive_name_, Translate(entry_reason::kOldMethodWithoutUnzip));
    const std::unique_ptr<StagingFolder> staging = Staging();
    if (!staging) return;
    std::vector<bool> overlapping(visited_.size());
    std::vector<const ArchiveEntry*> records;
    for (std::size_t k = 0; k < visited_.size(); ++k) {
      const PlannedEntry& entry = planned_[visited_[k]];
      overlapping[k] = OverlapsAnother(k);
      if (overlapping[k] && Read(entry)) visitor_.OnRefused(entry, Translate(entry_reason::kOverlapsData));
      if (Read(entry) && !overlapping[k] && entry.kind != EntryKind::kFolder) records.push_back(entry.record);
    }
    outcome_.used_external_extractor = true;
    const UnzipUnpack unpack = UnpackWithUnzip(source_, records, unzip, staging->path(), options_.cancel);
    if (unpack.failure) return StopFor(*unpack.failure, Translate(entry_what::kExtractWithUnzip));
    std::size_t next = 0;
    for (std::size_t k = 0; k < visited_.size(); ++k) {
      if (Cancelled()) return;
      const PlannedEntry& entry = planned_[visited_[k]];
      if (!Read(entry) || overlapping[k]) continue;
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
      const std::filesystem::path file = staging->path() / "out" / std::to_string(number);
      if (!DeliverStaged(entry, file, UpdateCrc32, Translate(entry_reason::kUnzipDidNotExtract))) return;
    }
  }

  // The one entry of a title that is no archive: the file read as it is.
  void WalkPlainFile() {
    const PlannedEntry& entry = planned_.front();
    if (!Read(entry) || Cancelled()) return;
    ++outcome_.entries_read;
    FileBlocks blocks(source_);
    Deliver(entry, blocks, static_cast<std::time_t>(source_.ModifiedTime().value_or(std::time(nullptr))), std::nullopt);
  }

  // LZH, RAR, 7z and CAB: libarchive reads the entries in the archive's order, the order they were planned in, each
  // matched to its plan by its place and its name. A 7z's headers lie at its end: the feed seeks there.
  void WalkOtherWithLibarchive() {
    Utf8NamesOnThisThread names;
    ArchiveFeed feed(source_, kFeedBlock);
    struct archive* archive = feed.Handle();
    if (!OpenWithLibarchive(options_.kind, feed))
      return Stop(entry_what::kReadArchive, archive_name_, StopReason(feed));
    std::size_t index = 0;
    bool stopped = false;
    // libarchive leaves a RAR 4 entry stored without compression unchecked: its CRC-32 is read from the headers here.
    Rar4FileHeaders rar4(source_);
    for (; index < planned_.size() && !stopped; ++index) {
      if (Cancelled()) break;
      struct archive_entry* header = nullptr;
      const int status = archive_read_next_header(archive, &header);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        Stop(entry_what::kReadArchive, archive_name_, StopReason(feed));
        break;
      }
      const PlannedEntry& entry = planned_[index];
      if (!Read(entry)) continue;
      stopped = options_.only.has_value();  // the one entry wanted is here
      const char* pathname = archive_entry_pathname(header);
      if (pathname == nullptr) pathname = archive_entry_pathname_utf8(header);
      if (DecodeOtherName(pathname != nullptr ? pathname : "") != entry.record->raw_name) {
        visitor_.OnEntryFailed(entry, Translate(entry_reason::kEntryDoesNotMatch));
        continue;
      }
      ++outcome_.entries_read;
      std::optional<std::uint32_t> crc;
      if (archive_format(archive) == ARCHIVE_FORMAT_RAR) {
        const std::optional<Rar4File> rar4_header = rar4.At(index);
        if (rar4_header && rar4_header->unpacked_size == entry.record->uncompressed_size) crc = rar4_header->crc32;
      }
      if (!DeliverFromLibarchive(entry, archive, feed, header, crc)) stopped = true;
    }
    if (!stopped) ReportNotFound(index, nullptr);
  }

  // ARJ and ARC: the wanted entries copied under numbers into a private folder, unpacked there by the kind's program
  // (route), and handed on from there in the archive's order, each checked by its size and checksum.
  void WalkWithProgram(const ProgramRoute& route) {
    const std::filesystem::path program = FindArchiveProgram(route, options_.archive_program);
    if (program.empty()) return Stop(entry_what::kReadArchive, archive_name_, MissingProgramReason(options_.kind));
    const std::unique_ptr<StagingFolder> staging = Staging();
    if (!staging) return;
    std::vector<const ArchiveEntry*> records;
    for (const PlannedEntry& entry : planned_) {
      if (Read(entry) && entry.kind != EntryKind::kFolder) records.push_back(entry.record);
    }
    outcome_.used_external_extractor = true;
    if (auto failure = UnpackWithProgram(route, source_, records, program, staging->path(), options_.cancel)) {
      return StopFor(*failure, ExtractWithWhat(route.program));
    }
    std::size_t next = 0;
    for (const PlannedEntry& entry : planned_) {
      if (Cancelled()) return;
      if (!Read(entry)) continue;
      ++outcome_.entries_read;
      if (entry.kind == EntryKind::kFolder) {
        if (!visitor_.OnFolder(entry)) return;
        continue;
      }
      const std::filesystem::path file = staging->path() / "out" / std::to_string(next++);
      if (!DeliverStaged(entry, file, route.checksum, ProgramDidNotExtractReason(route.program))) return;
    }
  }

  // libarchive's seekable ZIP reader over the source, which goes straight to the central directory.
  void WalkWithLibarchive() {
    OldMethodTest old;
    if (options_.old_methods == OldMethodRoute::kTest && AnyNeedsUnzip()) old.Prepare(options_.old_method_extractor);
    ArchiveFeed feed(source_, kFeedBlock);
    struct archive* archive = feed.Handle();
    if (archive == nullptr) return Stop(entry_what::kReadArchive, archive_name_, Translate(entry_reason::kDamaged));
    archive_read_support_format_zip_seekable(archive);
    if (feed.Open() != ARCHIVE_OK) return Stop(entry_what::kReadArchive, archive_name_, StopReason(feed));
    std::size_t next = 0;
    bool stopped = false;
    while (next < visited_.size() && !stopped) {
      if (Cancelled()) break;
      struct archive_entry* header = nullptr;
      const int status = archive_read_next_header(archive, &header);
      if (status == ARCHIVE_EOF) break;
      if (status == ARCHIVE_FATAL) {
        Stop(entry_what::kReadArchive, archive_name_, StopReason(feed));
        break;
      }
      const std::size_t index = visited_[next];
      const bool overlaps = OverlapsAnother(next++);
      const PlannedEntry& entry = planned_[index];
      if (!Read(entry)) continue;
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
    if (!stopped) ReportNotFound(next, &visited_);
    if (old.Test(planned_, visitor_, options_.cancel)) outcome_.used_external_extractor = true;
  }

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

WalkOutcome WalkEntries(DiscBytes& source, const std::string& archive_name, const std::vector<PlannedEntry>& planned,
                        EntryVisitor& visitor, const WalkOptions& options) {
  return Walk(source, archive_name, planned, visitor, options).Run();
}

}  // namespace qob
