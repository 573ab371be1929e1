// qobcat: the menu's catalog from the command line, read exactly as the menu reads it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/disc_catalog.h"
#include "catalog/title_store.h"
#include "disc/disc.h"
#include "selection/search.h"
#include "selection/system_filter.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/audit_commands.h"
#include "tools/qobcat/install_commands.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/record_index.h"
#include "tools/qobcat/run_subcommand.h"

namespace qob {
namespace {

constexpr const char* kUsage =
    "usage: qobcat [--disc DISC] [-v] <command> [options]\n"
    "\n"
    "Reads a disc's catalog (ficheros.txt in the current folder unless --disc, --file or FILE names one).\n"
    "\n"
    "  --disc DISC                  the disc: a folder (its root or its menu folder) or an image file\n"
    "                               (.iso with ISO 9660, Joliet or Rock Ridge names; .cue or .bin)\n"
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
    "                               vector as JSON and runs nothing\n"
    "  --help                       this text\n"
    "  --version                    the program's version\n";

int UsageError(const std::string& message) {
  std::cerr << "qobcat: " << message << "\n" << kUsage;
  return 2;
}

struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // in order given

  std::optional<std::string> Option(const std::string& name) const {
    std::optional<std::string> value;
    for (const auto& [key, v] : options) {
      if (key == name) value = v;
    }
    return value;
  }
};

// Options that take no value; they are kept with an empty value.
bool IsFlag(const std::string& word) {
  return word == "--fold-accents" || word == "--verify" || word == "--dry-run";
}

// Splits "--name value" pairs and flags from positional words; every option but a flag takes a value.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& words, std::string& error) {
  Arguments args;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (IsFlag(words[i])) {
      args.options.emplace_back(words[i], "");
    } else if (words[i].rfind("--", 0) == 0) {
      if (i + 1 >= words.size()) {
        error = "option " + words[i] + " needs a value";
        return std::nullopt;
      }
      args.options.emplace_back(words[i], words[i + 1]);
      ++i;
    } else {
      args.positional.push_back(words[i]);
    }
  }
  return args;
}

std::string Utf8(std::string_view windows1252) {
  return Windows1252ToUtf8(windows1252);
}

void Dump(const TitleStore& store) {
  static constexpr std::pair<const char*, TextField> kFieldsBeforeSizes[] = {
      {"FileName", TextField::FileName}, {"Title", TextField::Title},           {"Version", TextField::Version},
      {"Subtitle", TextField::Subtitle}, {"SystemCode", TextField::SystemCode}, {"Description", TextField::Description},
      {"Folder", TextField::Folder}};
  std::string line;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    line = "{\"index\":" + std::to_string(i);
    for (const auto& [name, field] : kFieldsBeforeSizes) {
      line += ",\"";
      line += name;
      line += "\":" + JsonString(Utf8(store.Text(i, field)));
    }
    line += ",\"UnzippedKb\":" + JsonString(store.Size(i, SizeField::UnzippedKb).Text());
    line += ",\"ZippedKb\":" + JsonString(store.Size(i, SizeField::ZippedKb).Text());
    line += ",\"Topic\":" + JsonString(Utf8(store.Text(i, TextField::Topic))) + "}\n";
    std::cout << line;
  }
}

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

