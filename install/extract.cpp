#include "install/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "host/host_paths.h"
#include "install/entry_path.h"
#include "install/old_methods.h"
#include "install/zip_directory.h"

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

std::string ErrnoReason(int error) {
  switch (error) {
    case ENOENT:
      return "no existe";
    case EACCES:
    case EPERM:
      return "permiso denegado";
    case EROFS:
      return "el disco es de solo lectura";
    case ENOSPC:
    case EDQUOT:
      return "no queda espacio en el disco";
    case ENOTDIR:
      return "una parte de la ruta no es una carpeta";
    case EISDIR:
      return "existe una carpeta con ese nombre";
    case ELOOP:
      return "la ruta pasa por un enlace simbólico";
    case ENAMETOOLONG:
      return "nombre demasiado largo";
    case EIO:
      return "error de entrada/salida del disco";
    default:
      return std::strerror(error);
  }
}

std::string DirectoryReason(const ZipDirectory& directory) {
  switch (directory.failure) {
    case ZipDirectoryFailure::NotZip:
      return "no es un archivo ZIP";
    case ZipDirectoryFailure::Truncated:
      return "el archivo está incompleto (cortado antes de su índice)";
    case ZipDirectoryFailure::Damaged:
      return "el archivo está dañado";
    case ZipDirectoryFailure::ReadError:
      return "no se pudo leer: " + ErrnoReason(directory.read_errno);
    case ZipDirectoryFailure::None:
      break;
  }
  return {};
}

namespace {

enum class EntryKind { File, Folder, Link };

struct PlannedEntry {
  const ZipEntryRecord* record = nullptr;
  std::string name;  // decoded
  std::vector<std::string> components;
  EntryKind kind = EntryKind::File;
  std::string refusal;
};

// Failures that end the whole installation: nothing further could be written either.
bool StopsEverything(int error) {
  return error == ENOSPC || error == EDQUOT || error == EROFS;
}

// Next block of an entry's bytes: 1 with data and size set, 0 at the end, -1 with reason set on failure.
class BlockReader {
 public:
  virtual ~BlockReader() = default;
  virtual int Next(const void*& data, std::size_t& size, std::string& reason) = 0;
  // After a failure: whether the archive can still be read past it.
  virtual bool Fatal() const { return false; }
};

// Writes entries under the destination folder through descriptors opened without following links.
class DestinationWriter {
 public:
  DestinationWriter(int root_fd, std::filesystem::path destination, const InstallOptions& options,
                    InstallResult& result, std::uint64_t bytes_total)
      : root_fd_(root_fd), destination_(std::move(destination)), options_(options), result_(result) {
    progress_.bytes_total = bytes_total;
    writer_ = options.writer != nullptr ? options.writer : &plain_writer_;
    Report();
  }
  ~DestinationWriter() { ForgetFolder(); }
  DestinationWriter(const DestinationWriter&) = delete;
  DestinationWriter& operator=(const DestinationWriter&) = delete;

  bool Cancelled() {
    if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) result_.cancelled = true;
    return result_.cancelled;
  }

  // Creates the folders of a folder entry; false when the installation must stop.
  bool MakeFolder(const PlannedEntry& entry) {
    int error = 0;
    if (OpenFolder(entry.components, entry.components.size(), error) < 0) return EntryFailed(entry, error);
    return true;
  }

