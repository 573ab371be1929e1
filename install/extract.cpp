#include "install/extract.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <set>

#include "archive/archive_directory.h"
#include "archive/entry_reasons.h"
#include "archive/entry_walk.h"
#include "text/translate.h"

namespace qob {

int FileWriter::WriteAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

namespace {

// The writer's temporary names: ".qobmenu-", eight of these letters, ".part".
constexpr std::string_view kTemporaryPrefix = ".qobmenu-";
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::string_view kTemporaryLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryRandomLetters = 8;

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryRandomLetters + kTemporarySuffix.size()) return false;
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  const std::string_view letters = name.substr(kTemporaryPrefix.size(), kTemporaryRandomLetters);
  return letters.find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

// Removes, in the folder open as folder_fd, the temporary files an installation ended outright (SIGKILL, a power
// cut) left behind. A writer holds a lock on its temporary file while it writes, so one that another install is
// still writing is left alone; only regular files with exactly the writer's names are looked at.
void RemoveStaleTemporaries(int folder_fd) {
  const int listing_fd = ::dup(folder_fd);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  std::vector<std::string> stale;
  while (const struct dirent* entry = ::readdir(listing)) {
    if (IsTemporaryName(entry->d_name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : stale) {
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder_fd, name.c_str(), 0);
    }
    ::close(fd);
  }
}

constexpr SourceText kKeepsHiddenFile =
    QOB_TEXT("install", "ya existe un fichero oculto con ese nombre y no se reemplaza");

// Failures that end the whole installation: nothing further could be written either.
bool StopsEverything(int error) {
  return error == ENOSPC || error == EDQUOT || error == EROFS;
}

// Writes the entries the walk hands it under the destination folder, through descriptors opened without following
// links.
class DestinationWriter final : public EntryVisitor {
 public:
  DestinationWriter(int root_fd, std::filesystem::path destination, const InstallOptions& options,
                    InstallResult& result, std::uint64_t bytes_total)
      : root_fd_(root_fd), destination_(std::move(destination)), options_(options), result_(result) {
    progress_.bytes_total = bytes_total;
    writer_ = options.writer != nullptr ? options.writer : &plain_writer_;
    Report();
  }
  ~DestinationWriter() override { ForgetFolder(); }
  DestinationWriter(const DestinationWriter&) = delete;
  DestinationWriter& operator=(const DestinationWriter&) = delete;

  // Before anything is written: the stale temporary files in the folders this installation writes into, which
  // are those an earlier installation of the same archive there would have left.
  void RemoveStaleTemporariesOf(const std::vector<PlannedEntry>& planned) {
    std::set<std::vector<std::string>> folders = {{}};
    for (const PlannedEntry& entry : planned) {
      if (!entry.refusal.empty() || entry.kind == EntryKind::kFolder || entry.components.empty()) continue;
      folders.insert(std::vector<std::string>(entry.components.begin(), entry.components.end() - 1));
    }
    for (const std::vector<std::string>& folder : folders) {
      const int fd = OpenExistingFolder(folder);
      if (fd < 0) continue;
      RemoveStaleTemporaries(fd);
      if (fd != root_fd_) ::close(fd);
    }
  }

  bool Cancelled() {
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) result_.cancelled = true;
    return result_.cancelled;
  }

  // Creates the folders of a folder entry.
  bool OnFolder(const PlannedEntry& entry) override {
    int error = 0;
    if (OpenFolder(entry.components, entry.components.size(), error) < 0) return WriteFailed(entry, error);
    return true;
  }

  // Writes a file from its blocks under a temporary name, then gives it its name. A file whose blocks fail is
  // removed; the walk reports why.
  bool OnFile(const PlannedEntry& entry, std::time_t mtime, BlockReader& blocks) override {
    int error = 0;
    const int folder = OpenFolder(entry.components, entry.components.size() - 1, error);
    if (folder < 0) return WriteFailed(entry, error);
    if (KeepsHiddenFile(folder, entry)) return true;
    std::string temp;
    const mode_t mode = (entry.record->UnixPermissions() & 0111) != 0 ? 0777 : 0666;  // the umask takes the rest
    const int fd = CreateTemporary(folder, mode, temp, error);
    if (fd < 0) return WriteFailed(entry, error);
    const auto discard = [&] {
      ::close(fd);
      ::unlinkat(folder, temp.c_str(), 0);
    };
    for (;;) {
      if (Cancelled()) {
        discard();
        return false;
      }
      std::string_view block;
      if (!blocks.Next(block)) {
        if (blocks.Failure().empty()) break;
        discard();
        return true;
      }
      if (const int written = writer_->WriteAll(fd, block.data(), block.size()); written != 0) {
        discard();
        return WriteFailed(entry, written);
      }
      progress_.bytes_done += block.size();
      Report();
    }
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::futimens(fd, times);
    if (::close(fd) != 0) {
      error = errno;
      ::unlinkat(folder, temp.c_str(), 0);
      return WriteFailed(entry, error);
    }
    if (::renameat(folder, temp.c_str(), folder, entry.components.back().c_str()) != 0) {
      error = errno;
      ::unlinkat(folder, temp.c_str(), 0);
      return WriteFailed(entry, error);
    }
    Installed(entry);
    return true;
  }

