#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bytes/disc_bytes.h"

namespace qob {

// The whole of a source in memory; a source larger than max_bytes is an error.
struct WholeFile {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};
Result<WholeFile> ReadAll(DiscBytes& source, std::uint64_t max_bytes);

// Large buffers are filled once and read from end to end; on Linux, transparent huge pages make their first touch
// much cheaper. Only a hint: nothing depends on it.
void AdviseHugePages(const void* begin, std::size_t size);

}  // namespace qob