  // Writes a file from its blocks under a temporary name, then gives it its name; false when the installation
  // must stop (cancelled, disk full, archive unreadable).
  bool WriteFile(const PlannedEntry& entry, unsigned permissions, std::time_t mtime, BlockReader& blocks) {
    int error = 0;
    const int folder = OpenFolder(entry.components, entry.components.size() - 1, error);
    if (folder < 0) return EntryFailed(entry, error);
    std::string temp;
    const mode_t mode = (permissions & 0111) != 0 ? 0777 : 0666;  // the umask takes away the rest
    const int fd = CreateTemporary(folder, mode, temp, error);
    if (fd < 0) return EntryFailed(entry, error);
    const auto discard = [&] {
      ::close(fd);
      ::unlinkat(folder, temp.c_str(), 0);
    };
    for (;;) {
      if (Cancelled()) {
        discard();
        return false;
      }
      const void* data = nullptr;
      std::size_t size = 0;
      std::string reason;
      const int got = blocks.Next(data, size, reason);
      if (got < 0) {
        discard();
        if (blocks.Fatal()) {
          result_.error = Error{"leer el archivo", entry.name, reason};
          return false;
        }
        result_.failed.push_back({entry.name, reason});
        return true;
      }
      if (got == 0) break;
      if (const int written = writer_->WriteAll(fd, data, size); written != 0) {
        discard();
        return EntryFailed(entry, written);
      }
      progress_.bytes_done += size;
      Report();
    }
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::futimens(fd, times);
    if (::close(fd) != 0) {
      error = errno;
      ::unlinkat(folder, temp.c_str(), 0);
      return EntryFailed(entry, error);
    }
    if (::renameat(folder, temp.c_str(), folder, entry.components.back().c_str()) != 0) {
      error = errno;
      ::unlinkat(folder, temp.c_str(), 0);
      return EntryFailed(entry, error);
    }
    Installed();
    return true;
  }

  // Makes a symbolic link, refused when it would lead out of the destination.
  bool WriteLink(const PlannedEntry& entry, const std::string& target) {
    if (!LinkStaysInside(entry.components, target) || target.find('\0') != std::string::npos) {
      result_.refused.push_back({entry.name, "enlace que apunta fuera de la carpeta de destino"});
      return true;
    }
    int error = 0;
    const int folder = OpenFolder(entry.components, entry.components.size() - 1, error);
    if (folder < 0) return EntryFailed(entry, error);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string temp = TemporaryName();
      if (::symlinkat(target.c_str(), folder, temp.c_str()) == 0) {
        if (::renameat(folder, temp.c_str(), folder, entry.components.back().c_str()) != 0) {
          error = errno;
          ::unlinkat(folder, temp.c_str(), 0);
          return EntryFailed(entry, error);
        }
        progress_.bytes_done += entry.record->uncompressed_size;
        Installed();
        return true;
      }
      if (errno != EEXIST) return EntryFailed(entry, errno);
    }
    return EntryFailed(entry, EEXIST);
  }

  // A failure to write one entry: recorded; false when it ends the installation.
  bool EntryFailed(const PlannedEntry& entry, int error) {
    if (StopsEverything(error) || (error == EACCES && entry.components.size() == 1)) {
      result_.error = Error{"escribir", destination_ / entry.name, ErrnoReason(error)};
      return false;
    }
    result_.failed.push_back({entry.name, ErrnoReason(error)});
    return true;
  }

 private:
  void Installed() {
    ++result_.files_installed;
    ++progress_.files_done;
    Report();
  }

  void Report() {
    if (options_.on_progress) options_.on_progress(progress_);
  }

  std::string TemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".qobmenu-";
    for (int i = 0; i < 8; ++i) name += kLetters[random_() % (sizeof kLetters - 1)];
    return name + ".part";
  }

  int CreateTemporary(int folder, mode_t mode, std::string& name, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      name = TemporaryName();
      const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) return fd;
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
  std::minstd_rand random_{std::random_device{}()};
};

// The libarchive side: callbacks over the byte source, so the seekable ZIP reader can go straight to the directory.
struct SourceCursor {
  ByteSource* source = nullptr;
  std::uint64_t position = 0;
  std::array<char, 128 * 1024> buffer{};
};

la_ssize_t ReadCallback(struct archive* archive, void* data, const void** block) {
  auto* cursor = static_cast<SourceCursor*>(data);
  const std::int64_t got = cursor->source->ReadAt(cursor->position, cursor->buffer.data(), cursor->buffer.size());
  if (got < 0) {
    archive_set_error(archive, errno, "%s", std::strerror(errno));
    return -1;
  }
  cursor->position += static_cast<std::uint64_t>(got);
  *block = cursor->buffer.data();
  return got;
}

la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* cursor = static_cast<SourceCursor*>(data);
  const auto size = static_cast<la_int64_t>(cursor->source->Size());
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(cursor->position);
  if (whence == SEEK_END) base = size;
  const la_int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  cursor->position = static_cast<std::uint64_t>(target);
  return target;
}

