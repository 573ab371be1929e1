#include "disc/archived/unpacked_image_cache.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "bytes/archive_feed.h"
#include "bytes/file_stamp.h"
#include "bytes/rar4_headers.h"
#include "disc/image/image_formats.h"

namespace qob {
namespace {

// A temporary nobody holds is left by a run that stopped, once it is older than the moment between its making and
// its maker's lock.
constexpr auto kAbandonedTemporary = std::chrono::minutes(1);
// What a disc keeps free when something is written into the cache.
constexpr std::uint64_t kSpareRoom = std::uint64_t{64} << 20;
constexpr std::uint64_t kCopyPiece = std::uint64_t{1} << 20;
// libarchive decompresses a whole archive in order: large reads cost fewer calls.
constexpr std::size_t kUnpackBlock = std::size_t{1} << 20;

std::uint64_t SizeOfEntry(const std::filesystem::path& entry) {
  std::error_code ec;
  if (!std::filesystem::is_directory(entry, ec)) return std::filesystem::file_size(entry, ec) * (ec ? 0 : 1);
  std::uint64_t total = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(entry, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec)) total += it->file_size(size_ec) * (size_ec ? 0 : 1);
  }
  return total;
}

// A name the archive gives as one file name of the host: its folders dropped, nothing that climbs or is empty.
std::string FlatName(const char* path) {
  if (path == nullptr) return {};
  std::string name(path);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name == "." || name == ".." || name.starts_with(".")) return {};
  return name;
}

std::optional<Error> WriteAll(int fd, const char* data, std::size_t size, const std::filesystem::path& where) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (error == ENOSPC || error == EDQUOT) {
        return Error{std::string(kCannotUnpackInto), where,
                     "the disc holding it is full (nothing was kept; free some space and open the image again)"};
      }
      return Error{std::string(kCannotUnpackInto), where, std::generic_category().message(error)};
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return std::nullopt;
}

// Where an entry is unpacked from and to, for messages.
struct Unpacking {
  const std::filesystem::path& archive;
  const std::filesystem::path& target;
  const std::string& name;
};

// Writes the data of the archive's current entry to fd, at most most bytes, and closes it; with crc, the bytes must
// have that CRC-32.
std::optional<Error> WriteEntry(ArchiveFeed& feed, struct archive_entry* entry, int fd, const Unpacking& where,
                                std::uint64_t most, const std::function<void()>& report,
                                std::optional<std::uint32_t> crc) {
  struct archive* reader = feed.Handle();
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  std::optional<Error> failure;
  std::uint64_t written = 0;
  uLong sum = crc32_z(0, Z_NULL, 0);
  for (;;) {
    const int got = archive_read_data_block(reader, &block, &size, &offset);
    if (got == ARCHIVE_EOF) break;
    // A warning here is the archive's own check failing ("7-Zip bad CRC"): bytes that are not the image's, never kept.
    if (got != ARCHIVE_OK) {
      failure =
          Error{"cannot read the archive", where.archive, feed.HandleError("damaged") + " (in " + where.name + ")",
                feed.ReadError() ? feed.ReadError()->kind : ErrorKind::kDamaged};
      break;
    }
    if (static_cast<std::uint64_t>(offset) + size > most) {
      failure = Error{std::string(kCannotUnpackInto), where.target.parent_path(),
                      where.name + " takes more than the " + std::to_string(most) + " bytes there is room for",
                      ErrorKind::kTooLarge};
      break;
    }
    // Sparse entries leave holes: the offset says where a block belongs.
    if (static_cast<std::uint64_t>(offset) != written && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
      failure = Error{std::string(kCannotUnpackInto), where.target, std::generic_category().message(errno)};
      break;
    }
    failure = WriteAll(fd, static_cast<const char*>(block), size, where.target.parent_path());
    if (failure) break;
    written = static_cast<std::uint64_t>(offset) + size;
    sum = crc32_z(sum, static_cast<const Bytef*>(block), size);
    report();
  }
  if (!failure && crc && sum != *crc) {
    failure = Error{"cannot read the archive", where.archive, where.name + " is damaged (its CRC-32 does not match)",
                    ErrorKind::kDamaged};
  }
  if (!failure && ::ftruncate(fd, static_cast<off_t>(std::max<std::uint64_t>(
                                      written, static_cast<std::uint64_t>(archive_entry_size(entry))))) != 0) {
    failure = Error{std::string(kCannotUnpackInto), where.target.parent_path(), std::generic_category().message(errno)};
  }
  if (::close(fd) != 0 && !failure) {
    failure = Error{std::string(kCannotUnpackInto), where.target.parent_path(), std::generic_category().message(errno)};
  }
  return failure;
}

}  // namespace

