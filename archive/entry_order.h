#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/entry_walk.h"

// The order of a ZIP's entries by their data, and the check that their data do not overlap: shared by the plan,
// which has only the directory's word, and the walk, which checks again by the local headers. Inside archive/ only.
namespace qob {

// The planned entries in the order libarchive's seekable reader visits them: the order of their data, one entry per
// data offset (of several sharing one, the first in the directory).
std::vector<std::size_t> VisitOrder(const std::vector<PlannedEntry>& planned);

// The offset of the entry visited after the k-th, none after the last.
std::optional<std::uint64_t> NextOffset(const std::vector<PlannedEntry>& planned,
                                        const std::vector<std::size_t>& visited, std::size_t k);

// Entries taken in the order of their data, each checked against its neighbours: its span (local header and
// compressed data) must begin after every earlier one has ended and end before the next one begins. Entries whose
// data run into another's unpack the same bytes many times over: the zip bombs that quote the next local header.
class OverlapSweep {
 public:
  // Whether entry, whose local header takes header_size bytes, overlaps an entry before it or the next one, which
  // begins at next_offset (none: it is the last).
  bool Overlaps(const ArchiveEntry& entry, std::uint64_t header_size, std::optional<std::uint64_t> next_offset);

 private:
  std::uint64_t reach_ = 0;  // the furthest end of the entries so far
};

}  // namespace qob