la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request) {
  auto* cursor = static_cast<SourceCursor*>(data);
  const std::uint64_t size = cursor->source->Size();
  const std::uint64_t skip =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(request), size - std::min(size, cursor->position));
  cursor->position += skip;
  return static_cast<la_int64_t>(skip);
}

// libarchive's seekable ZIP reader over the cursor's source, which goes straight to the central directory; null
// when the archive cannot be opened.
struct archive* OpenSeekableZip(SourceCursor& cursor) {
  struct archive* archive = archive_read_new();
  if (archive == nullptr) return nullptr;
  archive_read_support_format_zip_seekable(archive);
  archive_read_set_callback_data(archive, &cursor);
  archive_read_set_read_callback(archive, ReadCallback);
  archive_read_set_seek_callback(archive, SeekCallback);
  archive_read_set_skip_callback(archive, SkipCallback);
  if (archive_read_open1(archive) == ARCHIVE_OK) return archive;
  archive_read_free(archive);
  return nullptr;
}

std::string ArchiveReason(struct archive* archive) {
  const char* text = archive_error_string(archive);
  const std::string message = text != nullptr ? text : "";
  if (message.find("CRC") != std::string::npos) return "datos dañados (CRC incorrecto)";
  if (message.find("assphrase") != std::string::npos || message.find("ncrypt") != std::string::npos) {
    return "está cifrado";
  }
  return "datos ilegibles (" + message + ")";
}

class ArchiveBlocks final : public BlockReader {
 public:
  explicit ArchiveBlocks(struct archive* archive) : archive_(archive) {}
  int Next(const void*& data, std::size_t& size, std::string& reason) override {
    la_int64_t offset = 0;
    const int status = archive_read_data_block(archive_, &data, &size, &offset);
    if (status == ARCHIVE_EOF) return 0;
    if (status != ARCHIVE_OK) {
      fatal_ = status == ARCHIVE_FATAL;
      reason = ArchiveReason(archive_);
      return -1;
    }
    if (static_cast<std::uint64_t>(offset) != expected_offset_) {
      reason = "datos ilegibles (bloques fuera de orden)";
      return -1;
    }
    expected_offset_ += size;
    return 1;
  }
  bool Fatal() const override { return fatal_; }

 private:
  struct archive* archive_;
  std::uint64_t expected_offset_ = 0;
  bool fatal_ = false;
};

// A staged file written by the old-method extractor; its CRC is checked against the directory's at the end.
class StagedBlocks final : public BlockReader {
 public:
  StagedBlocks(const std::filesystem::path& file, std::uint32_t crc) : expected_crc_(crc) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  ~StagedBlocks() override {
    if (fd_ >= 0) ::close(fd_);
  }
  StagedBlocks(const StagedBlocks&) = delete;
  StagedBlocks& operator=(const StagedBlocks&) = delete;

  int Next(const void*& data, std::size_t& size, std::string& reason) override {
    if (fd_ < 0) {
      reason = "el extractor unzip no pudo extraerlo";
      return -1;
    }
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0) {
      reason = ErrnoReason(errno);
      return -1;
    }
    if (got == 0) {
      if (crc_ != expected_crc_) {
        reason = "datos dañados (CRC incorrecto)";
        return -1;
      }
      return 0;
    }
    crc_ = UpdateCrc32(crc_, buffer_.data(), static_cast<std::size_t>(got));
    data = buffer_.data();
    size = static_cast<std::size_t>(got);
    return 1;
  }

 private:
  int fd_ = -1;
  std::uint32_t expected_crc_;
  std::uint32_t crc_ = 0;
  std::array<char, 128 * 1024> buffer_{};
};

// The bytes of a link entry (its target), at most a path's length.
std::optional<std::string> ReadAllSmall(BlockReader& blocks, std::string& reason) {
  std::string text;
  const void* data = nullptr;
  std::size_t size = 0;
  int got = 0;
  while ((got = blocks.Next(data, size, reason)) > 0) {
    text.append(static_cast<const char*>(data), size);
    if (text.size() > 4096) {
      reason = "enlace demasiado largo";
      return std::nullopt;
    }
  }
  if (got < 0) return std::nullopt;
  return text;
}

