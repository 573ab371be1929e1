#include "disc/private_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace qob {

PrivateFolder::~PrivateFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Result<std::filesystem::path> PrivateFolder::Path() {
  if (!path_.empty()) return path_;
  std::error_code ec;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  if (ec) return Error{"cannot find the temporary folder", {}, ec.message()};
  std::string pattern = (temporary / "qobmenu-XXXXXX").string();
  // mkdtemp makes the folder with permissions 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error{"cannot make a private folder in", temporary, std::generic_category().message(errno)};
  }
  path_ = pattern;
  return path_;
}

std::optional<Error> CopyDiscFile(const Disc& disc, const DiscEntry& entry, const std::filesystem::path& target) {
  Result<std::unique_ptr<DiscBytes>> source = disc.Open(entry);
  if (!source) return source.error();
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{"cannot write", target, std::generic_category().message(errno)};
  std::vector<char> buffer(std::size_t{1} << 20);
  std::optional<Error> failure;
  for (std::uint64_t offset = 0; offset < (*source)->Size() && !failure;) {
    Result<std::size_t> got = (*source)->ReadAt(offset, buffer);
    if (!got) {
      failure = got.error();
      break;
    }
    if (*got == 0) {
      failure = Error{"cannot read", disc.Describe(entry.path), "the file ends early"};
      break;
    }
    for (std::size_t done = 0; done < *got;) {
      const ssize_t wrote = ::write(fd, buffer.data() + done, *got - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        failure = Error{"cannot write", target, std::generic_category().message(wrote < 0 ? errno : ENOSPC)};
        break;
      }
      done += static_cast<std::size_t>(wrote);
    }
    offset += *got;
  }
  if (::close(fd) != 0 && !failure) failure = Error{"cannot write", target, std::generic_category().message(errno)};
  if (failure) {
    std::error_code ec;
    std::filesystem::remove(target, ec);
  }
  return failure;
}

}  // namespace qob