  // Makes a symbolic link (the walk has refused those that lead out of the destination).
  bool OnLink(const PlannedEntry& entry, const std::string& target) override {
    int error = 0;
    const int folder = OpenFolder(entry.components, entry.components.size() - 1, error);
    if (folder < 0) return WriteFailed(entry, error);
    if (KeepsHiddenFile(folder, entry)) return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temp = TemporaryName();
      if (::symlinkat(target.c_str(), folder, temp.c_str()) == 0) {
        if (::renameat(folder, temp.c_str(), folder, entry.components.back().c_str()) != 0) {
          error = errno;
          ::unlinkat(folder, temp.c_str(), 0);
          return WriteFailed(entry, error);
        }
        progress_.bytes_done += entry.record->uncompressed_size;
        Installed(entry);
        return true;
      }
      if (errno != EEXIST) return WriteFailed(entry, errno);
    }
    return WriteFailed(entry, EEXIST);
  }

  void OnRefused(const PlannedEntry& entry, const std::string& reason) override {
    result_.refused.push_back({entry.name, reason});
  }
  void OnEntryFailed(const PlannedEntry& entry, const std::string& reason) override {
    result_.failed.push_back({entry.name, reason});
  }

 private:
  // A failure to write one entry, worded here where its errno is known: recorded; false when it ends the
  // installation.
  bool WriteFailed(const PlannedEntry& entry, int error) {
    if (StopsEverything(error) || (error == EACCES && entry.components.size() == 1)) {
      result_.error = Error{Translate(QOB_TEXT("install", "escribir")), destination_ / entry.name, ErrnoReason(error)};
      return false;
    }
    OnEntryFailed(entry, ErrnoReason(error));
    return true;
  }

  // A hidden file (its name begins with ".") that is there already and that this installation did not write: a
  // person's settings or start-up file (~/.bashrc, ~/.profile) is never replaced by what an archive holds. Refused
  // and named; true then.
  bool KeepsHiddenFile(int folder, const PlannedEntry& entry) {
    const std::string& name = entry.components.back();
    if (!name.starts_with('.') || written_hidden_.contains(entry.components)) return false;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    OnRefused(entry, Translate(kKeepsHiddenFile));
    return true;
  }

  void Installed(const PlannedEntry& entry) {
    if (entry.components.back().starts_with('.')) written_hidden_.insert(entry.components);
    ++result_.files_installed;
    ++progress_.files_done;
    Report();
  }

  void Report() {
    if (options_.on_progress) options_.on_progress(progress_);
  }

  std::string TemporaryName() {
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryRandomLetters; ++i) {
      name += kTemporaryLetters[random_() % kTemporaryLetters.size()];
    }
    return name + std::string(kTemporarySuffix);
  }

  // The folder of components if it exists, each part opened without following a link; -1 when it does not.
  int OpenExistingFolder(const std::vector<std::string>& components) {
    int current = root_fd_;
    for (const std::string& part : components) {
      const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (current != root_fd_) ::close(current);
      if (next < 0) return -1;
      current = next;
    }
    return current;
  }

  int CreateTemporary(int folder, mode_t mode, std::string& name, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = TemporaryName();
      const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        // Held until the file is closed or this process ends, however it ends: tells the stale-file sweep of
        // another installation into the same folder that this one is alive.
        ::flock(fd, LOCK_EX | LOCK_NB);
        return fd;
      }
      if (errno != EEXIST) break;
    }
    error = errno;
    return -1;
  }

  void ForgetFolder() {
    if (cached_fd_ >= 0 && cached_fd_ != root_fd_) ::close(cached_fd_);
    cached_fd_ = -1;
    cached_.clear();
  }

  // The folder made of the first count components, created where missing, each opened without following a link;
  // the descriptor stays owned here. -1 with error set when a part is missing and cannot be made, or is a link.
  int OpenFolder(const std::vector<std::string>& components, std::size_t count, int& error) {
    const std::vector<std::string> wanted(components.begin(), components.begin() + static_cast<std::ptrdiff_t>(count));
    if (cached_fd_ >= 0 && wanted == cached_) return cached_fd_;
    ForgetFolder();
    int current = root_fd_;
    for (const std::string& part : wanted) {
      int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT) {
        if (::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
          error = errno;
          if (current != root_fd_) ::close(current);
          return -1;
        }
        next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (next < 0) {
        error = errno;
        struct stat info {};
        if (::fstatat(current, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
          error = ELOOP;
        }
      }
      if (current != root_fd_) ::close(current);
      if (next < 0) return -1;
      current = next;
    }
    cached_ = wanted;
    cached_fd_ = current;
    return current;
  }

  int root_fd_;
  std::filesystem::path destination_;
  const InstallOptions& options_;
  InstallResult& result_;
  InstallProgress progress_;
  FileWriter plain_writer_;
  FileWriter* writer_;
  std::vector<std::string> cached_;
  int cached_fd_ = -1;
  std::set<std::vector<std::string>> written_hidden_;  // hidden files this installation wrote, which it may replace
  std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

InstallResult InstallArchive(DiscBytes& source, const std::string& archive_name,
                             const std::filesystem::path& destination, const InstallOptions& options) {
  InstallResult result;
  const ArchiveDirectory directory = ReadArchiveDirectory(source, archive_name);
  if (directory.error) {
    result.error = Error{Translate(QOB_TEXT("install", "leer el archivo")), archive_name, DirectoryReason(directory)};
    return result;
  }
  const std::vector<PlannedEntry> planned = PlanEntries(directory);

  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  if (ec) {
    result.error =
        Error{Translate(QOB_TEXT("install", "crear la carpeta de destino")), destination, ErrnoReason(ec.value())};
    return result;
  }
  const int root_fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    result.error =
        Error{Translate(QOB_TEXT("install", "abrir la carpeta de destino")), destination, ErrnoReason(errno)};
    return result;
  }
  if (::faccessat(root_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    result.error =
        Error{Translate(QOB_TEXT("install", "escribir en la carpeta de destino")), destination, ErrnoReason(errno)};
    ::close(root_fd);
    return result;
  }

  std::uint64_t total = 0;
  for (const PlannedEntry& entry : planned) {
    if (entry.refusal.empty() && entry.kind != EntryKind::kFolder) total += entry.record->uncompressed_size;
  }
  {
    DestinationWriter writer(root_fd, destination, options, result, total);
    writer.RemoveStaleTemporariesOf(planned);
    WalkOptions walk;
    walk.old_method_extractor = options.old_method_extractor;
    walk.cancel = options.cancel;
    walk.kind = directory.kind;
    WalkOutcome outcome = WalkEntries(source, archive_name, planned, writer, walk);
    if (!result.error) result.error = std::move(outcome.error);
    result.cancelled = result.cancelled || outcome.cancelled;
    result.used_external_extractor = outcome.used_external_extractor;
  }
  ::close(root_fd);
  return result;
}

bool ForTheDiscExtractor(DiscBytes& source, const std::string& archive_name) {
  return ReadArchiveDirectory(source, archive_name).IsZip();
}

InstallResult InstallArchiveFile(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 const InstallOptions& options) {
  Result<std::unique_ptr<DiscBytes>> source = OpenHostFile(archive);
  if (!source) {
    InstallResult result;
    const Error& failure = source.error();
    std::error_code ec;
    result.error = Error{Translate(QOB_TEXT("install", "abrir el archivo")), archive,
                         failure.kind == ErrorKind::kNotFound ? Translate(QOB_TEXT("install", "el archivo no existe"))
                         : failure.kind != ErrorKind::kNotAFile
                             ? Translate(QOB_TEXT("install", "no se pudo abrir: %1"), {ReasonInWords(failure)})
                         : std::filesystem::is_directory(archive, ec)
                             ? Translate(QOB_TEXT("install", "es una carpeta, no un archivo"))
                             : Translate(QOB_TEXT("install", "no es un fichero normal"))};
    return result;
  }
  return InstallArchive(**source, archive.filename().string(), destination, options);
}

}  // namespace qob
