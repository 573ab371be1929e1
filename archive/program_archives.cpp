/*
 * Unpacks chosen archive entries with a host program. WriteCopy builds a new archive in the
 * staging folder: the route's start bytes, then for each entry a header the route writes and the
 * entry's stored data copied unchanged from the source, then the route's end bytes.
 * UnpackWithProgram writes that copy, makes staging/out and runs the program on it. The program is
 * either the path given or one found on the search path through the kind's row. UpdateCrc32 wraps
 * zlib's crc32.
 */
#include "archive/program_archives.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <span>

#include "archive/archive_kinds.h"
#include "archive/entry_reasons.h"
#include "archive/old_methods.h"
#include "host/host_paths.h"
#include "text/translate.h"

namespace qob {
namespace {

// A null pointer means the caller gave no way to cancel.
bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

// Copies size bytes of source at offset to out; an error when they cannot be read whole.
std::optional<Error> CopyBytes(DiscBytes& source, std::uint64_t offset, std::uint64_t size, std::ofstream& out,
                               const std::atomic<bool>* cancel) {
  std::array<char, 64 * 1024> buffer{};
  while (size > 0) {
    // Cancelling is checked before each chunk, so a large entry stops within one 64 KiB read.
    if (IsCancelled(cancel)) return CancelledError();
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    Result<std::size_t> got = source.ReadAt(offset, std::span<char>(buffer.data(), chunk));
    if (!got) return SourceReadError(got.error());
    // A short read means the source ends inside the entry's data; that partial chunk is not
    // written.
    if (*got < chunk) return EndsEarlyError();
    out.write(buffer.data(), static_cast<std::streamsize>(chunk));
    offset += chunk;
    size -= chunk;
  }
  return std::nullopt;
}

// The copy route's program unpacks: its start, each entry's header and data, its end.
std::optional<Error> WriteCopy(const ProgramRoute& route, DiscBytes& source,
                               const std::vector<const ArchiveEntry*>& entries, const std::filesystem::path& copy,
                               const std::atomic<bool>* cancel) {
  std::ofstream out(copy, std::ios::binary);
  if (!out) return ReasonError(Translate(entry_reason::kCopyNotMade));
  if (route.copy_start != nullptr) out << route.copy_start();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ArchiveEntry& entry = *entries[i];
    std::string header;
    if (auto failure = route.copy_header(source, entry, i, header)) return failure;
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    // The data follow the entry's header in the source; an entry with no header size has its data
    // start at local_header_offset itself.
    const std::uint64_t data = entry.local_header_offset + entry.local_header_size.value_or(0);
    if (auto failure = CopyBytes(source, data, entry.compressed_size, out, cancel)) return failure;
  }
  out.write(route.copy_end.data(), static_cast<std::streamsize>(route.copy_end.size()));
  out.close();
  // An ofstream keeps its failure state, so a failed earlier write or a failed flush on close is
  // caught by this one check.
  if (!out) return ReasonError(Translate(entry_reason::kCopyNotWritten));
  return std::nullopt;
}

}  // namespace

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const Bytef*>(bytes);
  uLong sum = crc;
  while (size > 0) {
    // zlib takes the length as uInt, which may be narrower than size_t; with a 32-bit uInt, 5 GiB
    // is summed as 4 GiB minus one byte, then the rest.
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    sum = ::crc32(sum, at, chunk);
    at += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(sum);
}

std::filesystem::path FindArchiveProgram(const ProgramRoute& route, const std::filesystem::path& given) {
  // A given path is returned without checking that it exists.
  if (!given.empty()) return given;
  return FindProgramOnPath(route.program, ProgramSearchPath()).value_or("");
}

std::filesystem::path FindArchiveProgram(ArchiveKind kind, const std::filesystem::path& given) {
  const ProgramRoute* route = KindRow(kind).program;
  return route != nullptr ? FindArchiveProgram(*route, given) : std::filesystem::path();
}

std::optional<Error> UnpackWithProgram(const ProgramRoute& route, DiscBytes& source,
                                       const std::vector<const ArchiveEntry*>& entries,
                                       const std::filesystem::path& program, const std::filesystem::path& staging,
                                       const std::atomic<bool>* cancel) {
  const std::filesystem::path copy = staging / route.copy_name;
  const std::filesystem::path out_folder = staging / "out";
  if (auto failure = WriteCopy(route, source, entries, copy, cancel)) return failure;
  std::error_code ec;
  // An out folder that already exists is not an error here.
  std::filesystem::create_directory(out_folder, ec);
  if (ec) return ReasonError(Translate(entry_reason::kNoTemporaryFolder));
  const std::string listing = (staging / "listing.txt").string();
  // An empty working folder is passed when the route does not ask to run in out_folder.
  return RunExtractor(program, route.program, route.arguments(copy, out_folder), listing, staging, cancel, nullptr,
                      route.run_in_out_folder ? out_folder : std::filesystem::path());
}

}  // namespace qob
