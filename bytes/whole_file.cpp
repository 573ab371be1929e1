#include "bytes/whole_file.h"

#include <sys/mman.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

namespace qob {
namespace {

// Below this size one thread reads a whole file: starting a second would cost more than it saves.
constexpr std::size_t kParallelBytes = std::size_t{4} << 20;

}  // namespace

void AdviseHugePages([[maybe_unused]] const void* begin, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(kPage - 1);
  if (size >= (std::size_t{4} << 20) && last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
}

Result<WholeFile> ReadAll(DiscBytes& source, std::uint64_t max_bytes) {
  const std::uint64_t size = source.Size();
  if (size > max_bytes) {
    return Error{"cannot read", source.Path(),
                 "it is larger than " + std::to_string(max_bytes) + " bytes (" + std::to_string(size) + ")"};
  }
  WholeFile whole;
  whole.size = static_cast<std::size_t>(size);
  whole.bytes = std::make_unique_for_overwrite<char[]>(whole.size + 1);
  AdviseHugePages(whole.bytes.get(), whole.size);
  const std::span<char> all(whole.bytes.get(), whole.size);
  // A large file is read as two halves at once: the copy into fresh memory, not the disc, is what takes the time.
  if (whole.size < kParallelBytes) {
    if (auto failure = ReadExactly(source, 0, all)) return *failure;
    return whole;
  }
  const std::size_t half = whole.size / 2;
  std::optional<Error> second;
  std::thread helper;
  try {
    helper = std::thread([&] { second = ReadExactly(source, half, all.subspan(half)); });
  } catch (const std::system_error&) {
    second = ReadExactly(source, half, all.subspan(half));
  }
  std::optional<Error> first = ReadExactly(source, 0, all.first(half));
  if (helper.joinable()) helper.join();
  if (first) return *first;
  if (second) return *second;
  return whole;
}

}  // namespace qob
