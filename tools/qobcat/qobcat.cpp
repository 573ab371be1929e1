#include "tools/qobcat/qobcat.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/disc_catalog.h"
#include "catalog/title_store.h"
#include "disc/disc.h"
#include "host/disc_options.h"
#include "tools/qobcat/audit_commands.h"
#include "tools/qobcat/catalog_commands.h"
#include "tools/qobcat/command_line.h"
#include "tools/qobcat/install_commands.h"
#include "tools/qobcat/run_subcommand.h"
#include "tools/qobcat/shelf_commands.h"
#include "tools/qobcat/terminal_text.h"

namespace qob {

int RunQobcat(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  CommandLine line = ParseCommandLine(words);
  if (!line.Ok()) {
    err << line.usage_error;
    return line.exit_status;
  }
  if (line.command == Subcommand::kHelp) {
    if (line.help == HelpTopic::kShelf) {
      out << "usage: qobcat shelf [--shelf FILE] add|list|search|remove|update|rebuild ...\n\n" << kShelfUsage;
    } else {
      out << kUsage;
    }
    return 0;
  }
  if (line.command == Subcommand::kVersion) {
    out << "qobcat " QOB_VERSION "\n";
    return 0;
  }
  // The shelf reads the discs it lists, not one disc.
  if (line.command == Subcommand::kShelf) return RunShelfSubcommand(line, out, err, err_is_terminal);

  // The disc: the one named, else the folder of the catalog file named, else the current folder.
  std::unique_ptr<Disc> disc;
  if (line.disc) {
    DiscOptions options = HostDiscOptions();
    if (std::optional<std::string> problem = ImageCacheSettingProblem()) err << "qobcat: " << *problem << "\n";
    // An archivist's check reads the image itself: a copy the cache keeps would hide damage done since it was made.
    options.read_image_itself =
        line.command == Subcommand::kVerify ||
        (line.command == Subcommand::kExport && (line.verify || line.format == OutputFormat::kDat));
    // The first opening of an archived image reads all of it once; on a terminal, how far it has got.
    int shown = -1;
    if (err_is_terminal) {
      options.progress = [&](const OpenProgress& progress) {
        const int percent = static_cast<int>(progress.done * 100 / progress.total);
        if (percent == shown) return;
        shown = percent;
        err << "\rqobcat: " << (progress.step == OpenProgress::Step::kIndexing ? "indexing " : "unpacking ")
            << TerminalText(line.disc->string()) << ": " << percent << "%" << std::flush;
      };
    }
    Result<std::unique_ptr<Disc>> opened = OpenDisc(*line.disc, options);
    if (shown >= 0) err << "\n";
    if (!opened) {
      err << "qobcat: " << opened.error().Message() << "\n";
      return 1;
    }
    disc = std::move(*opened);
  } else {
    disc = OpenMenuFolder(line.file.empty() ? std::filesystem::current_path()
                                            : std::filesystem::absolute(line.file).parent_path());
  }
  for (const std::string& notice : disc->Notices()) err << "qobcat: warning: " << TerminalText(notice) << "\n";
  if (line.verbose) err << "qobcat: menu folder " << TerminalText(disc->MenuFolderChoice()) << "\n";

  TitleStore store;
  std::vector<std::string> catalog_notices;
  std::optional<Error> failure =
      line.file.empty() ? LoadCatalogFromDisc(store, *disc, &catalog_notices) : LoadCatalogFile(store, line.file);
  if (failure) {
    err << "qobcat: " << failure->Message() << "\n";
    return 1;
  }
  if (line.verbose) {
    for (const std::string& notice : catalog_notices) err << "qobcat: " << TerminalText(notice) << "\n";
  }
  ResolveRecordIndex(line, store.RecordCount());
  if (!line.Ok()) {
    err << line.usage_error;
    return line.exit_status;
  }

  switch (line.command) {
    case Subcommand::kDump:
      return RunDumpSubcommand(store, out);
    case Subcommand::kCount:
      out << store.RecordCount() << "\n";
      return 0;
    case Subcommand::kList:
      return RunListSubcommand(store, line, out);
    case Subcommand::kDetails:
      return RunDetailsSubcommand(store, line, out);
    case Subcommand::kCommand:
      return RunCommandSubcommand(store, line, out);
    case Subcommand::kCheck:
      return RunCheckSubcommand(store, *disc, out);
    case Subcommand::kInstall:
      return RunInstallSubcommand(store, *disc, line, out, err, err_is_terminal);
    case Subcommand::kLs:
      return RunLsSubcommand(store, *disc, line, out, err);
    case Subcommand::kShow:
      return RunShowSubcommand(store, *disc, line, out, err);
    case Subcommand::kVerify:
      return RunVerifySubcommand(store, *disc, line, out, err, err_is_terminal);
    case Subcommand::kExport:
      return RunExportSubcommand(store, *disc, line, out, err, err_is_terminal);
    case Subcommand::kRun:
      return RunRunSubcommand(store, *disc, line, out, err);
    case Subcommand::kHelp:
    case Subcommand::kVersion:
    case Subcommand::kShelf:
      break;
  }
  return 0;
}

}  // namespace qob