EntryKind KindOf(const ZipEntryRecord& record, const std::string& name, std::string& refusal) {
  const std::uint32_t unix_type = record.UnixType();
  if (!name.empty() && name.back() == '/') return EntryKind::Folder;
  if (unix_type == S_IFDIR) return EntryKind::Folder;
  if (unix_type == S_IFLNK) return EntryKind::Link;
  if (unix_type != 0 && unix_type != S_IFREG) refusal = "tipo de entrada no admitido";
  if ((record.made_by >> 8) == 0 && (record.external_attributes & 0x10) != 0) return EntryKind::Folder;
  return EntryKind::File;
}

std::vector<PlannedEntry> Plan(const ZipDirectory& directory) {
  std::vector<PlannedEntry> planned;
  planned.reserve(directory.entries.size());
  for (const ZipEntryRecord& record : directory.entries) {
    PlannedEntry entry;
    entry.record = &record;
    entry.name = DecodeEntryName(record.raw_name, record.Utf8Name());
    entry.kind = KindOf(record, entry.name, entry.refusal);
    EntryPath path = CheckEntryPath(entry.name);
    while (!entry.name.empty() && entry.name.back() == '/') entry.name.pop_back();
    if (!path.refusal.empty()) {
      entry.refusal = path.refusal;
    } else if (entry.refusal.empty() && record.Encrypted()) {
      entry.refusal = "está cifrado";
    } else if (entry.refusal.empty() && entry.kind != EntryKind::Folder && !LibarchiveReadsMethod(record.method) &&
               !NeedsOldMethodExtractor(record)) {
      entry.refusal = "método de compresión " + std::to_string(record.method) + " no admitido";
    }
    if (entry.refusal.empty()) entry.components = std::move(path.components);
    planned.push_back(std::move(entry));
  }
  return planned;
}

// libarchive's name for an entry against the directory's, "/" for "\" and without a trailing "/".
bool SameEntry(const ZipEntryRecord& record, const char* pathname) {
  std::string expected = record.raw_name;
  const bool plain_ascii =
      std::all_of(expected.begin(), expected.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // libarchive turns flagged UTF-8 names into the locale's code page: nothing to compare but plain ASCII.
  if (record.Utf8Name() && !plain_ascii) return true;
  if (pathname == nullptr) return false;
  std::string got = pathname;
  for (std::string* text : {&expected, &got}) {
    std::replace(text->begin(), text->end(), '\\', '/');
    while (!text->empty() && text->back() == '/') text->pop_back();
  }
  return expected == got;
}

// The planned entries in the order libarchive's seekable reader visits them: the order of their data, one entry per
// data offset. An entry sharing its data with an earlier one is refused, and named in refused.
std::vector<std::size_t> VisitOrder(std::vector<PlannedEntry>& planned, std::vector<EntryIssue>& refused) {
  std::vector<std::size_t> order(planned.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&planned](std::size_t a, std::size_t b) {
    return planned[a].record->local_header_offset < planned[b].record->local_header_offset;
  });
  std::vector<std::size_t> visited;
  for (std::size_t i = 0; i < order.size(); ++i) {
    PlannedEntry& entry = planned[order[i]];
    if (i > 0 && entry.record->local_header_offset == planned[order[i - 1]].record->local_header_offset) {
      if (entry.refusal.empty()) {
        entry.refusal = "comparte sus datos con otra entrada";
        refused.push_back({entry.name, entry.refusal});
      }
      continue;
    }
    visited.push_back(order[i]);
  }
  return visited;
}

