#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytes/disc_bytes.h"

// The file headers of a RAR 4 archive (the layout of RARLAB's technical note), for each file's CRC-32: libarchive
// reads it but does not check it for an entry stored without compression, so its readers check it themselves.
namespace qob {

struct Rar4File {
  std::uint32_t crc32 = 0;  // of the file's unpacked bytes
  std::uint8_t method = 0;  // 0x30 stored, 0x31 to 0x35 compressed
  std::uint64_t packed_size = 0;
  std::uint64_t unpacked_size = 0;
};

// The file headers walked block by block from the marker at the archive's start, as a reader of its entries needs
// them: each read lies just after the last, where that reader has read already, so a source read once in order (an
// audit's) is not sent back.
class Rar4FileHeaders {
 public:
  explicit Rar4FileHeaders(DiscBytes& source) : source_(source) {}

  // The file header at position in the archive's order (0 the first), which is libarchive's order of its entries;
  // positions are asked in increasing order. None when there is no such header or the blocks cannot be walked (no
  // RAR 4 marker at the start, as in a RAR 5 or a self-extractor; a block of impossible size; a read that failed).
  std::optional<Rar4File> At(std::size_t position);

 private:
  // The next file header after next_block_, or none (failed_ set when the walk cannot go on).
  std::optional<Rar4File> Next();

  DiscBytes& source_;
  std::uint64_t next_block_ = 0;  // 0 until the marker is checked
  std::size_t seen_ = 0;          // file headers read
  std::optional<Rar4File> last_;
  bool failed_ = false;
};

}  // namespace qob
