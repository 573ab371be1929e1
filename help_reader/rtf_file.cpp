#include "help_reader/rtf_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "help_reader/rtf_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qob {
namespace {

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "larger than 8 MiB";

std::string SystemMessage(int error) {
  return std::generic_category().message(error != 0 ? error : EIO);
}

}  // namespace

std::optional<std::string> ReadRtfFileBytes(const std::filesystem::path& file, std::string& bytes) {
  bytes.clear();
#ifdef _WIN32
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  if (error) return error.message();
  if (!std::filesystem::is_regular_file(status)) return std::string(kNotRegular);
  const auto size = std::filesystem::file_size(file, error);
  if (error) return error.message();
  if (size > kMaxRtfBytes) return std::string(kTooLarge);
  std::FILE* stream = std::fopen(file.string().c_str(), "rb");
  if (stream == nullptr) return SystemMessage(errno);
  bytes.resize(kMaxRtfBytes + 1);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) return SystemMessage(EIO);
#else
  // Looked at before opening, so that opening has no effect on a device, and again once open.
  struct stat named {};
  if (::stat(file.c_str(), &named) != 0) return SystemMessage(errno);
  if (!S_ISREG(named.st_mode)) return std::string(kNotRegular);
  if (static_cast<std::uint64_t>(named.st_size) > kMaxRtfBytes) return std::string(kTooLarge);
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return SystemMessage(errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return SystemMessage(error);
  }
  if (!S_ISREG(opened.st_mode) || static_cast<std::uint64_t>(opened.st_size) > kMaxRtfBytes) {
    ::close(fd);
    return std::string(S_ISREG(opened.st_mode) ? kTooLarge : kNotRegular);
  }
  // One byte more than its size, so that the end shows as a short read; should the file have grown, up to one byte
  // more than the limit, so that growing past it shows as too large.
  bytes.resize(static_cast<std::size_t>(opened.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) {
      if (size > kMaxRtfBytes) break;
      bytes.resize(kMaxRtfBytes + 1);
    }
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      bytes.clear();
      return SystemMessage(error);
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(size);
#endif
  if (bytes.size() > kMaxRtfBytes) {
    bytes.clear();
    return std::string(kTooLarge);
  }
  return std::nullopt;
}

}  // namespace qob
