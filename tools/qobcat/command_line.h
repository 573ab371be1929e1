#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selection/system_filter.h"

namespace qob {

// What qobcat was asked to do: a subcommand, or the help or version text.
enum class Subcommand {
  kHelp,
  kVersion,
  kDump,
  kCount,
  kList,
  kDetails,
  kCommand,
  kCheck,
  kInstall,
  kLs,
  kShow,
  kVerify,
  kExport,
  kRun,
  kShelf,
};

// What `qobcat shelf` was asked to do.
enum class ShelfCommand { kAdd, kList, kSearch, kRemove, kUpdate, kRebuild };

enum class OutputFormat { kText, kJson, kCsv, kDat };

// Everything qobcat's words say, read once: the options before the subcommand, the subcommand, its options and
// its positional words. After a usage error, exit_status is 2 and usage_error holds the whole text for standard
// error; the rest is then of no use.
// The help kHelp prints: the whole, or the shelf's part (`shelf --help`, `shelf add --help`).
enum class HelpTopic { kAll, kShelf };

struct CommandLine {
  // Before the subcommand.
  std::optional<std::filesystem::path> disc;  // --disc DISC
  bool verbose = false;                       // -v
  Subcommand command = Subcommand::kHelp;
  HelpTopic help = HelpTopic::kAll;  // what kHelp prints
  std::string command_word;          // as typed, for messages

  // The catalog file: dump's and count's FILE word, or --file F.
  std::filesystem::path file;
  // INDEX as typed; `index` once ResolveRecordIndex has checked it against the catalog.
  std::optional<std::string> index_text;
  std::optional<std::int64_t> index;
  std::optional<std::string> entry;  // show's ENTRY

  // list
  SystemFlags systems;  // --systems LIST, parsed; win95,win98 when not given
  std::optional<std::string> text;
  bool fold_accents = false;
  std::optional<std::string> category;

  // command, install, run
  std::optional<std::string> dest;
  std::optional<std::string> program;  // run --program
  bool dry_run = false;                // run --dry-run

  // verify, export
  std::optional<OutputFormat> format;
  bool verify = false;  // export --verify

  // shelf
  ShelfCommand shelf_command = ShelfCommand::kList;
  std::optional<std::filesystem::path> shelf_file;  // --shelf FILE
  std::vector<std::string> discs;                   // add's and remove's DISC words
  bool category_search = false;                     // shelf search --category: TEXT is a category

  int exit_status = 0;
  std::string usage_error;

  bool Ok() const { return exit_status == 0; }
};

// The whole help text, as --help prints it and a usage error of the command line as a whole ends with.
extern const std::string kUsage;
// The shelf's part of it, as `shelf --help` prints it.
extern const std::string kShelfUsage;

// Reads qobcat's words (without the program's name). Needs no catalog: every usage error but a record INDEX out of
// range is found here.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// Checks INDEX, when the subcommand takes one, against the catalog's record_count and sets `index`; a bad one is a
// usage error, as ParseCommandLine's.
void ResolveRecordIndex(CommandLine& line, std::int64_t record_count);

}  // namespace qob
