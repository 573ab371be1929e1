/*
 * Runs the shared entry walk with two visitors that write nothing. TestArchive walks every planned
 * entry and has TestingVisitor drain each file's blocks, so the walk's block reader judges the
 * data, and it gathers refusals and failures in an ArchiveTestResult. ReadEntryData limits the
 * walk to one entry, and ReadingVisitor copies that entry's bytes up to a limit into an EntryData,
 * keeping only the first failure.
 */
#include "archive/entry_reads.h"

#include <algorithm>

#include "archive/entry_reasons.h"
#include "archive/entry_walk.h"
#include "text/translate.h"

namespace qob {
namespace {

// Only the file name of the source's path, used as the walk's archive name and as the path in
// errors.
std::string NameOf(const DiscBytes& source) {
  return source.Path().filename().string();
}

// Reads every entry through, keeping nothing but what went wrong.
class TestingVisitor final : public EntryVisitor {
 public:
  explicit TestingVisitor(ArchiveTestResult& result) : result_(result) {}
  bool OnFolder(const PlannedEntry&) override { return true; }
  bool OnFile(const PlannedEntry&, std::time_t, BlockReader& blocks) override {
    std::string_view block;
    // Pulling every block is what reads the data through; the walk checks the reader's failure
    // after OnFile returns, so an entry left half-read would go unjudged.
    while (blocks.Next(block)) {
    }
    return true;
  }
  bool OnLink(const PlannedEntry&, const std::string&) override { return true; }
  void OnRefused(const PlannedEntry& entry, const std::string& reason) override {
    result_.refused.push_back({entry.name, reason});
  }
  void OnEntryFailed(const PlannedEntry& entry, const std::string& reason) override {
    result_.failed.push_back({entry.name, reason});
  }

 private:
  ArchiveTestResult& result_;
};

// Keeps the first max_bytes of the one entry visited.
class ReadingVisitor final : public EntryVisitor {
 public:
  ReadingVisitor(EntryData& data, std::size_t max_bytes, std::filesystem::path archive)
      : data_(data), max_bytes_(max_bytes), archive_(std::move(archive)) {}
  bool OnFolder(const PlannedEntry&) override { return true; }
  bool OnFile(const PlannedEntry&, std::time_t, BlockReader& blocks) override {
    std::string_view block;
    while (!data_.truncated && blocks.Next(block)) Take(block);
    return true;
  }
  bool OnLink(const PlannedEntry&, const std::string& target) override {
    Take(target);
    return true;
  }
  void OnRefused(const PlannedEntry& entry, const std::string& reason) override { Fail(entry, reason); }
  void OnEntryFailed(const PlannedEntry& entry, const std::string& reason) override { Fail(entry, reason); }

 private:
  // Appends a block, keeping no more than max_bytes; truncated once a byte past the limit has been seen.
  void Take(std::string_view block) {
    // Cannot underflow, since bytes never grow past max_bytes. Example: max_bytes 10, 8 held, a
    // 5-byte block gives room 2, appends 2 and sets truncated; a 2-byte block would fill it
    // exactly without setting truncated.
    const std::size_t room = max_bytes_ - data_.bytes.size();
    data_.bytes.append(block.substr(0, room));
    if (block.size() > room) data_.truncated = true;
  }
  void Fail(const PlannedEntry& entry, const std::string& reason) {
    // Only the first reason is kept, with the entry's path under the archive name.
    if (!data_.failure) data_.failure = Error{Translate(entry_what::kCannotRead), archive_ / entry.name, reason};
  }

  EntryData& data_;
  std::size_t max_bytes_;
  std::filesystem::path archive_;
};

}  // namespace

ArchiveTestResult TestArchive(DiscBytes& source, const ArchiveDirectory& directory, const ArchiveTestOptions& options) {
  ArchiveTestResult result;
  TestingVisitor visitor(result);
  WalkOptions walk;
  walk.old_method_extractor = options.old_method_extractor;
  // Old-method entries are copied aside and checked by unzip after the walk, not unpacked.
  walk.old_methods = OldMethodRoute::kTest;
  walk.kind = directory.kind;
  walk.archive_program = options.archive_program;
  WalkOutcome outcome = WalkEntries(source, NameOf(source), PlanEntries(directory), visitor, walk);
  result.error = std::move(outcome.error);
  result.entries_tested = outcome.entries_read;
  result.used_external_extractor = outcome.used_external_extractor;
  return result;
}

EntryData ReadEntryData(DiscBytes& source, const ArchiveDirectory& directory, std::size_t entry, std::size_t max_bytes,
                        const std::filesystem::path& old_method_extractor) {
  EntryData data;
  // The walk returns an empty outcome with no visitor call for an index past the plan, which would
  // give no bytes and no failure.
  if (entry >= directory.entries.size()) {
    data.failure = Error{Translate(entry_what::kCannotRead), NameOf(source), Translate(entry_reason::kNoSuchEntry)};
    return data;
  }
  ReadingVisitor visitor(data, max_bytes, NameOf(source));
  WalkOptions walk;
  walk.old_method_extractor = old_method_extractor;
  walk.only = entry;
  walk.kind = directory.kind;
  WalkOutcome outcome = WalkEntries(source, NameOf(source), PlanEntries(directory), visitor, walk);
  // A visitor's failure names the entry, so it takes precedence over the walk's general error.
  if (!data.failure && outcome.error) data.failure = std::move(outcome.error);
  if (data.failure) {
    data.bytes.clear();
    data.truncated = false;
  }
  return data;
}

}  // namespace qob
