#include "tools/qobcat/install_commands.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "archive/archive_listing.h"
#include "host/host_paths.h"
#include "install/extract.h"
#include "install/install_command.h"
#include "install/install_messages.h"
#include "install/install_plan.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/stop_signals.h"
#include "tools/qobcat/terminal_text.h"

namespace qob {
namespace {

// The archive path of a record as the menu builds it, decoded for display.
std::string ZipPathOf(const TitleStore& store, std::int64_t index) {
  return ZipPathOfRecord(store, index);
}

// What check says of an archive the disc's one rule refuses.
std::string_view RefusalWords(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kOutsideDisc:
      return "outside the disc";
    case ErrorKind::kNotAFile:
      return "not a file";
    default:
      return "missing";
  }
}

// An archive opened for ls and show: its name and its bytes as the listing reads them.
struct ListedArchive {
  std::string name;
  std::shared_ptr<DiscBytes> source;
};

// The record's archive opened on the disc and its entries listed; false after a message on err.
bool OpenAndList(const TitleStore& store, const Disc& disc, std::int64_t index, ListedArchive& archive,
                 ArchiveListing& listing, std::ostream& err) {
  if (store.Text(index, TextField::FileName) == kMissingField) {
    err << "qobcat: record " << index << " names no archive\n";
    return false;
  }
  Result<OpenedArchive> opened = OpenArchiveOnDisc(disc, ZipPathOf(store, index));
  if (!opened) {
    err << "qobcat: " << TerminalText(opened.error().Message()) << "\n";
    return false;
  }
  archive.name = opened->file.name;
  archive.source = std::move(opened->bytes);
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
  ListedArchive archive;
  ArchiveListing listing;
  if (!OpenAndList(store, disc, index, archive, listing, err)) return 1;
  std::string text;
  for (const ArchiveEntryInfo& entry : listing.entries) {
    text += std::to_string(entry.size) + '\t' + DosDateTimeText(entry.dos_date, entry.dos_time) + '\t' +
            MethodName(entry.method, listing.directory.kind) + '\t' + TerminalText(entry.name);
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
  ListedArchive archive;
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
    // The disc's one rule, which every way of installing and reading an archive follows.
    const Result<DiscFile> file = disc.Resolve(zip_path);
    if (!file) {
      ++(file.error().kind == ErrorKind::kOutsideDisc ? outside : missing);
      out << i << '\t' << TerminalText(zip_path) << '\t' << RefusalWords(file.error().kind) << '\n';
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
  // The one plan of every way of installing: the same destinations refused as in the menu, before anything is written.
  Result<InstallJob> job = PlanInstall(disc, store, index, *destino, HomeFolder());
  if (!job) {
    err << "qobcat: " << TerminalText(job.error().Message()) << "\n";
    return 1;
  }
  const std::string name = job->archive.file.name;
  const std::filesystem::path& destination = job->destination;

  InstallOptions options;
  const StopSignals stop;
  options.cancel = stop.Cancel();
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
  const InstallResult result = InstallArchive(*job->archive.bytes, name, destination, options);
  if (show_progress && last_percent >= 0) err << "\r\033[K" << std::flush;
  for (const auto* issues : {&result.refused, &result.failed}) {
    for (const EntryIssue& issue : *issues) err << "qobcat: " << TerminalText(issue.name + ": " + issue.reason) << "\n";
  }
  const std::string message = TerminalText(InstallOutcomeMessage(result, name, destination.string()));
  // Stopped by a signal: the unfinished file and unzip's folder are gone by now; the status says which signal.
  if (const int signal = stop.Received(); signal != 0) {
    err << "qobcat: " << message << " (" << SignalName(signal) << ")\n";
    return 128 + signal;
  }
  if (result.error || result.files_installed == 0) {
    err << "qobcat: " << message << "\n";
  } else {
    out << message << "\n";
  }
  return result.Complete() ? 0 : 1;
}

}  // namespace qob
