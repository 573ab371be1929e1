/*
 * Three DiscBytes implementations stay private to this file and reach callers only through the
 * factory functions: a host file read with pread, a string held in memory, and a window onto
 * another shared source. OpenHostFile opens and checks the file before handing its descriptor to a
 * FileSource, which then owns it and closes it when destroyed. SliceSource reads through
 * ReadExactly, so a short read of the source beneath it becomes an error rather than a short
 * count.
 */
#include "bytes/disc_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace qob {
namespace {

// Holds an open descriptor with the size and time that fstat gave at open; Size never looks at the
// file again, so a file that grows or shrinks later keeps the size recorded here.
class FileSource final : public DiscBytes {
 public:
  FileSource(int fd, std::uint64_t size, std::int64_t modified, std::filesystem::path path)
      : fd_(fd), size_(size), modified_(modified), path_(std::move(path)) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }
  const std::filesystem::path& Path() const override { return path_; }
  std::optional<std::int64_t> ModifiedTime() const override { return modified_; }

  // Loops because pread may return fewer bytes than asked: a read interrupted by a signal (EINTR)
  // is retried, and only a zero return, the end of the file, leaves done short. pread takes its
  // own offset and moves no shared file position, so several threads can read one descriptor at
  // once.
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t got = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Error{"cannot read", path_, std::generic_category().message(errno)};
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::int64_t modified_;
  std::filesystem::path path_;
};

class MemorySource final : public DiscBytes {
 public:
  MemorySource(std::string bytes, std::filesystem::path path) : bytes_(std::move(bytes)), path_(std::move(path)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  const std::filesystem::path& Path() const override { return path_; }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    if (offset >= bytes_.size() || buffer.empty()) return std::size_t{0};  // an empty span may have no data at all
    // Clipped to the bytes left: a 10-byte string read at offset 8 into a 5-byte buffer copies 2.
    const std::size_t count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    return count;
  }

 private:
  std::string bytes_;
  std::filesystem::path path_;
};

// Holds its source through the shared pointer, so the window stays readable after the caller drops
// its own reference.
class SliceSource final : public DiscBytes {
 public:
  SliceSource(std::shared_ptr<DiscBytes> source, std::uint64_t offset, std::uint64_t size)
      : source_(std::move(source)), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  const std::filesystem::path& Path() const override { return source_->Path(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    // Clips the request to the window, then demands all of it from the source: with offset_ 100
    // and size_ 50, a 20-byte read at 40 reads source bytes 140 to 149 and returns 10.
    if (offset >= size_) return std::size_t{0};
    const std::size_t count = std::min<std::uint64_t>(buffer.size(), size_ - offset);
    if (auto failure = ReadExactly(*source_, offset_ + offset, buffer.first(count))) return *failure;
    return count;
  }

 private:
  std::shared_ptr<DiscBytes> source_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

}  // namespace

std::optional<Error> ReadExactly(DiscBytes& source, std::uint64_t offset, std::span<char> buffer) {
  Result<std::size_t> got = source.ReadAt(offset, buffer);
  if (!got) return got.error();
  // A failed read passes its error through unchanged; only a successful but short read becomes the
  // "ends early" error.
  if (*got < buffer.size()) {
    return Error{"cannot read", source.Path(),
                 "the file ends early (it is " + std::to_string(source.Size()) + " bytes long)"};
  }
  return std::nullopt;
}

Result<std::unique_ptr<DiscBytes>> OpenHostFile(const std::filesystem::path& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came; it is refused just below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    return Error{"cannot open", path, std::generic_category().message(error),
                 error == ENOENT ? ErrorKind::kNotFound : ErrorKind::kOther};
  }
  // fstat runs on the open descriptor, not the path, so the checks below describe the very file
  // that will be read.
  struct stat info {};
  // Every failure after the open closes fd itself, since no FileSource has taken it over yet.
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Error{"cannot open", path, std::generic_category().message(error)};
  }
  // A folder gets the system's message for EISDIR, anything else that is no regular file a plain
  // one; both are kNotAFile.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{"cannot open", path,
                 S_ISDIR(info.st_mode) ? std::generic_category().message(EISDIR) : "not a regular file",
                 ErrorKind::kNotAFile};
  }
  return std::unique_ptr<DiscBytes>(std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(info.st_size),
                                                                 static_cast<std::int64_t>(info.st_mtime), path));
}

std::unique_ptr<DiscBytes> MakeMemoryBytes(std::string bytes, std::filesystem::path path) {
  return std::make_unique<MemorySource>(std::move(bytes), std::move(path));
}

std::unique_ptr<DiscBytes> MakeSliceBytes(std::shared_ptr<DiscBytes> source, std::uint64_t offset, std::uint64_t size) {
  return std::make_unique<SliceSource>(std::move(source), offset, size);
}

}  // namespace qob