void InstallWithLibarchive(ByteSource& source, const std::string& archive_name, std::vector<PlannedEntry>& planned,
                           DestinationWriter& writer, InstallResult& result) {
  const std::vector<std::size_t> visited = VisitOrder(planned, result.refused);

  SourceCursor cursor;
  cursor.source = &source;
  struct archive* archive = OpenSeekableZip(cursor);
  if (archive == nullptr) {
    result.error = Error{"leer el archivo", archive_name, "el archivo está dañado"};
    return;
  }
  std::size_t next = 0;
  while (next < visited.size() && !writer.Cancelled()) {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(archive, &header);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FATAL) {
      result.error = Error{"leer el archivo", archive_name, "el archivo está dañado"};
      break;
    }
    PlannedEntry& entry = planned[visited[next++]];
    if (!entry.refusal.empty()) continue;
    if (status == ARCHIVE_FAILED || !SameEntry(*entry.record, archive_entry_pathname(header))) {
      result.failed.push_back({entry.name, "el archivo está dañado (la entrada no coincide con su índice)"});
      continue;
    }
    ArchiveBlocks blocks(archive);
    bool go_on = true;
    if (entry.kind == EntryKind::Folder) {
      go_on = writer.MakeFolder(entry);
    } else if (entry.kind == EntryKind::Link) {
      std::string reason;
      std::optional<std::string> target;
      if (archive_entry_filetype(header) == AE_IFLNK && archive_entry_symlink(header) != nullptr) {
        target = archive_entry_symlink(header);
      } else {
        target = ReadAllSmall(blocks, reason);
      }
      go_on = target ? writer.WriteLink(entry, *target) : (result.failed.push_back({entry.name, reason}), true);
    } else {
      const auto mtime = archive_entry_mtime_is_set(header) ? archive_entry_mtime(header) : std::time(nullptr);
      go_on = writer.WriteFile(entry, entry.record->UnixPermissions(), mtime, blocks);
    }
    if (!go_on) break;
  }
  if (!result.error && !result.cancelled) {
    for (; next < visited.size(); ++next) {
      const PlannedEntry& entry = planned[visited[next]];
      if (entry.refusal.empty()) result.failed.push_back({entry.name, "no se encontró en el archivo"});
    }
  }
  archive_read_free(archive);
}

// The unzip to run for old methods: the one given, else "unzip" on PATH; empty when there is none.
std::filesystem::path OldMethodExtractor(const std::filesystem::path& given) {
  if (!given.empty()) return given;
  const char* path_variable = std::getenv("PATH");
  return FindProgramOnPath("unzip", path_variable != nullptr ? path_variable : "").value_or("");
}

// A private folder under the system's temporary folder, removed with what it holds.
class StagingFolder {
 public:
  StagingFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qobmenu-install-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Local time of a DOS date and time, as zip programs store them.
std::time_t DosTime(std::uint16_t date, std::uint16_t time) {
  std::tm parts{};
  parts.tm_year = ((date >> 9) & 0x7F) + 80;
  parts.tm_mon = ((date >> 5) & 0x0F) - 1;
  parts.tm_mday = date & 0x1F;
  parts.tm_hour = (time >> 11) & 0x1F;
  parts.tm_min = (time >> 5) & 0x3F;
  parts.tm_sec = (time & 0x1F) * 2;
  parts.tm_isdst = -1;
  return std::mktime(&parts);
}

void InstallWithUnzip(ByteSource& source, const std::string& archive_name, std::vector<PlannedEntry>& planned,
                      DestinationWriter& writer, InstallResult& result, const InstallOptions& options) {
  const std::filesystem::path unzip = OldMethodExtractor(options.old_method_extractor);
  if (unzip.empty()) {
    result.error = Error{"leer el archivo", archive_name,
                         "usa compresión antigua (shrink o implode) y no se encontró el programa unzip"};
    return;
  }
  StagingFolder staging;
  if (staging.path().empty()) {
    result.error = Error{"crear una carpeta temporal", std::filesystem::temp_directory_path(), ErrnoReason(errno)};
    return;
  }
  std::vector<PlannedEntry*> wanted;
  std::vector<const ZipEntryRecord*> records;
  for (PlannedEntry& entry : planned) {
    if (entry.refusal.empty() && entry.kind != EntryKind::Folder) {
      wanted.push_back(&entry);
      records.push_back(entry.record);
    }
  }
  result.used_external_extractor = true;
  if (auto failure = UnpackWithUnzip(source, records, unzip, staging.path(), options.cancel)) {
    if (writer.Cancelled()) return;
    result.error = Error{"extraer con unzip", archive_name, *failure};
    return;
  }
  std::size_t next = 0;
  for (PlannedEntry& entry : planned) {
    if (writer.Cancelled()) return;
    if (!entry.refusal.empty()) continue;
    bool go_on = true;
    if (entry.kind == EntryKind::Folder) {
      go_on = writer.MakeFolder(entry);
    } else {
      StagedBlocks blocks(staging.path() / "out" / std::to_string(next++), entry.record->crc32);
      if (entry.kind == EntryKind::Link) {
        std::string reason;
        std::optional<std::string> target = ReadAllSmall(blocks, reason);
        go_on = target ? writer.WriteLink(entry, *target) : (result.failed.push_back({entry.name, reason}), true);
      } else {
        go_on = writer.WriteFile(entry, entry.record->UnixPermissions(),
                                 DosTime(entry.record->dos_date, entry.record->dos_time), blocks);
      }
    }
    if (!go_on) return;
  }
}

}  // namespace

