#include "tools/qobcat/install_commands.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "archive/archive_listing.h"
#include "host/host_paths.h"
#include "install/disc_archive.h"
#include "install/extract.h"
#include "install/install_command.h"
#include "install/install_messages.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/terminal_text.h"

namespace qob {
namespace {

// The archive path of a record as the menu builds it, decoded for display.
std::string ZipPathOf(const TitleStore& store, std::int64_t index) {
  return MakeZipPath(Windows1252ToUtf8(store.Text(index, TextField::Folder)),
                     Windows1252ToUtf8(store.Text(index, TextField::FileName)));
}

// Where the archive of zip_path lies: on a folder disc as the launcher finds it (symbolic links followed), on an
// image by its names.
ArchiveLocation LocateArchive(const Disc& disc, const std::string& zip_path) {
  if (!disc.IsImage()) return LocateArchiveOnDisc(zip_path, disc.Describe(disc.MenuFolder())).location;
  if (disc.LeavesDisc(zip_path)) return ArchiveLocation::kOutsideDisc;
  const std::optional<DiscEntry> entry = disc.Find(disc.FromMenuFolder(zip_path));
  if (!entry) return ArchiveLocation::kMissing;
  return entry->is_file ? ArchiveLocation::kOnDisc : ArchiveLocation::kNotAFile;
}

// The record's archive opened on the disc and its entries listed; false after a message on err.
bool OpenAndList(const TitleStore& store, const Disc& disc, std::int64_t index, DiscArchive& archive,
                 ArchiveListing& listing, std::ostream& err) {
  if (store.Text(index, TextField::FileName) == kMissingField) {
    err << "qobcat: record " << index << " names no archive\n";
    return false;
  }
  archive = OpenDiscArchive(disc, ZipPathOf(store, index));
  if (!archive.source) {
    err << "qobcat: " << TerminalText(Error{"no se puede leer", archive.name, archive.reason}.Message()) << "\n";
    return false;
  }
  listing = ListArchiveEntries(*archive.source, archive.name);
  if (listing.error) {
    err << "qobcat: " << TerminalText(listing.error->Message()) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunLsSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                    std::ostream& err) {
  const std::int64_t index = *line.index;
  DiscArchive archive;
  ArchiveListing listing;
  if (!OpenAndList(store, disc, index, archive, listing, err)) return 1;
  std::string text;
  for (const ArchiveEntryInfo& entry : listing.entries) {
    text += std::to_string(entry.size) + '\t' + DosDateTimeText(entry.dos_date, entry.dos_time) + '\t' +
            MethodName(entry.method) + '\t' + TerminalText(entry.name);
    if (!entry.refusal.empty()) text += "\tnot installed: " + TerminalText(entry.refusal);
    text += '\n';
    if (text.size() > (1 << 16)) {
      out << text;
      text.clear();
    }
  }
  out << text;
  return 0;
}

int RunShowSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                      std::ostream& err) {
  const std::int64_t index = *line.index;
  DiscArchive archive;
  ArchiveListing listing;
  if (!OpenAndList(store, disc, index, archive, listing, err)) return 1;
  std::optional<std::size_t> entry;
  if (!line.entry) {
    entry = FindReadmeEntry(listing.entries);
    if (!entry) {
      err << "qobcat: " << TerminalText(archive.name) << " has no FILE_ID.DIZ, LEEME.TXT, LEAME.TXT or README.TXT\n";
      return 1;
    }
  } else {
    entry = FindEntry(listing.entries, *line.entry);
    if (!entry) {
      err << "qobcat: " << TerminalText(archive.name) << " has no entry " << TerminalText(*line.entry) << " (qobcat ls "
          << index << " lists them)\n";
      return 1;
    }
  }
  const EntryText text = ReadEntryText(*archive.source, archive.name, listing, *entry, kShownTextLimit);
  if (text.error) {
    err << "qobcat: " << TerminalText(text.error->Message()) << "\n";
    return 1;
  }
  out << text.text;
  if (!text.text.empty() && text.text.back() != '\n') out << '\n';
  out.flush();
  if (text.cut) {
    err << "qobcat: " << TerminalText(listing.entries[*entry].name) << ": cut after its first " << text.shown_bytes
        << " of " << listing.entries[*entry].size << " bytes\n";
    return 1;
  }
  return 0;
}

int RunCommandSubcommand(const TitleStore& store, const CommandLine& line, std::ostream& out) {
  const std::int64_t index = *line.index;
  std::optional<std::string> destino = line.dest;
  if (!destino) destino = Windows1252ToUtf8(ProposedDestination(store, index));
  const std::string zip_path = ZipPathOf(store, index);
  JsonWriter json;
  json.BeginObject().Member("command", ExtractorCommandLine(*destino, zip_path)).Key("argv").BeginArray();
  for (const std::string& word : ExtractorArguments(*destino, zip_path)) json.String(word);
  json.EndArray().EndObject().Raw("\n");
  json.Flush(out);
  return 0;
}

int RunCheckSubcommand(const TitleStore& store, const Disc& disc, std::ostream& out) {
  std::int64_t archives = 0;
  std::int64_t missing = 0;
  std::int64_t outside = 0;
  std::int64_t wildcards = 0;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    const std::string_view file_name = store.Text(i, TextField::FileName);
    if (file_name == kMissingField) continue;
    ++archives;
    const std::string zip_path = ZipPathOf(store, i);
    // The same check the menu makes before it installs: a regular file inside the disc.
    const ArchiveLocation location = LocateArchive(disc, zip_path);
    if (location != ArchiveLocation::kOnDisc) {
      ++(location == ArchiveLocation::kOutsideDisc ? outside : missing);
      out << i << '\t' << TerminalText(zip_path) << '\t' << ArchiveLocationText(location) << '\n';
    } else if (file_name.find_first_of("*?[") != std::string_view::npos) {
      // Installs (the menu quotes them for Info-ZIP), yet any other unzip would take them as a pattern.
      ++wildcards;
      out << i << '\t' << TerminalText(zip_path) << '\t' << "wildcard in the name" << '\n';
    }
  }
  out << archives << (archives == 1 ? " archive, " : " archives, ") << missing << " missing, " << outside
      << " outside the disc, " << wildcards << " with a wildcard in the name\n";
  return missing + outside > 0 ? 1 : 0;
}

int RunInstallSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                         std::ostream& err, bool show_progress) {
  const std::int64_t index = *line.index;
  std::optional<std::string> destino = line.dest;
  if (store.Text(index, TextField::FileName) == kMissingField) {
    err << "qobcat: record " << index << " names no archive\n";
    return 1;
  }
  if (!destino) destino = Windows1252ToUtf8(ProposedDestination(store, index));
  const std::filesystem::path destination = MapDestinationToHost(*destino, HomeFolder());
  const std::string zip_path = ZipPathOf(store, index);
  const std::string name = Windows1252ToUtf8(store.Text(index, TextField::FileName));

  // A folder disc's archive is found as the launcher finds it; an image's is read straight out of the image.
  DiscArchive from_image;
  std::filesystem::path archive_file;
  if (disc.IsImage()) {
    from_image = OpenDiscArchive(disc, zip_path);
    if (!from_image.source) {
      err << "qobcat: " << TerminalText("No se pudo instalar " + name + ": " + from_image.reason) << "\n";
      return 1;
    }
  } else {
    const std::filesystem::path catalog_folder = disc.Describe(disc.MenuFolder());
    if (LocateArchiveOnDisc(zip_path, catalog_folder).location == ArchiveLocation::kOutsideDisc) {
      err << "qobcat: " << TerminalText("No se pudo instalar " + name + ": el archivo no está en el disco") << "\n";
      return 1;
    }
    archive_file = catalog_folder / MapDiscPathToHost(zip_path, catalog_folder);
  }

  InstallOptions options;
  auto last_shown = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  int last_percent = -1;
  if (show_progress) {
    options.on_progress = [&](const InstallProgress& progress) {
      const auto now = std::chrono::steady_clock::now();
      const int percent = PercentDone(progress);
      if (percent == last_percent || now - last_shown < std::chrono::milliseconds(100)) return;
      last_shown = now;
      last_percent = percent;
      err << "\r" << TerminalText(InstallingMessage(name, percent)) << std::flush;
    };
  }
  const InstallResult result = from_image.source ? InstallArchive(*from_image.source, name, destination, options)
                                                 : InstallArchiveFile(archive_file, destination, options);
  if (show_progress && last_percent >= 0) err << "\r\033[K" << std::flush;
  for (const auto* issues : {&result.refused, &result.failed}) {
    for (const EntryIssue& issue : *issues) err << "qobcat: " << TerminalText(issue.name + ": " + issue.reason) << "\n";
  }
  const std::string message = TerminalText(InstallOutcomeMessage(result, name, destination.string()));
  if (result.error || result.files_installed == 0) {
    err << "qobcat: " << message << "\n";
  } else {
    out << message << "\n";
  }
  return result.Complete() ? 0 : 1;
}

}  // namespace qob
