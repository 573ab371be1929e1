#include "audit/disc_audit.h"

#include <algorithm>
#include <map>
#include <utility>

#include "install/install_command.h"
#include "text/windows1252.h"

namespace qob {
namespace {

std::string Kb(std::uint64_t bytes) {
  return std::to_string(bytes / 1024) + " KB (" + std::to_string(bytes) + " bytes)";
}

// A catalog size against the real one, or an empty text when they agree or the catalog gives none.
std::string CompareSize(const char* what, SizeKb catalog, std::uint64_t real_bytes, const char* real_what) {
  if (catalog.value == SizeKb::kMissing || catalog.value == SizeKb::kNotAvailable) return {};
  if (catalog.value == real_bytes / 1024) return {};
  return std::string("the catalog says ") + std::to_string(catalog.value) + " KB " + what + ", " + real_what + " " +
         Kb(real_bytes);
}

}  // namespace

std::vector<std::string> SizeWarnings(const TitleStore& store, std::int64_t index, const ArchiveAudit& archive) {
  std::vector<std::string> warnings;
  if (archive.fault == ArchiveFault::kMissing || archive.fault == ArchiveFault::kUnreadable) return warnings;
  if (std::string text =
          CompareSize("zipped", store.Size(index, SizeField::ZippedKb), archive.size, "the archive holds");
      !text.empty()) {
    warnings.push_back(std::move(text));
  }
  // The entries' sum means something only when the directory could be read.
  if (archive.fault == ArchiveFault::kNone || archive.fault == ArchiveFault::kEntries) {
    if (std::string text = CompareSize("unzipped", store.Size(index, SizeField::UnzippedKb), archive.unpacked_total,
                                       "its entries hold");
        !text.empty()) {
      warnings.push_back(std::move(text));
    }
  }
  return warnings;
}

std::int64_t DiscAudit::Unsound() const {
  return std::count_if(titles.begin(), titles.end(), [](const TitleAudit& t) { return !t.Sound(); });
}

std::int64_t DiscAudit::WithWarnings() const {
  return std::count_if(titles.begin(), titles.end(), [](const TitleAudit& t) { return !t.warnings.empty(); });
}

std::int64_t DiscAudit::Duplicated() const {
  return std::count_if(titles.begin(), titles.end(), [](const TitleAudit& t) { return !t.same_bytes_as.empty(); });
}

DiscAudit AuditDisc(const TitleStore& store, const Disc& disc, const DiscAuditOptions& options) {
  DiscAudit audit;
  audit.records = store.RecordCount();
  if (std::optional<Disc::ImageSizes> sizes = disc.ImageSize()) {
    audit.image = ImageAudit{sizes->declared, sizes->actual, CheckImageFile(disc.Location(), options.archive)};
  }

  DiscAuditProgress progress;
  progress.titles_total = store.RecordCount();
  if (audit.image) progress.bytes_done = audit.image->file.bytes_read;
  std::map<std::string, std::size_t> by_file;  // disc path -> the first title that read it
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    if (options.on_progress) options.on_progress(progress);
    ++progress.titles_done;
    const std::string_view file_name = store.Text(i, TextField::FileName);
    if (file_name == kMissingField) {
      ++audit.without_archive;
      continue;
    }
    TitleAudit title;
    title.index = i;
    title.file_name = Windows1252ToUtf8(file_name);
    title.zip_path = MakeZipPath(Windows1252ToUtf8(store.Text(i, TextField::Folder)), title.file_name);

    // Found by the disc's one rule, as every way of installing finds it.
    const Result<DiscFile> file = disc.Resolve(title.zip_path);
    const std::optional<DiscEntry> entry = file ? std::optional(file->entry) : std::nullopt;
    if (!entry) {
      title.archive.fault = ArchiveFault::kMissing;
      title.archive.reason = file.error().kind == ErrorKind::kOutsideDisc ? "the path leads outside the disc"
                             : file.error().kind == ErrorKind::kNotAFile  ? "a folder, not a file"
                                                                          : "no such file on the disc";
    } else if (auto seen = by_file.find(entry->path); seen != by_file.end()) {
      title.disc_path = entry->path;
      title.archive = audit.titles[seen->second].archive;
      title.archive.bytes_read = 0;  // not read again
      title.archive.bytes_read_again = 0;
    } else {
      title.disc_path = entry->path;
      Result<std::unique_ptr<DiscBytes>> bytes = disc.Open(*entry);
      if (!bytes) {
        title.archive.fault = ArchiveFault::kUnreadable;
        title.archive.reason = "cannot be read: " + bytes.error().reason;
      } else {
        ArchiveAuditOptions archive_options = options.archive;
        archive_options.archive_name = title.file_name;
        title.archive = AuditArchive(**bytes, archive_options);
        progress.bytes_done += title.archive.bytes_read;
        by_file.emplace(title.disc_path, audit.titles.size());
      }
    }
    title.warnings = SizeWarnings(store, i, title.archive);
    audit.titles.push_back(std::move(title));
  }
  if (options.on_progress) options.on_progress(progress);

  // The same bytes under several titles: equal size and SHA-1.
  std::map<std::pair<std::uint64_t, std::string>, std::vector<std::size_t>> by_bytes;
  for (std::size_t t = 0; t < audit.titles.size(); ++t) {
    const ArchiveAudit& archive = audit.titles[t].archive;
    if (archive.checksums) by_bytes[{archive.size, archive.checksums->sha1}].push_back(t);
  }
  for (const auto& [key, group] : by_bytes) {
    if (group.size() < 2) continue;
    for (std::size_t t : group) {
      for (std::size_t other : group) {
        if (other != t) audit.titles[t].same_bytes_as.push_back(audit.titles[other].index);
      }
    }
  }
  return audit;
}

}  // namespace qob