bool LibarchiveReadsMethod(std::uint16_t method) {
  switch (method) {
    case 0:   // stored
    case 8:   // deflate
    case 9:   // deflate64
    case 12:  // bzip2
    case 14:  // lzma
    case 93:  // zstd
    case 95:  // xz
    case 98:  // ppmd
      return true;
    default:
      return false;
  }
}

ArchiveTestResult TestArchive(ByteSource& source, const ZipDirectory& directory, const ArchiveTestOptions& options) {
  ArchiveTestResult result;
  std::vector<PlannedEntry> planned = Plan(directory);
  for (const PlannedEntry& entry : planned) {
    if (!entry.refusal.empty()) result.refused.push_back({entry.name, entry.refusal});
  }
  // The source is read from its start to its end once.
  const std::vector<std::size_t> visited = VisitOrder(planned, result.refused);
  if (visited.empty()) return result;

  // Old-method entries are copied aside as the reader passes them and tested by unzip at the end.
  std::unique_ptr<StagingFolder> staging;
  std::unique_ptr<OldMethodCopy> copy;
  std::vector<std::size_t> copied;  // planned index of each copied entry, by its number in the copy
  std::filesystem::path unzip;
  for (std::size_t index : visited) {
    if (planned[index].refusal.empty() && planned[index].kind != EntryKind::Folder &&
        NeedsOldMethodExtractor(*planned[index].record)) {
      unzip = OldMethodExtractor(options.old_method_extractor);
      if (!unzip.empty()) {
        staging = std::make_unique<StagingFolder>();
        if (!staging->path().empty()) copy = std::make_unique<OldMethodCopy>(staging->path() / "copy.zip");
      }
      break;
    }
  }

  SourceCursor cursor;
  cursor.source = &source;
  struct archive* archive = OpenSeekableZip(cursor);
  if (archive == nullptr) {
    result.error = "el archivo está dañado";
    return result;
  }
  std::size_t next = 0;
  while (next < visited.size()) {
    struct archive_entry* header = nullptr;
    const int status = archive_read_next_header(archive, &header);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FATAL) {
      result.error = "el archivo está dañado";
      break;
    }
    const std::size_t index = visited[next++];
    PlannedEntry& entry = planned[index];
    if (!entry.refusal.empty()) continue;
    if (status == ARCHIVE_FAILED || !SameEntry(*entry.record, archive_entry_pathname(header))) {
      result.failed.push_back({entry.name, "el archivo está dañado (la entrada no coincide con su índice)"});
      continue;
    }
    ++result.entries_tested;
    if (entry.kind != EntryKind::Folder && NeedsOldMethodExtractor(*entry.record)) {
      if (unzip.empty()) {
        result.failed.push_back(
            {entry.name, "usa compresión antigua (shrink o implode) y no se encontró el programa unzip"});
      } else if (!copy || !copy->Add(source, *entry.record, copied.size(), nullptr)) {
        result.failed.push_back({entry.name, copy ? "datos ilegibles (el archivo termina antes)"
                                                  : "no se pudo crear una carpeta temporal"});
      } else {
        copied.push_back(index);
      }
      continue;
    }
    ArchiveBlocks blocks(archive);
    if (entry.kind == EntryKind::Link) {
      // As the installer makes it: a link whose target leads out of the destination is left out.
      std::string reason;
      std::optional<std::string> target;
      if (archive_entry_filetype(header) == AE_IFLNK && archive_entry_symlink(header) != nullptr) {
        target = archive_entry_symlink(header);
      } else {
        target = ReadAllSmall(blocks, reason);
      }
      if (!target) {
        result.failed.push_back({entry.name, reason});
      } else if (!LinkStaysInside(entry.components, *target) || target->find('\0') != std::string::npos) {
        result.refused.push_back({entry.name, "enlace que apunta fuera de la carpeta de destino"});
      }
      continue;
    }
    const void* data = nullptr;
    std::size_t size = 0;
    std::string reason;
    int got = 0;
    while ((got = blocks.Next(data, size, reason)) > 0) {
    }
    if (got < 0) {
      result.failed.push_back({entry.name, reason});
      if (blocks.Fatal()) {
        result.error = "el archivo está dañado";
        break;
      }
    }
  }
  if (!result.error) {
    for (; next < visited.size(); ++next) {
      const PlannedEntry& entry = planned[visited[next]];
      if (entry.refusal.empty()) result.failed.push_back({entry.name, "no se encontró en el archivo"});
    }
  }
  archive_read_free(archive);

  if (!copied.empty()) {
    result.used_external_extractor = true;
    std::optional<std::string> failure = copy->Finish();
    UnzipTest test;
    if (!failure) test = TestWithUnzip(staging->path() / "copy.zip", unzip, staging->path(), nullptr);
    if (!failure) failure = test.failure;
    for (std::size_t number = 0; number < copied.size(); ++number) {
      const PlannedEntry& entry = planned[copied[number]];
      const auto found = test.results.find(number);
      if (failure) {
        result.failed.push_back({entry.name, "extraer con unzip: " + *failure});
      } else if (found == test.results.end()) {
        result.failed.push_back({entry.name, "el extractor unzip no pudo comprobarlo"});
      } else if (!found->second.empty()) {
        result.failed.push_back({entry.name, found->second});
      }
    }
  }
  return result;
}

