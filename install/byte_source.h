#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Where an archive's bytes come from: a file on a disc folder, a file inside a disc image, or bytes in memory.
// The installer reads through this and nothing else, so it never needs to know which.
namespace qob {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total number of bytes.
  virtual std::uint64_t Size() const = 0;
  // Reads up to size bytes at offset into buffer; the number read (0 at the end), or -1 with errno set.
  // Safe to call from one thread at a time.
  virtual std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
  // The host file holding exactly these bytes, when there is one (an external extractor needs a file name).
  virtual std::optional<std::filesystem::path> HostFile() const { return std::nullopt; }
};

// Reads exactly size bytes at offset; false on a short read (errno 0) or an error (errno set).
bool ReadExactly(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t size);

// A file of the host, opened for reading; nullptr with errno set when it cannot be opened (or is not a regular
// file: errno EISDIR or EINVAL).
std::unique_ptr<ByteSource> OpenFileSource(const std::filesystem::path& file);

// Bytes held in memory; bytes must outlive the source.
std::unique_ptr<ByteSource> MakeMemorySource(std::string_view bytes);

}  // namespace qob
