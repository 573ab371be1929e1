/*
 * Turns qobcat's argument words into a CommandLine. ParseCommandLine reads the leading -v and
 * --disc options and finds the subcommand in a table (for shelf, also its second word in a second
 * table). It then walks the remaining words as options or positional words according to that
 * subcommand's row. The first problem stops parsing and leaves exit status 2 with a message in
 * usage_error, worded either with the whole help text or with the subcommand's own usage line.
 * CheckTogether then checks what only the words as a whole decide, and ResolveRecordIndex, called
 * once the record count is known, turns the INDEX text into a number.
 */
#include "tools/qobcat/command_line.h"

#include <span>
#include <sstream>
#include <utility>

#include "tools/qobcat/record_index.h"

namespace qob {

// The shelf lines of the help, joined into kUsage after the run lines.
const std::string kShelfUsage =
    "  shelf [--shelf FILE] add DISC|FOLDER...\n"
    "                               adds discs to the shelf, one index of every disc: an image file; a folder\n"
    "                               the menu opens as a disc (ficheros.txt in it or a first-level folder); a\n"
    "                               folder of discs (every image and catalog disc found under it); else a folder\n"
    "                               described by its FILES.BBS, DESCRIPT.ION or archives. A disc already there\n"
    "                               is read again only when it changed. One line per disc added, read again or\n"
    "                               unchanged, then a summary; exit 1 when any could not be added or none was\n"
    "                               found. FILE: another shelf than ~/.local/share/qobmenu/shelf.sqlite\n"
    "  shelf list                   the discs: <path> TAB <titles> TAB <ok|missing|changed>\n"
    "  shelf search [--systems LIST] [--fold-accents | --category] TEXT\n"
    "                               every disc's own search at once: <disc> TAB <index> TAB <entry text>, discs in\n"
    "                               path order, titles in list order; exit 0 when found, 1 when not, 2 on trouble\n"
    "  shelf remove DISC...         takes discs off the shelf\n"
    "  shelf update                 reads changed discs again and marks missing ones\n"
    "  shelf rebuild                makes the shelf file anew from the discs it lists (a damaged file is kept\n"
    "                               as FILE.damaged)\n";

// Built during static initialization from kShelfUsage. Both are defined in this file, in that
// order, so kShelfUsage is already initialized when this concatenation runs.
const std::string kUsage =
    "usage: qobcat [--disc DISC] [-v] <command> [options]\n"
    "\n"
    "Reads a disc's catalog (ficheros.txt in the current folder unless --disc, --file or FILE names one).\n"
    "\n"
    "  --disc DISC                  the disc: a folder (its root or its menu folder) or an image file\n"
    "                               (ISO 9660, cue sheets, raw sectors, CHD, Nero, CloneCD, Alcohol; alone or\n"
    "                               in a ZIP, 7z or RAR archive)\n"
    "  -v                           says on standard error which menu folder of the disc is read\n"
    "  dump [FILE]                  every record as one JSON object per line\n"
    "  count [FILE]                 the number of records\n"
    "  list [--file F] [--systems LIST] [--text TEXT [--fold-accents] | --category TEXT]\n"
    "                               the title list: <index> TAB <entry text>, in list order\n"
    "                               --fold-accents: the text search forgives accents (musica finds Música)\n"
    "                               LIST: comma-separated dos,os2,win3,win95,win98,winnt,wince,linux or none\n"
    "                               (default win95,win98)\n"
    "  details INDEX [--file F]     what the detail view shows for a record, as JSON\n"
    "  command INDEX [--dest TEXT] [--file F]\n"
    "                               the extractor command line and argument vector for a record\n"
    "  check [--file F]             lists records whose archive is missing, outside the disc or named with\n"
    "                               a wildcard\n"
    "  install INDEX [--dest TEXT] [--file F]\n"
    "                               installs a record's archive in this process, as the menu does without\n"
    "                               unzip32: TEXT as the menu maps it (C:\\X is the home folder's X) or a host path;\n"
    "                               exit 0 when all was installed, 1 when anything was not\n"
    "  ls INDEX [--file F]          the entries of a record's archive, read off the disc (folder or image):\n"
    "                               <size> TAB <date> TAB <method> TAB <name as the installer writes it>\n"
    "  show INDEX [ENTRY] [--file F]\n"
    "                               an entry's text in UTF-8, from code page 850 (437 for a box-drawn .DIZ);\n"
    "                               by default the first of FILE_ID.DIZ, LEEME.TXT, LEAME.TXT, README.TXT;\n"
    "                               at most 64 KiB: a longer entry is cut, said on standard error, exit 1\n"
    "  verify [--format text|json|csv]\n"
    "                               reads every record's archive once and checks it as the installer would\n"
    "                               unpack it (found, a whole ZIP, every entry's CRC, encryption, methods), with\n"
    "                               its CRC32, MD5 and SHA-1, its sizes against the catalog's and archives shared\n"
    "                               by several titles; an image against its declared size. Exit 0 when all is\n"
    "                               sound, 1 when anything is not (sizes unlike the catalog's only warn)\n"
    "  export --format csv|json|dat [--verify]\n"
    "                               every record with its details; --verify adds its archive's size, status and\n"
    "                               checksums; dat (always verified) is a Logiqx datafile for preservation tools\n"
    "  run INDEX [--dest TEXT] [--program NAME] [--dry-run] [--file F]\n"
    "                               runs an installed title from TEXT (default: the proposed destination), in\n"
    "                               DOSBox or Wine, as the menu's F4 does, and exits with its status;\n"
    "                               --program: which program of the folder; --dry-run: prints the argument\n"
    "                               vector as JSON and runs nothing\n" +
    kShelfUsage +
    "  --help                       this text\n"
    "  --version                    the program's version\n";

namespace {

// Every option a subcommand may take; what each does to the CommandLine is in ApplyOption.
enum class OptionId {
  kFile,
  kDest,
  kSystems,
  kText,
  kFoldAccents,
  kCategory,
  kFormat,
  kVerify,
  kProgram,
  kDryRun,
  kShelf,
  kCategorySearch
};

// When takes_value is true, the next word is consumed as the value; flags such as --fold-accents
// reach ApplyOption with an empty value.
struct Option {
  std::string_view name;
  OptionId id;
  bool takes_value;
};

// The options of each subcommand, one table each. An option is "--name" and takes its value from the next word,
// whatever that word is ("--dest ''" and "--text --x" are values); given twice, the last one counts.
constexpr Option kFileOption{"--file", OptionId::kFile, true};
constexpr Option kDestOption{"--dest", OptionId::kDest, true};
constexpr Option kFormatOption{"--format", OptionId::kFormat, true};

// Each subcommand's table is matched by exact name, so an option missing from a table is an
// unexpected word for that subcommand, e.g. --text given to check.
constexpr Option kListOptions[] = {kFileOption,
                                   {"--systems", OptionId::kSystems, true},
                                   {"--text", OptionId::kText, true},
                                   {"--fold-accents", OptionId::kFoldAccents, false},
                                   {"--category", OptionId::kCategory, true}};
constexpr Option kFileOnly[] = {kFileOption};
constexpr Option kDestAndFile[] = {kDestOption, kFileOption};
constexpr Option kVerifyOptions[] = {kFormatOption, kFileOption};
constexpr Option kExportOptions[] = {kFormatOption, {"--verify", OptionId::kVerify, false}, kFileOption};
constexpr Option kRunOptions[] = {
    kDestOption, {"--program", OptionId::kProgram, true}, {"--dry-run", OptionId::kDryRun, false}, kFileOption};

constexpr Option kShelfOption{"--shelf", OptionId::kShelf, true};
constexpr Option kShelfOnly[] = {kShelfOption};
// Here --category is a flag (kCategorySearch), because shelf search takes its TEXT as a positional
// word; list's --category instead takes the text as its value, and --text is absent here.
constexpr Option kShelfSearchOptions[] = {kShelfOption,
                                          {"--systems", OptionId::kSystems, true},
                                          {"--fold-accents", OptionId::kFoldAccents, false},
                                          {"--category", OptionId::kCategorySearch, false}};

// The positional words a subcommand takes.
enum class Positionals {
  kFileWord,  // at most one: the catalog FILE (dump, count: they take no option at all)
  kNone,
  kIndex,          // INDEX
  kIndexAndEntry,  // INDEX [ENTRY]
  kDiscs,          // DISC... (one or more)
  kText,           // TEXT (exactly one)
};

// How a subcommand words a word it cannot take. Each kept its own wording before the one parser; scripts may match
// the first line of a message, so each keeps it.
enum class Wording {
  kUsageLine,      // "qobcat: usage: <its usage line>"
  kUnexpected,     // "qobcat: unexpected <word>"
  kAtMostOneFile,  // "qobcat: <name> takes at most one FILE"
  kOneIndex,       // "qobcat: <name> takes one INDEX" (for a missing INDEX too)
};

// One row per subcommand. After the name lookup, parsing reads only this row, together with the
// cases in ApplyOption, ApplyPositional and CheckTogether that test the command or its
// positionals.
struct SubcommandSpec {
  std::string_view name;
  Subcommand command;
  std::span<const Option> options;
  Positionals positionals;
  const char* usage;  // its own usage line, the last line of its usage errors
  Wording wording;
};

// The lookup keeps the last row whose name matches, so names must stay unique. dump and count have
// no options, so any word beginning with "--" is unexpected for them and gets the "at most one
// FILE" wording.
constexpr SubcommandSpec kSubcommands[] = {
    {"dump", Subcommand::kDump, {}, Positionals::kFileWord, "qobcat dump [FILE]", Wording::kAtMostOneFile},
    {"count", Subcommand::kCount, {}, Positionals::kFileWord, "qobcat count [FILE]", Wording::kAtMostOneFile},
    {"list", Subcommand::kList, kListOptions, Positionals::kNone,
     "qobcat list [--file F] [--systems LIST] [--text TEXT [--fold-accents] | --category TEXT]", Wording::kUsageLine},
    {"details", Subcommand::kDetails, kFileOnly, Positionals::kIndex, "qobcat details INDEX [--file F]",
     Wording::kOneIndex},
    {"command", Subcommand::kCommand, kDestAndFile, Positionals::kIndex,
     "qobcat command INDEX [--dest TEXT] [--file F]", Wording::kUsageLine},
    {"check", Subcommand::kCheck, kFileOnly, Positionals::kNone, "qobcat check [--file F]", Wording::kUsageLine},
    {"install", Subcommand::kInstall, kDestAndFile, Positionals::kIndex,
     "qobcat install INDEX [--dest TEXT] [--file F]", Wording::kUsageLine},
    {"ls", Subcommand::kLs, kFileOnly, Positionals::kIndex, "qobcat ls INDEX [--file F]", Wording::kUsageLine},
    {"show", Subcommand::kShow, kFileOnly, Positionals::kIndexAndEntry, "qobcat show INDEX [ENTRY] [--file F]",
     Wording::kUsageLine},
    {"verify", Subcommand::kVerify, kVerifyOptions, Positionals::kNone,
     "qobcat [--disc DISC] verify [--format text|json|csv]", Wording::kUsageLine},
    {"export", Subcommand::kExport, kExportOptions, Positionals::kNone,
     "qobcat [--disc DISC] export --format csv|json|dat [--verify]", Wording::kUsageLine},
    {"run", Subcommand::kRun, kRunOptions, Positionals::kIndex,
     "qobcat run INDEX [--dest TEXT] [--program NAME] [--dry-run] [--file F]", Wording::kUnexpected},
    {"shelf", Subcommand::kShelf, kShelfOnly, Positionals::kNone,
     "qobcat shelf [--shelf FILE] add|list|search|remove|update|rebuild ...", Wording::kUnexpected},
};

// The words after "shelf", each with its options (--shelf FILE goes with all of them).
struct ShelfSpec {
  ShelfCommand command;
  SubcommandSpec spec;
};
// Each name is "shelf " followed by the word; the lookup strips the first six characters, so that
// prefix must stay exactly six characters. Every row carries Subcommand::kShelf.
constexpr ShelfSpec kShelfSubcommands[] = {
    {ShelfCommand::kAdd,
     {"shelf add", Subcommand::kShelf, kShelfOnly, Positionals::kDiscs,
      "qobcat shelf [--shelf FILE] add DISC|FOLDER...", Wording::kUnexpected}},
    {ShelfCommand::kList,
     {"shelf list", Subcommand::kShelf, kShelfOnly, Positionals::kNone, "qobcat shelf [--shelf FILE] list",
      Wording::kUnexpected}},
    {ShelfCommand::kSearch,
     {"shelf search", Subcommand::kShelf, kShelfSearchOptions, Positionals::kText,
      "qobcat shelf [--shelf FILE] search [--systems LIST] [--fold-accents | --category] TEXT", Wording::kUnexpected}},
    {ShelfCommand::kRemove,
     {"shelf remove", Subcommand::kShelf, kShelfOnly, Positionals::kDiscs, "qobcat shelf [--shelf FILE] remove DISC...",
      Wording::kUnexpected}},
    {ShelfCommand::kUpdate,
     {"shelf update", Subcommand::kShelf, kShelfOnly, Positionals::kNone, "qobcat shelf [--shelf FILE] update",
      Wording::kUnexpected}},
    {ShelfCommand::kRebuild,
     {"shelf rebuild", Subcommand::kShelf, kShelfOnly, Positionals::kNone, "qobcat shelf [--shelf FILE] rebuild",
      Wording::kUnexpected}},
};

// Used for the command word and for the word after shelf; the later scan over a shelf subcommand's
// words accepts only --help and -h.
bool IsHelpWord(const std::string& word) {
  return word == "--help" || word == "-h" || word == "help";
}

// Returns nullptr for commands without a row (kHelp, kVersion). For kShelf it gives the top-level
// shelf row, not a shelf subcommand's row.
const SubcommandSpec* SpecOf(Subcommand command) {
  for (const SubcommandSpec& spec : kSubcommands) {
    if (spec.command == command) return &spec;
  }
  return nullptr;
}

// A usage error of the command line as a whole: the reason and the whole help text.
void FailWhole(CommandLine& line, const std::string& why) {
  // Every usage error carries exit status 2; this form appends the whole help text after the
  // reason.
  line.exit_status = 2;
  line.usage_error = "qobcat: " + why + "\n" + kUsage;
}

// A usage error of a subcommand: the reason, if any, and the subcommand's usage line.
void Fail(CommandLine& line, const SubcommandSpec& spec, const std::string& why) {
  line.exit_status = 2;
  // An empty reason is the kUsageLine wording: the usage line alone, after "qobcat: usage: ".
  if (why.empty()) {
    line.usage_error = "qobcat: usage: " + std::string(spec.usage) + "\n";
  } else {
    line.usage_error = "qobcat: " + why + "\nusage: " + spec.usage + "\n";
  }
}

// A word the subcommand cannot take: an option it does not have, or one positional word too many.
void FailUnexpected(CommandLine& line, const SubcommandSpec& spec, const std::string& word, bool is_option) {
  // The wording only chooses the message; every case ends in Fail, with status 2.
  switch (spec.wording) {
    case Wording::kUnexpected:
      return Fail(line, spec, "unexpected " + word);
    case Wording::kAtMostOneFile:
      return Fail(line, spec, std::string(spec.name) + " takes at most one FILE");
    case Wording::kOneIndex:
      // For details, an extra positional word gets "details takes one INDEX", while an unknown
      // option falls through to just the usage line.
      if (!is_option) return Fail(line, spec, std::string(spec.name) + " takes one INDEX");
      [[fallthrough]];
    case Wording::kUsageLine:
      return Fail(line, spec, "");
  }
}

// Every item must be a known name, or the whole list is rejected: "dos,,win95" fails on the empty
// item between the commas. An empty list yields no item and so no system, as "none" does. A
// trailing comma yields no extra item, so "dos," means just dos.
std::optional<SystemFlags> ParseSystems(const std::string& list) {
  SystemFlags flags;
  if (list == "none") return flags;
  static constexpr std::pair<const char*, OperatingSystem> kNames[] = {
      {"dos", OperatingSystem::DOS},     {"os2", OperatingSystem::OS2},     {"win3", OperatingSystem::Win},
      {"win95", OperatingSystem::Win95}, {"win98", OperatingSystem::Win98}, {"winnt", OperatingSystem::WinNT},
      {"wince", OperatingSystem::WinCE}, {"linux", OperatingSystem::Linux}};
  std::stringstream items(list);
  std::string item;
  while (std::getline(items, item, ',')) {
    bool known = false;
    for (const auto& [name, system] : kNames) {
      if (item == name) flags.Set(system, true), known = true;
    }
    if (!known) return std::nullopt;
  }
  return flags;
}

// The formats verify and export write: verify reads as text by default, export has no default and adds dat.
std::optional<OutputFormat> FormatNamed(Subcommand command, const std::string& name) {
  // text is known only to verify and dat only to export, so "--format dat" given to verify is
  // reported as an unknown format.
  if (name == "text" && command == Subcommand::kVerify) return OutputFormat::kText;
  if (name == "json") return OutputFormat::kJson;
  if (name == "csv") return OutputFormat::kCsv;
  if (name == "dat" && command == Subcommand::kExport) return OutputFormat::kDat;
  return std::nullopt;
}

// One option of the subcommand with its value (empty for a flag); false after a usage error.
bool ApplyOption(CommandLine& line, const SubcommandSpec& spec, OptionId id, const std::string& value,
                 std::optional<std::string>& systems) {
  // Values are stored as given. Only --format is checked here; --systems is held in systems until
  // CheckTogether, which applies the default when it never appeared.
  switch (id) {
    case OptionId::kFile:
      line.file = value;
      break;
    case OptionId::kDest:
      line.dest = value;
      break;
    case OptionId::kSystems:
      systems = value;
      break;
    case OptionId::kText:
      line.text = value;
      break;
    case OptionId::kFoldAccents:
      line.fold_accents = true;
      break;
    case OptionId::kCategory:
      line.category = value;
      break;
    case OptionId::kFormat:
      // Each --format given is checked as it is read, so a bad one stops parsing even when a later
      // one would be good.
      line.format = FormatNamed(line.command, value);
      if (!line.format) {
        Fail(line, spec, "unknown format " + value);
        return false;
      }
      break;
    case OptionId::kVerify:
      line.verify = true;
      break;
    case OptionId::kProgram:
      line.program = value;
      break;
    case OptionId::kDryRun:
      line.dry_run = true;
      break;
    case OptionId::kShelf:
      line.shelf_file = value;
      break;
    case OptionId::kCategorySearch:
      line.category_search = true;
      break;
  }
  return true;
}

// The seen-th positional word (from 0); false after a usage error.
bool ApplyPositional(CommandLine& line, const SubcommandSpec& spec, const std::string& word, std::size_t seen) {
  // seen counts the positional words before this one. kDiscs takes any number of words; the other
  // kinds fail at the first word past their count, e.g. "ls 3 4" fails on 4.
  if (spec.positionals == Positionals::kFileWord && seen == 0) {
    line.file = word;
  } else if ((spec.positionals == Positionals::kIndex || spec.positionals == Positionals::kIndexAndEntry) &&
             seen == 0) {
    line.index_text = word;
  } else if (spec.positionals == Positionals::kIndexAndEntry && seen == 1) {
    line.entry = word;
  } else if (spec.positionals == Positionals::kDiscs) {
    line.discs.push_back(word);
  } else if (spec.positionals == Positionals::kText && seen == 0) {
    line.text = word;
  } else {
    FailUnexpected(line, spec, word, false);
    return false;
  }
  return true;
}

// What the subcommand's words say together, once all are read; false after a usage error.
bool CheckTogether(CommandLine& line, const SubcommandSpec& spec, const std::optional<std::string>& systems) {
  // A catalog FILE from --file or a positional word excludes --disc. An empty line.file counts as
  // no file, so "--file ''" does not conflict.
  if (line.disc && !line.file.empty()) {
    FailWhole(line, "--disc and a catalog FILE exclude each other");
    return false;
  }
  const bool takes_index = spec.positionals == Positionals::kIndex || spec.positionals == Positionals::kIndexAndEntry;
  // A missing INDEX is caught here because ApplyPositional never sees an absent word. details
  // keeps its "takes one INDEX" wording for this case; the others say "needs a record INDEX".
  if (takes_index && !line.index_text) {
    Fail(line, spec,
         std::string(spec.name) + (spec.wording == Wording::kOneIndex ? " takes one INDEX" : " needs a record INDEX"));
    return false;
  }
  if (line.command == Subcommand::kList) {
    // The default win95,win98 applies only when --systems never appeared; "--systems none" gives
    // no system, which RunListSubcommand widens to all systems for a search.
    std::optional<SystemFlags> flags = ParseSystems(systems.value_or("win95,win98"));
    if (!flags) {
      Fail(line, spec, "unknown system in --systems");
      return false;
    }
    line.systems = *flags;
    if (line.text && line.category) {
      Fail(line, spec, "--text and --category exclude each other");
      return false;
    }
    if (line.fold_accents && !line.text) {
      Fail(line, spec, "--fold-accents goes with --text");
      return false;
    }
  }
  if (spec.positionals == Positionals::kDiscs && line.discs.empty()) {
    Fail(line, spec, std::string(spec.name) + " needs a DISC");
    return false;
  }
  if (spec.positionals == Positionals::kText && !line.text) {
    Fail(line, spec, std::string(spec.name) + " needs a TEXT");
    return false;
  }
  // --disc is read before the subcommand word, but this check comes after the shelf's own words,
  // so their usage errors are reported first.
  if (line.command == Subcommand::kShelf && line.disc) {
    FailWhole(line, "--disc does not go with shelf, which reads the discs on the shelf");
    return false;
  }
  if (line.command == Subcommand::kShelf && line.shelf_command == ShelfCommand::kSearch) {
    // shelf search parses systems the same way as list, with the same default.
    std::optional<SystemFlags> flags = ParseSystems(systems.value_or("win95,win98"));
    if (!flags) {
      Fail(line, spec, "unknown system in --systems");
      return false;
    }
    line.systems = *flags;
    if (line.fold_accents && line.category_search) {
      Fail(line, spec, "--fold-accents and --category exclude each other");
      return false;
    }
  }
  // Only export requires --format; verify may leave it unset.
  if (line.command == Subcommand::kExport && !line.format) {
    Fail(line, spec, "export needs --format csv, json or dat");
    return false;
  }
  return true;
}

}  // namespace

// Always returns a CommandLine. After a usage error, its fields are filled only up to the failing
// word, so callers check the status before using them.
CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  std::size_t at = 0;
  // The disc's options come before the subcommand.
  for (; at < words.size(); ++at) {
    if (words[at] == "-v") {
      line.verbose = true;
    } else if (words[at] == "--disc") {
      if (at + 1 >= words.size()) {
        FailWhole(line, "option --disc needs a value");
        return line;
      }
      line.disc = words[++at];
    } else {
      break;
    }
  }
  if (at >= words.size()) {
    FailWhole(line, "no command");
    return line;
  }
  line.command_word = words[at];
  // Help and version return before any later word is read, so "qobcat --help dump" ignores dump.
  if (IsHelpWord(line.command_word)) {
    line.command = Subcommand::kHelp;
    return line;
  }
  if (line.command_word == "--version") {
    line.command = Subcommand::kVersion;
    return line;
  }
  const SubcommandSpec* spec = nullptr;
  for (const SubcommandSpec& candidate : kSubcommands) {
    if (candidate.name == line.command_word) spec = &candidate;
  }
  if (spec == nullptr) {
    FailWhole(line, "unknown command " + line.command_word);
    return line;
  }
  line.command = spec->command;

