/*
 * Reads bytes at explicit offsets from either an open regular file or a borrowed span of memory,
 * and fills whole ranges with ReadExactly, which loops over ReadAt. FileSource owns its descriptor
 * and closes it when destroyed; pread keeps no shared file position between reads. MemorySource
 * holds only a view, so its bytes must outlive it.
 */
#include "install/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qob {
namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size, std::filesystem::path file) : fd_(fd), size_(size), file_(std::move(file)) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    for (;;) {
      // Only a signal interruption is retried; another failure returns -1 with errno set, and a
      // short count goes back to the caller.
      const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (got >= 0 || errno != EINTR) return got;
    }
  }
  std::optional<std::filesystem::path> HostFile() const override { return file_; }

 private:
  int fd_;
  std::uint64_t size_;
  std::filesystem::path file_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    // An offset at or past the end reads nothing, which ReadExactly treats as failure.
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, count);
    return static_cast<std::int64_t>(count);
  }

 private:
  std::string_view bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A directory reports EISDIR, anything else EINVAL; errno is set after close so close cannot
    // overwrite it.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size), file);
}

std::unique_ptr<ByteSource> MakeMemorySource(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

bool ReadExactly(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // Cleared first, so a zero return (data ran out) leaves errno 0, unlike a read error.
    errno = 0;
    const std::int64_t got = source.ReadAt(offset, at, size);
    // Stopping on zero keeps a range past the end from looping forever.
    if (got <= 0) return false;
    at += got;
    offset += static_cast<std::uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace qob