std::string ArchiveKey::Name(std::uint64_t what) const {
  std::uint64_t name = kFnv1aStart;
  for (std::uint64_t value : {size, static_cast<std::uint64_t>(time), hash, what}) {
    name = Fnv1a(std::string_view(reinterpret_cast<const char*>(&value), sizeof value), name);
  }
  return HexOf(name);
}

Result<ArchiveKey> KeyOfArchive(const std::filesystem::path& archive) {
  Result<FileStamp> stamp = StampOfFile(archive);
  if (!stamp) return stamp.error();
  return ArchiveKey{stamp->size, stamp->time, stamp->hash};
}

Result<std::filesystem::path> ImagesFolder(const DiscOptions& options) {
  if (options.cache_folder.empty()) return std::filesystem::path();
  const std::filesystem::path folder = options.cache_folder / "images";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{"cannot make the cache folder", folder, ec.message()};
  return folder;
}

void TouchCacheEntry(const std::filesystem::path& entry) {
  ::utimensat(AT_FDCWD, entry.c_str(), nullptr, 0);
}

namespace {

// Whether another run holds path: the exclusive lock taken on it (kept while it is removed, so that a run taking a
// hold meanwhile finds the name gone), or none when another run holds it. A name that cannot be opened is nobody's.
std::optional<EntryHold> TakeForRemoval(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return EntryHold();
  EntryHold lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return lock;
}

class HeldBytes final : public DiscBytes {
 public:
  HeldBytes(std::shared_ptr<DiscBytes> bytes, EntryHold hold) : bytes_(std::move(bytes)), hold_(std::move(hold)) {}
  std::uint64_t Size() const override { return bytes_->Size(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, std::span<char> buffer) override {
    return bytes_->ReadAt(offset, buffer);
  }
  const std::filesystem::path& Path() const override { return bytes_->Path(); }

 private:
  std::shared_ptr<DiscBytes> bytes_;
  EntryHold hold_;
};

}  // namespace

EntryHold& EntryHold::operator=(EntryHold&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

EntryHold::~EntryHold() {
  if (fd_ >= 0) ::close(fd_);
}

EntryHold HoldCacheEntry(const std::filesystem::path& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  EntryHold hold(fd);
  // A run removing the entry holds it until it is gone: once the lock is had, the name must still lead to it.
  struct stat held {};
  struct stat there {};
  if (::flock(fd, LOCK_SH) != 0 || ::fstat(fd, &held) != 0 || ::stat(name.c_str(), &there) != 0 ||
      held.st_ino != there.st_ino || held.st_dev != there.st_dev) {
    return {};
  }
  return hold;
}

std::shared_ptr<DiscBytes> HoldingEntry(std::shared_ptr<DiscBytes> bytes, EntryHold hold) {
  if (!hold.held()) return bytes;
  return std::make_shared<HeldBytes>(std::move(bytes), std::move(hold));
}

std::uint64_t TrimImagesFolder(const std::filesystem::path& folder, std::uint64_t limit,
                               const std::filesystem::path& keep) {
  // The names of one entry share the key before their first dot.
  const auto key_of = [](const std::filesystem::path& name) {
    const std::string text = name.filename().string();
    return text.substr(0, text.find('.'));
  };
  struct Entry {
    std::vector<std::filesystem::path> paths;
    std::filesystem::file_time_type time = std::filesystem::file_time_type::min();
    std::uint64_t size = 0;
  };
  std::map<std::string, Entry> entries;
  std::uint64_t total = 0;
  const auto now = std::filesystem::file_time_type::clock::now();
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code time_ec;
    const auto time = it->last_write_time(time_ec);
    if (time_ec) continue;
    if (it->path().filename().string().starts_with(".")) {
      // Being made by another run, which holds it, it counts; nobody's and older than a moment, its maker stopped.
      std::optional<EntryHold> unheld = TakeForRemoval(it->path());
      if (!unheld) {
        total += SizeOfEntry(it->path());
      } else if (now - time > kAbandonedTemporary) {
        std::filesystem::remove_all(it->path(), time_ec);
      }
      continue;
    }
    const std::uint64_t size = SizeOfEntry(it->path());
    total += size;
    Entry& entry = entries[key_of(it->path())];
    entry.paths.push_back(it->path());
    entry.time = std::max(entry.time, time);
    entry.size += size;
  }
  if (!keep.empty()) entries.erase(key_of(keep));
  std::vector<Entry*> oldest_first;
  for (auto& [key, entry] : entries) oldest_first.push_back(&entry);
  std::sort(oldest_first.begin(), oldest_first.end(), [](const Entry* a, const Entry* b) { return a->time < b->time; });
  for (const Entry* entry : oldest_first) {
    if (total <= limit) break;
    // An entry another run holds (making it, or reading it) stays whole.
    std::vector<EntryHold> locks;
    for (const std::filesystem::path& path : entry->paths) {
      std::optional<EntryHold> lock = TakeForRemoval(path);
      if (!lock) break;
      locks.push_back(std::move(*lock));
    }
    if (locks.size() != entry->paths.size()) continue;
    for (const std::filesystem::path& path : entry->paths) {
      std::error_code remove_ec;
      std::filesystem::remove_all(path, remove_ec);
    }
    total -= entry->size;
  }
  return total;
}

std::filesystem::path KeepCopy(DiscBytes& source, std::uint64_t offset, std::uint64_t size,
                               const std::filesystem::path& folder, const std::string& name, const DiscOptions& options,
                               bool report, EntryHold* hold) {
  if (folder.empty() || size > options.image_cache_bytes) return {};
  // Room first: older entries go to make it (entries in use stay, and may leave too little), and a disc without it
  // is not filled to the last byte.
  if (TrimImagesFolder(folder, options.image_cache_bytes - size, folder / name) + size > options.image_cache_bytes) {
    return {};
  }
  struct statvfs room {};
  if (::statvfs(folder.c_str(), &room) == 0 &&
      static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < size + kSpareRoom) {
    return {};
  }
  std::string pattern = (folder / ".keeping-XXXXXX").string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {};
  ::flock(fd, LOCK_SH);
  // The lock belongs to the open file, which a second descriptor shares: it outlives the first one's closing.
  EntryHold making_hold(::dup(fd));
  const std::filesystem::path making = pattern;
  const std::uint64_t total = std::max<std::uint64_t>(size, 1);
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> failed{false};
  const auto tell = [&](std::uint64_t so_far) {
    if (report && options.progress)
      options.progress(OpenProgress{OpenProgress::Step::kUnpacking, std::min(so_far, total), total});
  };
  // Each thread copies its part in pieces of a mebibyte, written where they belong; only the calling thread reports,
  // since whoever listens (a window) belongs to it.
  const auto copy = [&](std::uint64_t from, std::uint64_t to, bool reporting) {
    std::vector<char> buffer(kCopyPiece);
    for (std::uint64_t at = from; at < to && !failed; at += buffer.size()) {
      const std::span<char> piece(buffer.data(),
                                  static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at)));
      if (ReadExactly(source, offset + at, piece)) {
        failed = true;
        return;
      }
      const char* data = piece.data();
      std::size_t left = piece.size();
      std::uint64_t where = at;
      while (left > 0) {
        const ssize_t wrote = ::pwrite(fd, data, left, static_cast<off_t>(where));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
          failed = true;
          return;
        }
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
        where += static_cast<std::uint64_t>(wrote);
      }
      done += piece.size();
      if (reporting) tell(done);
    }
  };
  const std::uint64_t half = size / 2 / kCopyPiece * kCopyPiece;
  std::thread helper;
  if (half > 0) {
    try {
      helper = std::thread(copy, half, size, false);
    } catch (const std::system_error&) {
      copy(half, size, true);
    }
  }
  copy(0, half > 0 ? half : size, true);
  if (helper.joinable()) helper.join();
  if (::close(fd) != 0) failed = true;
  std::error_code ec;
  if (!failed) std::filesystem::rename(making, folder / name, ec);
  if (failed || ec) {
    std::filesystem::remove(making, ec);
    return {};
  }
  tell(total);
  TrimImagesFolder(folder, options.image_cache_bytes, folder / name);
  if (hold != nullptr) *hold = std::move(making_hold);
  return folder / name;
}