InstallResult InstallArchive(ByteSource& source, const std::string& archive_name,
                             const std::filesystem::path& destination, const InstallOptions& options) {
  InstallResult result;
  const ZipDirectory directory = ReadZipDirectory(source);
  if (directory.failure != ZipDirectoryFailure::None) {
    result.error = Error{"leer el archivo", archive_name, DirectoryReason(directory)};
    return result;
  }
  std::vector<PlannedEntry> planned = Plan(directory);
  for (const PlannedEntry& entry : planned) {
    if (!entry.refusal.empty()) result.refused.push_back({entry.name, entry.refusal});
  }

  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  if (ec) {
    result.error = Error{"crear la carpeta de destino", destination, ErrnoReason(ec.value())};
    return result;
  }
  const int root_fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) {
    result.error = Error{"abrir la carpeta de destino", destination, ErrnoReason(errno)};
    return result;
  }
  if (::faccessat(root_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    result.error = Error{"escribir en la carpeta de destino", destination, ErrnoReason(errno)};
    ::close(root_fd);
    return result;
  }

  std::uint64_t total = 0;
  bool old_methods = false;
  for (const PlannedEntry& entry : planned) {
    if (!entry.refusal.empty() || entry.kind == EntryKind::Folder) continue;
    total += entry.record->uncompressed_size;
    old_methods = old_methods || NeedsOldMethodExtractor(*entry.record);
  }
  {
    DestinationWriter writer(root_fd, destination, options, result, total);
    if (old_methods) {
      InstallWithUnzip(source, archive_name, planned, writer, result, options);
    } else {
      InstallWithLibarchive(source, archive_name, planned, writer, result);
    }
  }
  ::close(root_fd);
  return result;
}

