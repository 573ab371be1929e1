/*
 * Builds a FileStamp from one open, one fstat and two preads, hashing the head and then the tail
 * into one FNV-1a value, and formats hashes as hexadecimal.
 */
#include "bytes/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace qob {

std::string HexOf(std::uint64_t value) {
  // Seventeen bytes: sixteen zero-padded digits and snprintf's terminating null.
  std::array<char, 17> text{};
  std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(value));
  return text.data();
}

Result<FileStamp> StampOfFile(const std::filesystem::path& file) {
  // Non-blocking, so that a FIFO named as a disc costs nothing; it has no head to read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    return Error{"cannot read", file, std::generic_category().message(error),
                 error == ENOENT ? ErrorKind::kNotFound : ErrorKind::kOther};
  }
  struct stat info {};
  FileStamp stamp;
  std::string tail;
  ssize_t got = 0;
  ssize_t got_tail = 0;
  if (::fstat(fd, &info) != 0) {
    got = -1;
  } else if (S_ISREG(info.st_mode)) {
    stamp.head.resize(kStampHeadBytes);
    got = ::pread(fd, stamp.head.data(), stamp.head.size(), 0);
    // The last bytes that the head does not already hold.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (got >= 0 && size > kStampHeadBytes) {
      // The tail never overlaps the head: for a file of 102,400 bytes, from is max(65,536, 36,864)
      // = 65,536, so the tail is the last 36,864 bytes.
      const std::uint64_t from = std::max<std::uint64_t>(kStampHeadBytes, size - kStampHeadBytes);
      tail.resize(static_cast<std::size_t>(size - from));
      got_tail = ::pread(fd, tail.data(), tail.size(), static_cast<off_t>(from));
    }
  }
  // Taken before close, which may change errno.
  const int error = errno;
  ::close(fd);
  if (got < 0 || got_tail < 0) return Error{"cannot read", file, std::generic_category().message(error)};
  // A short pread shrinks the head or tail to the bytes that arrived.
  stamp.head.resize(static_cast<std::size_t>(got));
  tail.resize(static_cast<std::size_t>(got_tail));
  stamp.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  stamp.time = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.hash = Fnv1a(tail, Fnv1a(stamp.head));
  return stamp;
}

}  // namespace qob
