/*
 * Wraps a disc file's bytes as a ByteSource for the archive readers and the installer; the source
 * shares ownership of the DiscBytes, so they stay alive as long as it does.
 */
#include "install/disc_archive.h"

#include <cerrno>
#include <span>
#include <utility>

namespace qob {
namespace {

// A file of a disc as the installer reads an archive.
class DiscArchiveSource final : public ByteSource {
 public:
  explicit DiscArchiveSource(std::shared_ptr<DiscBytes> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t Size() const override { return bytes_->Size(); }

  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override {
    Result<std::size_t> got = bytes_->ReadAt(offset, std::span<char>(static_cast<char*>(buffer), size));
    if (!got) {
      // Any read failure becomes EIO, since the Result carries no errno.
      errno = EIO;
      return -1;
    }
    return static_cast<std::int64_t>(*got);
  }

 private:
  std::shared_ptr<DiscBytes> bytes_;
};

}  // namespace

std::shared_ptr<ByteSource> MakeDiscArchiveSource(std::shared_ptr<DiscBytes> bytes) {
  return std::make_shared<DiscArchiveSource>(std::move(bytes));
}

}  // namespace qob