int List(const TitleStore& store, const Arguments& args) {
  std::optional<SystemFlags> flags = ParseSystems(args.Option("--systems").value_or("win95,win98"));
  if (!flags) return UsageError("unknown system in --systems");
  auto text = args.Option("--text");
  auto category = args.Option("--category");
  if (text && category) return UsageError("--text and --category exclude each other");
  const bool fold_accents = args.Option("--fold-accents").has_value();
  if (fold_accents && !text) return UsageError("--fold-accents goes with --text");
  std::vector<std::int64_t> found;
  if (!text && !category) {
    found = ListSelectedRecords(store, BuildFilterCodes(*flags));
  } else {
    // As the menu's search: no system selected means all of them.
    if (!flags->AnyOn()) *flags = AllSystemFlags();
    std::string filter = BuildFilterCodes(*flags);
    if (!text) {
      found = SearchByCategory(store, filter, Utf8ToWindows1252(*category));
    } else if (fold_accents) {
      found = SearchByTextFoldingAccents(store, filter, ApplyBlankRule(Utf8ToWindows1252(*text)));
    } else {
      found = SearchByText(store, filter, ApplyBlankRule(Utf8ToWindows1252(*text)));
    }
  }
  SortByEntryText(store, found);
  std::string out;
  for (std::int64_t index : found) {
    out += std::to_string(index);
    out += '\t';
    out += Utf8(TitleEntryText(store, index));
    out += '\n';
    if (out.size() > (1 << 16)) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out;
  return 0;
}

// A bad INDEX: the reason and the subcommand's own usage line.
int BadIndex(std::string_view text, std::int64_t record_count, const char* usage) {
  std::cerr << "qobcat: " << BadIndexMessage(text, record_count) << "\nusage: " << usage << "\n";
  return 2;
}

constexpr const char* kDetailsUsage = "qobcat details INDEX [--file F]";

int Details(const TitleStore& store, const Arguments& args) {
  if (args.positional.size() != 1) return UsageError("details takes one INDEX");
  auto index = ParseRecordIndex(args.positional[0], store.RecordCount());
  if (!index) return BadIndex(args.positional[0], store.RecordCount(), kDetailsUsage);
  TitleDetails d = DetailsOf(store, *index);
  std::cout << "{\"lblArchivo\":" << JsonString(Utf8(d.archivo)) << ",\"lblZipped\":" << JsonString(d.zipped)
            << ",\"lblUnzipped\":" << JsonString(d.unzipped) << ",\"lblCarpeta\":" << JsonString(Utf8(d.carpeta))
            << ",\"lblSystem\":" << JsonString(Utf8(d.system))
            << ",\"descripcion_de_fichero\":" << JsonString(Utf8(d.description))
            << ",\"txtDestino\":" << JsonString(Utf8(d.destination)) << "}\n";
  return 0;
}

// The words after the subcommand, options other than --file given back in order, for the install subcommands.
std::vector<std::string> Rest(const Arguments& args) {
  std::vector<std::string> rest = args.positional;
  for (const auto& [key, value] : args.options) {
    if (key == "--file") continue;
    rest.push_back(key);
    if (!IsFlag(key)) rest.push_back(value);
  }
  return rest;
}

// Every subcommand: its name, whether it takes the catalog as a plain FILE word, and what it does.
struct Subcommand {
  std::string_view name;
  bool file_word;
  int (*run)(const TitleStore& store, const Arguments& args, const Disc& disc);
};

constexpr Subcommand kSubcommands[] = {
    {"dump", true,
     [](const TitleStore& store, const Arguments&, const Disc&) {
       Dump(store);
       return 0;
     }},
    {"count", true,
     [](const TitleStore& store, const Arguments&, const Disc&) {
       std::cout << store.RecordCount() << "\n";
       return 0;
     }},
    {"list", false, [](const TitleStore& store, const Arguments& args, const Disc&) { return List(store, args); }},
    {"details", false,
     [](const TitleStore& store, const Arguments& args, const Disc&) { return Details(store, args); }},
    {"command", false,
     [](const TitleStore& store, const Arguments& args, const Disc&) {
       return RunCommandSubcommand(store, Rest(args), std::cout, std::cerr);
     }},
    {"install", false,
     [](const TitleStore& store, const Arguments& args, const Disc& disc) {
       return RunInstallSubcommand(store, disc, Rest(args), std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
     }},
    {"verify", false,
     [](const TitleStore& store, const Arguments& args, const Disc& disc) {
       return RunVerifySubcommand(store, disc, Rest(args), std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
     }},
    {"export", false,
     [](const TitleStore& store, const Arguments& args, const Disc& disc) {
       return RunExportSubcommand(store, disc, Rest(args), std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
     }},
    {"run", false,
     [](const TitleStore& store, const Arguments& args, const Disc&) {
       return RunRunSubcommand(store, Rest(args), std::cout, std::cerr);
     }},
    {"check", false,
     [](const TitleStore& store, const Arguments& args, const Disc& disc) {
       return RunCheckSubcommand(store, disc, Rest(args), std::cout, std::cerr);
     }},
    {"ls", false,
     [](const TitleStore& store, const Arguments& args, const Disc& disc) {
       return RunLsSubcommand(store, disc, Rest(args), std::cout, std::cerr);
     }},
    {"show", false,
     [](const TitleStore& store, const Arguments& args, const Disc& disc) {
       return RunShowSubcommand(store, disc, Rest(args), std::cout, std::cerr);
     }},
};

int Run(std::vector<std::string> words) {
  // Options of the disc come before the command.
  std::optional<std::filesystem::path> disc_location;
  bool verbose = false;
  while (!words.empty() && (words[0] == "--disc" || words[0] == "-v")) {
    if (words[0] == "-v") {
      verbose = true;
      words.erase(words.begin());
      continue;
    }
    if (words.size() < 2) return UsageError("option --disc needs a value");
    disc_location = words[1];
    words.erase(words.begin(), words.begin() + 2);
  }
  if (words.empty()) return UsageError("no command");
  const std::string& command = words[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "qobcat " QOB_VERSION "\n";
    return 0;
  }
  const Subcommand* subcommand = nullptr;
  for (const Subcommand& candidate : kSubcommands) {
    if (candidate.name == command) subcommand = &candidate;
  }
  if (subcommand == nullptr) return UsageError("unknown command " + command);
  std::string error;
  auto args = ParseArguments({words.begin() + 1, words.end()}, error);
  if (!args) return UsageError(error);

  std::filesystem::path file;
  if (subcommand->file_word) {
    if (args->positional.size() > 1 || !args->options.empty()) return UsageError(command + " takes at most one FILE");
    if (args->positional.size() == 1) file = args->positional[0];
  } else if (auto named = args->Option("--file")) {
    file = *named;
  }
  if (disc_location && !file.empty()) return UsageError("--disc and a catalog FILE exclude each other");

  // The disc: the one named, else the folder of the catalog file named, else the current folder.
  std::unique_ptr<Disc> disc;
  if (disc_location) {
    Result<std::unique_ptr<Disc>> opened = OpenDisc(*disc_location);
    if (!opened) {
      std::cerr << "qobcat: " << opened.error().Message() << "\n";
      return 1;
    }
    disc = std::move(*opened);
  } else {
    disc =
        OpenMenuFolder(file.empty() ? std::filesystem::current_path() : std::filesystem::absolute(file).parent_path());
  }
  for (const std::string& notice : disc->Notices()) std::cerr << "qobcat: warning: " << notice << "\n";
  if (verbose) std::cerr << "qobcat: menu folder " << disc->MenuFolderChoice() << "\n";

  TitleStore store;
  std::optional<CatalogError> failure = file.empty() ? LoadCatalogFromDisc(store, *disc) : LoadCatalogFile(store, file);
  if (failure) {
    std::cerr << "qobcat: " << failure->Message() << "\n";
    return 1;
  }
  return subcommand->run(store, *args, *disc);
}

}  // namespace
}  // namespace qob

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  try {
    return qob::Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory is given up; saying so needs none.
    std::fputs("qobcat: out of memory\n", stderr);
    return 1;
  }
}