namespace {

// How many more bytes a file of need bytes may take in folder: room made in the images folder (bounded) within its
// bound, and room on the disc holding folder with kSpareRoom to spare; an error when need does not fit.
Result<std::uint64_t> RoomFor(const std::filesystem::path& folder, bool bounded, const DiscOptions& options,
                              std::uint64_t need, const std::string& name) {
  std::uint64_t room = std::numeric_limits<std::uint64_t>::max();
  if (bounded) {
    const std::uint64_t bound = options.image_cache_bytes;
    // Nothing is removed for what can never fit. What is unpacked so far lies in a temporary held by this run,
    // which the trimming counts.
    const std::uint64_t held = need > bound ? bound : TrimImagesFolder(folder, bound - need, {});
    room = bound - std::min(bound, held);
    if (need > room) {
      return Error{std::string(kCannotUnpackInto), folder,
                   name + " takes " + std::to_string(need) + " bytes, more than the cache's bound of " +
                       std::to_string(bound) + " bytes leaves room for (QOBMENU_IMAGE_CACHE_MB sets it)",
                   ErrorKind::kTooLarge};
    }
  }
  struct statvfs disc {};
  if (::statvfs(folder.c_str(), &disc) == 0) {
    const std::uint64_t free = static_cast<std::uint64_t>(disc.f_bavail) * disc.f_frsize;
    const std::uint64_t usable = free - std::min(free, kSpareRoom);
    if (need > usable) {
      return Error{std::string(kCannotUnpackInto), folder,
                   "the disc holding it has no room for " + name + " (" + std::to_string(need) +
                       " bytes and 64 MB to spare; " + std::to_string(free) + " bytes free)",
                   ErrorKind::kTooLarge};
    }
    room = std::min(room, usable);
  }
  return room;
}

}  // namespace

