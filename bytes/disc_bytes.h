#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "text/error.h"

namespace qob {

// Bytes that can be read at any offset: a file, the user data of a raw disc image, one file inside an image, an
// archive in memory. The one way the core reads bytes it did not open itself (discs, archives, the audit).
// Thread rule: every DiscBytes may be read from several threads at once (the menu lists an archive on one thread
// while it installs it on another), so an implementation that keeps state between reads guards it.
class DiscBytes {
 public:
  virtual ~DiscBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to buffer.size() bytes at offset; fewer only at the end (none at or past it), else an error.
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) = 0;
  // The file the bytes come from, for messages.
  virtual const std::filesystem::path& Path() const = 0;
  // When the file was last written, in seconds since 1970 (UTC), where the bytes are a file that records it; none
  // for bytes that are no file of their own.
  virtual std::optional<std::int64_t> ModifiedTime() const { return std::nullopt; }
};

// Fills buffer from offset to its end; a source that ends first is an error ("ends early").
std::optional<Error> ReadExactly(DiscBytes& source, std::uint64_t offset, std::span<char> buffer);

// A regular file of the host, read with pread, its modification time as the host's file system records it. Anything but
// a regular file (a folder, a FIFO, a device) is refused without blocking (ErrorKind::kNotAFile); a missing file is
// ErrorKind::kNotFound.
Result<std::unique_ptr<DiscBytes>> OpenHostFile(const std::filesystem::path& path);

// Bytes held in memory, named path in messages.
std::unique_ptr<DiscBytes> MakeMemoryBytes(std::string bytes, std::filesystem::path path = "(memory)");

// The window [offset, offset + size) of another source; reads past the end of the source it shows are an error,
// since the window promised those bytes.
std::unique_ptr<DiscBytes> MakeSliceBytes(std::shared_ptr<DiscBytes> source, std::uint64_t offset, std::uint64_t size);

}  // namespace qob