  std::optional<std::string> systems;
  if (spec->command == Subcommand::kShelf) {
    // --shelf FILE may come before the shelf's own word as well as among its options.
    for (++at; at < words.size() && words[at] == "--shelf"; at += 2) {
      // The loop steps two words at a time, and a trailing --shelf without a value fails here. In
      // "shelf --shelf a --shelf b list", b is kept.
      if (at + 1 >= words.size()) {
        Fail(line, *spec, "option --shelf needs a value");
        return line;
      }
      line.shelf_file = words[at + 1];
    }
    if (at >= words.size()) {
      Fail(line, *spec, "shelf needs a command");
      return line;
    }
    // A help word directly after shelf selects the shelf topic rather than the whole help text.
    if (IsHelpWord(words[at])) {
      line.command = Subcommand::kHelp;
      line.help = HelpTopic::kShelf;
      return line;
    }
    const ShelfSpec* shelf = nullptr;
    for (const ShelfSpec& candidate : kShelfSubcommands) {
      // substr(6) drops "shelf ", so the word "add" matches the row named "shelf add".
      if (candidate.spec.name.substr(6) == words[at]) shelf = &candidate;
    }
    if (shelf == nullptr) {
      Fail(line, *spec, "unknown shelf command " + words[at]);
      return line;
    }
    line.shelf_command = shelf->command;
    spec = &shelf->spec;
    // "shelf add --help": the shelf's part of the help, whatever else the words say.
    for (std::size_t later = at + 1; later < words.size() && words[later] != "--"; ++later) {
      // The bare word help does not count here, since it could be a DISC or the TEXT. The scan
      // stops at "--", so "shelf search -- --help" searches for "--help".
      if (words[later] == "--help" || words[later] == "-h") {
        line.command = Subcommand::kHelp;
        line.help = HelpTopic::kShelf;
        return line;
      }
    }
  }
  std::size_t positionals = 0;
  // After "--", every word is a DISC or the TEXT, even one that begins with "--".
  bool options_done = false;
  // Only subcommands taking DISCs or a TEXT treat "--" as the end of options, and only once, so a
  // second "--" becomes a positional word. For any other subcommand, "--" is looked up as an
  // option and fails as unexpected.
  const bool takes_words = spec->positionals == Positionals::kDiscs || spec->positionals == Positionals::kText;
  for (++at; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--" && takes_words && !options_done) {
      options_done = true;
      continue;
    }
    // A lone "-" or a negative number is a positional word (a bad INDEX says so itself).
    if (options_done || word.rfind("--", 0) != 0) {
      if (!ApplyPositional(line, *spec, word, positionals++)) return line;
      continue;
    }
    const Option* option = nullptr;
    for (const Option& candidate : spec->options) {
      if (candidate.name == word) option = &candidate;
    }
    if (option == nullptr) {
      FailUnexpected(line, *spec, word, true);
      return line;
    }
    std::string value;
    // The value is the next word, whatever it looks like: "--dest --file" sets dest to "--file".
    if (option->takes_value) {
      if (at + 1 >= words.size()) {
        Fail(line, *spec, "option " + word + " needs a value");
        return line;
      }
      value = words[++at];
    }
    if (!ApplyOption(line, *spec, option->id, value, systems)) return line;
  }
  // Reached only when every word was accepted. Its result needs no check, since a failure is
  // already recorded in line.
  CheckTogether(line, *spec, systems);
  return line;
}

// Call once the catalog is loaded and record_count is known. Does nothing after an earlier usage
// error or when no INDEX was given.
void ResolveRecordIndex(CommandLine& line, std::int64_t record_count) {
  if (!line.Ok() || !line.index_text) return;
  line.index = ParseRecordIndex(*line.index_text, record_count);
  // index_text is set only for rows taking an INDEX, so SpecOf finds a row here. A bad index gets
  // the subcommand's usage line, with BadIndexMessage as the reason and status 2.
  if (!line.index) Fail(line, *SpecOf(line.command), BadIndexMessage(*line.index_text, record_count));
}

}  // namespace qob