std::optional<Error> UnpackImageFiles(const std::filesystem::path& archive, const std::filesystem::path& target,
                                      const DiscOptions& options, bool bounded, EntryHold& hold) {
  const std::filesystem::path folder = target.parent_path();
  std::string pattern = (folder / ".unpacking-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error{std::string(kCannotUnpackInto), folder, std::generic_category().message(errno)};
  }
  const std::filesystem::path making = pattern;
  EntryHold making_hold = HoldCacheEntry(making);
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  } cleanup{making};

  Result<std::unique_ptr<DiscBytes>> bytes = OpenHostFile(archive);
  if (!bytes) return bytes.error();
  ArchiveFeed feed(**bytes, kUnpackBlock);
  struct archive* reader = feed.Handle();
  if (reader == nullptr) return Error{"cannot read the archive", archive, "out of memory"};
  archive_read_support_filter_all(reader);
  archive_read_support_format_all(reader);
  if (feed.Open() != ARCHIVE_OK) return Error{"cannot read the archive", archive, feed.HandleError("")};
  const std::uint64_t archive_size = (*bytes)->Size();
  const auto report = [&] {
    if (!options.progress) return;
    const auto read = static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_filter_bytes(reader, -1)));
    const std::uint64_t total = std::max<std::uint64_t>(archive_size, 1);
    options.progress(OpenProgress{OpenProgress::Step::kUnpacking, std::min(read, total), total});
  };
  int files = 0;
  struct archive_entry* entry = nullptr;
  // libarchive leaves a RAR 4 entry stored without compression unchecked: its CRC-32 is read from the headers here.
  Rar4FileHeaders rar4(**bytes);
  for (std::size_t position = 0;; ++position) {
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      return Error{"cannot read the archive", archive, feed.HandleError("")};
    }
    std::optional<std::uint32_t> crc;
    if (archive_format(reader) == ARCHIVE_FORMAT_RAR) {
      const std::optional<Rar4File> header = rar4.At(position);
      if (header && header->unpacked_size == static_cast<std::uint64_t>(archive_entry_size(entry))) crc = header->crc32;
    }
    const std::string name = FlatName(archive_entry_pathname(entry));
    if (archive_entry_filetype(entry) != AE_IFREG || name.empty() || !HasImageExtension(name)) continue;
    const std::filesystem::path file = making / name;
    if (std::filesystem::exists(file)) continue;  // the same name twice in the archive: the first is kept
    // Checked against what the archive declares before anything is written; what is written is checked as it goes.
    const std::uint64_t declared = archive_entry_size_is_set(entry)
                                       ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)))
                                       : 0;
    Result<std::uint64_t> room = RoomFor(folder, bounded, options, declared, name);
    if (!room) return room.error();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    ++files;
    if (auto failure = WriteEntry(feed, entry, fd, Unpacking{archive, target, name}, *room, report, crc)) {
      return failure;
    }
  }
  if (files == 0) {
    return Error{"cannot open", archive, "it holds no disc image (" + ImageExtensionsText() + ")"};
  }
  std::error_code ec;
  std::filesystem::rename(making, target, ec);
  if (ec && !std::filesystem::is_directory(target)) {
    return Error{std::string(kCannotUnpackInto), target, ec.message()};
  }
  // Renamed, or another run finished the same image first: either way the temporary name is gone or removed, and
  // the entry held is the one under target.
  if (!ec) {
    cleanup.path.clear();
    hold = std::move(making_hold);
    TouchCacheEntry(target);
  } else {
    hold = HoldCacheEntry(target);
  }
  if (options.progress) {
    const std::uint64_t total = std::max<std::uint64_t>(archive_size, 1);
    options.progress(OpenProgress{OpenProgress::Step::kUnpacking, total, total});
  }
  return std::nullopt;
}

Result<std::filesystem::path> ChooseUnpackedImage(const std::filesystem::path& folder,
                                                  const std::filesystem::path& archive) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const ImageFormat& format : ImageFormats()) {
    if (format.role != ImageRole::kDescriptor) continue;
    for (const std::filesystem::path& file : files) {
      if (FormatNamed(file.filename().string()) == &format) return file;
    }
  }
  std::filesystem::path largest;
  std::uint64_t largest_size = 0;
  for (const std::filesystem::path& file : files) {
    const std::uint64_t size = std::filesystem::file_size(file, ec);
    if (!ec && (largest.empty() || size > largest_size)) {
      largest = file;
      largest_size = size;
    }
  }
  if (largest.empty()) return Error{"cannot open", archive, "it holds no disc image"};
  return largest;
}

}  // namespace qob
