// The plan of a walk: each entry of a directory named, checked and given its refusal before any data is read.
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "archive/archive_kinds.h"
#include "archive/entry_order.h"
#include "archive/entry_path.h"
#include "archive/entry_reasons.h"
#include "archive/entry_walk.h"

namespace qob {
namespace {

EntryKind KindOf(const ArchiveEntry& record, const std::string& name, std::string& refusal) {
  const std::uint32_t unix_type = record.UnixType();
  if (!name.empty() && name.back() == '/') return EntryKind::kFolder;
  if (unix_type == S_IFDIR) return EntryKind::kFolder;
  if (unix_type == S_IFLNK) return EntryKind::kLink;
  if (unix_type != 0 && unix_type != S_IFREG) refusal = Translate(entry_reason::kUnsupportedType);
  if ((record.made_by >> 8) == 0 && (record.external_attributes & 0x10) != 0) return EntryKind::kFolder;
  return EntryKind::kFile;
}

// The entry at position of directory, named and checked on its own.
PlannedEntry PlanEntry(const ArchiveDirectory& directory, std::size_t position) {
  const ArchiveEntry& record = directory.entries[position];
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
  return entry;
}

// A ZIP's directory may point anywhere: of entries that share their data, the reader visits the first in the
// directory and the others are refused; entries whose data overlap are refused.
void RefuseSharedAndOverlapping(std::vector<PlannedEntry>& planned) {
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
}

}  // namespace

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

std::optional<std::uint64_t> NextOffset(const std::vector<PlannedEntry>& planned,
                                        const std::vector<std::size_t>& visited, std::size_t k) {
  if (k + 1 >= visited.size()) return std::nullopt;
  return planned[visited[k + 1]].record->local_header_offset;
}

bool OverlapSweep::Overlaps(const ArchiveEntry& entry, std::uint64_t header_size,
                            std::optional<std::uint64_t> next_offset) {
  const std::uint64_t start = entry.local_header_offset;
  const std::uint64_t span = header_size + entry.compressed_size;
  constexpr std::uint64_t kFar = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t end = span < header_size || start > kFar - span ? kFar : start + span;
  const bool overlaps = start < reach_ || (next_offset && end > *next_offset);
  reach_ = std::max(reach_, end);
  return overlaps;
}

std::vector<PlannedEntry> PlanEntries(const ArchiveDirectory& directory) {
  std::vector<PlannedEntry> planned;
  planned.reserve(directory.entries.size());
  for (std::size_t position = 0; position < directory.entries.size(); ++position) {
    planned.push_back(PlanEntry(directory, position));
  }
  // The other kinds' entries are read header after header and cannot share or overlap.
  if (directory.IsZip()) RefuseSharedAndOverlapping(planned);
  return planned;
}

}  // namespace qob