InstallResult InstallArchiveFile(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 const InstallOptions& options) {
  const std::string name = archive.filename().string();
  std::unique_ptr<ByteSource> source = OpenFileSource(archive);
  if (!source) {
    InstallResult result;
    const int error = errno;
    result.error = Error{"abrir el archivo", archive,
                         error == ENOENT   ? "el archivo no existe"
                         : error == EISDIR ? "es una carpeta, no un archivo"
                         : error == EINVAL ? "no es un fichero normal"
                                           : "no se pudo abrir: " + ErrnoReason(error)};
    return result;
  }
  return InstallArchive(*source, name, destination, options);
}

EntryData ReadEntryData(ByteSource& source, const ZipDirectory& directory, std::size_t entry, std::size_t max_bytes,
                        const std::filesystem::path& old_method_extractor) {
  EntryData data;
  if (entry >= directory.entries.size()) {
    data.failure = "no existe esa entrada";
    return data;
  }
  const ZipEntryRecord& record = directory.entries[entry];
  if (record.Encrypted()) {
    data.failure = "está cifrado";
    return data;
  }
  // Appends a block, keeping no more than max_bytes; false once a byte past the limit has been seen.
  const auto take = [&data, max_bytes](const void* bytes, std::size_t size) {
    const std::size_t room = max_bytes - data.bytes.size();
    data.bytes.append(static_cast<const char*>(bytes), std::min(size, room));
    if (size > room) data.truncated = true;
    return !data.truncated;
  };

  if (NeedsOldMethodExtractor(record)) {
    std::filesystem::path unzip = old_method_extractor;
    if (unzip.empty()) {
      const char* path_variable = std::getenv("PATH");
      unzip = FindProgramOnPath("unzip", path_variable != nullptr ? path_variable : "").value_or("");
    }
    if (unzip.empty()) {
      data.failure = "usa compresión antigua (shrink o implode) y no se encontró el programa unzip";
      return data;
    }
    StagingFolder staging;
    if (staging.path().empty()) {
      data.failure = "no se pudo crear una carpeta temporal: " + ErrnoReason(errno);
      return data;
    }
    if (auto failure = UnpackWithUnzip(source, {&record}, unzip, staging.path(), nullptr)) {
      data.failure = *failure;
      return data;
    }
    StagedBlocks blocks(staging.path() / "out" / "0", record.crc32);
    const void* bytes = nullptr;
    std::size_t size = 0;
    int got = 0;
    while ((got = blocks.Next(bytes, size, data.failure)) > 0 && take(bytes, size)) {
    }
    if (got < 0) data.bytes.clear();
    return data;
  }
  if (!LibarchiveReadsMethod(record.method)) {
    data.failure = "método de compresión " + std::to_string(record.method) + " no admitido";
    return data;
  }

  // libarchive's seekable reader visits one entry per data offset, in the order of the offsets.
  std::vector<std::uint64_t> offsets;
  for (const ZipEntryRecord& other : directory.entries) offsets.push_back(other.local_header_offset);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  const auto place = static_cast<std::size_t>(
      std::lower_bound(offsets.begin(), offsets.end(), record.local_header_offset) - offsets.begin());

  SourceCursor cursor;
  cursor.source = &source;
  struct archive* archive = OpenSeekableZip(cursor);
  if (archive == nullptr) {
    data.failure = "el archivo está dañado";
    return data;
  }
  struct archive_entry* header = nullptr;
  int status = ARCHIVE_OK;
  for (std::size_t i = 0; i <= place; ++i) {
    status = archive_read_next_header(archive, &header);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) break;
  }
  if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL || status == ARCHIVE_FAILED ||
      !SameEntry(record, archive_entry_pathname(header))) {
    archive_read_free(archive);
    data.failure = "el archivo está dañado (la entrada no coincide con su índice)";
    return data;
  }
  ArchiveBlocks blocks(archive);
  const void* bytes = nullptr;
  std::size_t size = 0;
  int got = 0;
  while ((got = blocks.Next(bytes, size, data.failure)) > 0 && take(bytes, size)) {
  }
  if (got < 0) data.bytes.clear();
  archive_read_free(archive);
  return data;
}

}  // namespace qob
