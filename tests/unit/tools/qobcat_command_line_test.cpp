// qobcat's words read by its one parser: every usage error of every subcommand, with its status and its message,
// and what an accepted command line leaves in the CommandLine. No process, no catalog.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/qobcat/command_line.h"

namespace qob {
namespace {

std::string Words(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += "[" + word + "]";
  return text;
}

// The message of a usage error of a subcommand: the reason, then its usage line.
std::string Because(const std::string& why, const char* usage) {
  return "qobcat: " + why + "\nusage: " + usage + "\n";
}

// The message of a word a subcommand cannot take, for those that name no reason: the usage line alone.
std::string Usage(const char* usage) {
  return std::string("qobcat: usage: ") + usage + "\n";
}

// The message of a usage error of the command line as a whole: the reason, then the whole help text.
std::string Whole(const std::string& why) {
  return "qobcat: " + why + "\n" + kUsage;
}

constexpr const char* kList =
    "qobcat list [--file F] [--systems LIST] [--text TEXT [--fold-accents] | --category TEXT]";
constexpr const char* kDetails = "qobcat details INDEX [--file F]";
constexpr const char* kCommand = "qobcat command INDEX [--dest TEXT] [--file F]";
constexpr const char* kInstall = "qobcat install INDEX [--dest TEXT] [--file F]";
constexpr const char* kCheck = "qobcat check [--file F]";
constexpr const char* kLs = "qobcat ls INDEX [--file F]";
constexpr const char* kShow = "qobcat show INDEX [ENTRY] [--file F]";
constexpr const char* kVerify = "qobcat [--disc DISC] verify [--format text|json|csv]";
constexpr const char* kExport = "qobcat [--disc DISC] export --format csv|json|dat [--verify]";
constexpr const char* kRun = "qobcat run INDEX [--dest TEXT] [--program NAME] [--dry-run] [--file F]";
constexpr const char* kShelf = "qobcat shelf [--shelf FILE] add|list|search|remove|update|rebuild ...";
constexpr const char* kShelfAdd = "qobcat shelf [--shelf FILE] add DISC|FOLDER...";
constexpr const char* kShelfSearch =
    "qobcat shelf [--shelf FILE] search [--systems LIST] [--fold-accents | --category] TEXT";
constexpr const char* kShelfList = "qobcat shelf [--shelf FILE] list";

TEST(QobcatCommandLine, EveryUsageErrorHasStatusTwoAndItsMessage) {
  struct Case {
    std::vector<std::string> words;
    std::string message;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      // The command line as a whole.
      {{}, Whole("no command")},
      {{"-v"}, Whole("no command")},
      {{"--disc"}, Whole("option --disc needs a value")},
      {{"frobnicate"}, Whole("unknown command frobnicate")},
      {{"--file", "x", "count"}, Whole("unknown command --file")},
      {{"--disc", "d", "count", "c.txt"}, Whole("--disc and a catalog FILE exclude each other")},
      {{"--disc", "d", "list", "--file", "c.txt"}, Whole("--disc and a catalog FILE exclude each other")},
      // dump and count: one FILE word, no option.
      {{"dump", "a", "b"}, Because("dump takes at most one FILE", "qobcat dump [FILE]")},
      {{"count", "--file", "x"}, Because("count takes at most one FILE", "qobcat count [FILE]")},
      {{"count", "--fold-accents"}, Because("count takes at most one FILE", "qobcat count [FILE]")},
      // list: its options, how they go together, no positional word.
      {{"list", "--file"}, Because("option --file needs a value", kList)},
      {{"list", "--text"}, Because("option --text needs a value", kList)},
      {{"list", "--systems", "beos"}, Because("unknown system in --systems", kList)},
      {{"list", "--systems", "dos,,win95"}, Because("unknown system in --systems", kList)},
      {{"list", "--text", "a", "--category", "b"}, Because("--text and --category exclude each other", kList)},
      {{"list", "--fold-accents"}, Because("--fold-accents goes with --text", kList)},
      {{"list", "--category", "b", "--fold-accents"}, Because("--fold-accents goes with --text", kList)},
      {{"list", "--dest", "x"}, Usage(kList)},
      {{"list", "extra"}, Usage(kList)},
      {{"list", "--disc", "d"}, Usage(kList)},
      // details: one INDEX.
      {{"details"}, Because("details takes one INDEX", kDetails)},
      {{"details", "0", "1"}, Because("details takes one INDEX", kDetails)},
      {{"details", "0", "--text", "x"}, Usage(kDetails)},
      // command and install: INDEX and --dest.
      {{"command"}, Because("command needs a record INDEX", kCommand)},
      {{"command", "0", "1"}, Usage(kCommand)},
      {{"command", "0", "--dest"}, Because("option --dest needs a value", kCommand)},
      {{"command", "0", "--bogus", "v"}, Usage(kCommand)},
      {{"install"}, Because("install needs a record INDEX", kInstall)},
      {{"install", "0", "--program", "x"}, Usage(kInstall)},
      {{"install", "0", "--dry-run"}, Usage(kInstall)},
      // check: nothing but --file.
      {{"check", "extra"}, Usage(kCheck)},
      {{"check", "--dest", "x"}, Usage(kCheck)},
      // ls: INDEX; show: INDEX [ENTRY].
      {{"ls"}, Because("ls needs a record INDEX", kLs)},
      {{"ls", "0", "LEEME.TXT"}, Usage(kLs)},
      {{"show"}, Because("show needs a record INDEX", kShow)},
      {{"show", "0", "A", "B"}, Usage(kShow)},
      {{"show", "0", "--dest", "x"}, Usage(kShow)},
      // verify and export: their formats; --verify is export's.
      {{"verify", "3"}, Usage(kVerify)},
      {{"verify", "--format", "xml"}, Because("unknown format xml", kVerify)},
      {{"verify", "--format", "dat"}, Because("unknown format dat", kVerify)},
      {{"verify", "--format"}, Because("option --format needs a value", kVerify)},
      {{"verify", "--verify"}, Usage(kVerify)},
      {{"export"}, Because("export needs --format csv, json or dat", kExport)},
      {{"export", "--verify"}, Because("export needs --format csv, json or dat", kExport)},
      {{"export", "--format", "text"}, Because("unknown format text", kExport)},
      {{"export", "--format", "csv", "x"}, Usage(kExport)},
      // run: INDEX, --dest, --program, --dry-run.
      {{"run"}, Because("run needs a record INDEX", kRun)},
      {{"run", "0", "1"}, Because("unexpected 1", kRun)},
      {{"run", "0", "--bogus"}, Because("unexpected --bogus", kRun)},
      {{"run", "0", "--verify"}, Because("unexpected --verify", kRun)},
      {{"run", "0", "--dest"}, Because("option --dest needs a value", kRun)},
      {{"run", "0", "--program"}, Because("option --program needs a value", kRun)},
      // shelf: its own command word, then that command's words; --shelf FILE before or among them.
      {{"shelf"}, Because("shelf needs a command", kShelf)},
      {{"shelf", "--shelf"}, Because("option --shelf needs a value", kShelf)},
      {{"shelf", "--shelf", "f.sqlite"}, Because("shelf needs a command", kShelf)},
      {{"shelf", "find", "x"}, Because("unknown shelf command find", kShelf)},
      {{"--disc", "d", "shelf", "list"}, Whole("--disc does not go with shelf, which reads the discs on the shelf")},
      {{"shelf", "add"}, Because("shelf add needs a DISC", kShelfAdd)},
      {{"shelf", "add", "--fold-accents", "d"}, Because("unexpected --fold-accents", kShelfAdd)},
      {{"shelf", "list", "extra"}, Because("unexpected extra", kShelfList)},
      {{"shelf", "list", "--shelf"}, Because("option --shelf needs a value", kShelfList)},
      {{"shelf", "search"}, Because("shelf search needs a TEXT", kShelfSearch)},
      {{"shelf", "search", "a", "b"}, Because("unexpected b", kShelfSearch)},
      {{"shelf", "search", "--text", "a"}, Because("unexpected --text", kShelfSearch)},
      {{"shelf", "search", "--fold-accents", "--category", "a"},
       Because("--fold-accents and --category exclude each other", kShelfSearch)},
      {{"shelf", "search", "--systems", "beos", "a"}, Because("unknown system in --systems", kShelfSearch)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Words(c.words));
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_FALSE(line.Ok());
    EXPECT_EQ(line.exit_status, 2);
    EXPECT_EQ(line.usage_error, c.message);
  }
}

// A record INDEX is checked once the catalog is read: every subcommand that takes one refuses the same texts, with
// its own usage line.
TEST(QobcatCommandLine, ABadIndexIsAUsageErrorOnceTheCatalogIsKnown) {
  struct IndexTaker {
    const char* name;
    const char* usage;
  };
  const IndexTaker subcommands[] = {{"details", kDetails}, {"command", kCommand}, {"install", kInstall},
                                    {"ls", kLs},           {"show", kShow},       {"run", kRun}};
  struct Case {
    std::string index;
    std::optional<std::int64_t> resolved;  // none: refused
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"2", 2},
      {"002", 2},
      {"3", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1x", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const IndexTaker& subcommand : subcommands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(subcommand.name) + " [" + c.index + "]");
      CommandLine line = ParseCommandLine({subcommand.name, c.index});
      ASSERT_TRUE(line.Ok()) << line.usage_error;
      EXPECT_FALSE(line.index);
      ResolveRecordIndex(line, 3);
      EXPECT_EQ(line.index, c.resolved);
      if (c.resolved) {
        EXPECT_EQ(line.exit_status, 0);
        EXPECT_EQ(line.usage_error, "");
      } else {
        EXPECT_EQ(line.exit_status, 2);
        EXPECT_EQ(line.usage_error,
                  Because("no record with index \"" + c.index + "\" (the catalog has 3)", subcommand.usage));
      }
    }
  }
}

// What accepted words leave in the CommandLine: options anywhere after the subcommand, values taken whatever they
// look like, the last of a repeated option.
TEST(QobcatCommandLine, AcceptedWordsFillTheCommandLine) {
  const std::string kNoDisc = "(none)";
  struct Case {
    std::vector<std::string> words;
    qob::Subcommand command;
    std::string disc;
    bool verbose;
    std::string file;
    std::string index;
    std::string entry;
    std::string dest;
    std::string text;
    std::string category;
    std::string program;
    bool flag;  // --fold-accents, --verify or --dry-run, whichever the subcommand has
  };
  const std::vector<Case> cases = {
      {{"count"}, qob::Subcommand::kCount, kNoDisc, false, "", "", "", "", "", "", "", false},
      {{"-v", "--disc", "a.iso", "-v", "count"},
       qob::Subcommand::kCount,
       "a.iso",
       true,
       "",
       "",
       "",
       "",
       "",
       "",
       "",
       false},
      {{"dump", "c.txt"}, qob::Subcommand::kDump, kNoDisc, false, "c.txt", "", "", "", "", "", "", false},
      {{"list", "--fold-accents", "--file", "c.txt", "--text", "--category"},
       qob::Subcommand::kList,
       kNoDisc,
       false,
       "c.txt",
       "",
       "",
       "",
       "--category",
       "",
       "",
       true},
      {{"list", "--category", "JUEGOS"},
       qob::Subcommand::kList,
       kNoDisc,
       false,
       "",
       "",
       "",
       "",
       "",
       "JUEGOS",
       "",
       false},
      {{"details", "--file", "c.txt", "7"},
       qob::Subcommand::kDetails,
       kNoDisc,
       false,
       "c.txt",
       "7",
       "",
       "",
       "",
       "",
       "",
       false},
      {{"command", "--dest", "", "0"}, qob::Subcommand::kCommand, kNoDisc, false, "", "0", "", "", "", "", "", false},
      {{"install", "1", "--dest", "C:\\A", "--dest", "C:\\B"},
       qob::Subcommand::kInstall,
       kNoDisc,
       false,
       "",
       "1",
       "",
       "C:\\B",
       "",
       "",
       "",
       false},
      {{"show", "-1", "README.TXT"},
       qob::Subcommand::kShow,
       kNoDisc,
       false,
       "",
       "-1",
       "README.TXT",
       "",
       "",
       "",
       "",
       false},
      {{"export", "--verify", "--format", "dat"},
       qob::Subcommand::kExport,
       kNoDisc,
       false,
       "",
       "",
       "",
       "",
       "",
       "",
       "",
       true},
      {{"run", "4", "--dry-run", "--program", "--dest", "--dest", "D"},
       qob::Subcommand::kRun,
       kNoDisc,
       false,
       "",
       "4",
       "",
       "D",
       "",
       "",
       "--dest",
       true},
      {{"--disc", "d", "--help", "whatever"}, qob::Subcommand::kHelp, "d", false, "", "", "", "", "", "", "", false},
      {{"help"}, qob::Subcommand::kHelp, kNoDisc, false, "", "", "", "", "", "", "", false},
      {{"-h"}, qob::Subcommand::kHelp, kNoDisc, false, "", "", "", "", "", "", "", false},
      {{"--version"}, qob::Subcommand::kVersion, kNoDisc, false, "", "", "", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Words(c.words));
    const CommandLine line = ParseCommandLine(c.words);
    ASSERT_TRUE(line.Ok()) << line.usage_error;
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.disc ? line.disc->string() : kNoDisc, c.disc);
    EXPECT_EQ(line.verbose, c.verbose);
    EXPECT_EQ(line.file.string(), c.file);
    EXPECT_EQ(line.index_text.value_or(""), c.index);
    EXPECT_EQ(line.entry.value_or(""), c.entry);
    EXPECT_EQ(line.dest.value_or(""), c.dest);
    EXPECT_EQ(line.text.value_or(""), c.text);
    EXPECT_EQ(line.category.value_or(""), c.category);
    EXPECT_EQ(line.program.value_or(""), c.program);
    EXPECT_EQ(line.fold_accents || line.verify || line.dry_run, c.flag);
  }
  // An empty --dest is a destination, not none.
  EXPECT_EQ(ParseCommandLine({"command", "--dest", "", "0"}).dest, std::optional<std::string>(""));
}

// --systems names the systems of the list; without it, the menu's default; formats as verify and export name them.
TEST(QobcatCommandLine, ShelfWordsFillTheCommandLine) {
  struct Case {
    std::vector<std::string> words;
    ShelfCommand command;
    std::string shelf_file;  // "" when not given
    std::vector<std::string> discs;
    std::string text;  // "" when not given
    bool fold_accents;
    bool category;
    std::string filter;
  };
  const std::vector<Case> cases = {
      {{"shelf", "list"}, ShelfCommand::kList, "", {}, "", false, false, "45"},
      {{"shelf", "--shelf", "a.sqlite", "update"}, ShelfCommand::kUpdate, "a.sqlite", {}, "", false, false, "45"},
      {{"shelf", "rebuild", "--shelf", "b.sqlite"}, ShelfCommand::kRebuild, "b.sqlite", {}, "", false, false, "45"},
      {{"shelf", "add", "x.iso", "-", "dir/"}, ShelfCommand::kAdd, "", {"x.iso", "-", "dir/"}, "", false, false, "45"},
      {{"shelf", "remove", "--", "--odd"}, ShelfCommand::kRemove, "", {"--odd"}, "", false, false, "45"},
      {{"shelf", "search", "música"}, ShelfCommand::kSearch, "", {}, "música", false, false, "45"},
      {{"shelf", "search", "--fold-accents", "--systems", "dos,linux", "ab"},
       ShelfCommand::kSearch,
       "",
       {},
       "ab",
       true,
       false,
       "018"},
      {{"shelf", "search", "--category", "--systems", "none", "--", "--x"},
       ShelfCommand::kSearch,
       "",
       {},
       "--x",
       false,
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Words(c.words));
    const CommandLine line = ParseCommandLine(c.words);
    ASSERT_TRUE(line.Ok()) << line.usage_error;
    EXPECT_EQ(line.command, Subcommand::kShelf);
    EXPECT_EQ(line.shelf_command, c.command);
    EXPECT_EQ(line.shelf_file.value_or("").string(), c.shelf_file);
    EXPECT_EQ(line.discs, c.discs);
    EXPECT_EQ(line.text.value_or(""), c.text);
    EXPECT_EQ(line.fold_accents, c.fold_accents);
    EXPECT_EQ(line.category_search, c.category);
    if (c.command == ShelfCommand::kSearch) {
      EXPECT_EQ(BuildFilterCodes(line.systems), c.filter);
    }
  }
}

TEST(QobcatCommandLine, SystemsAndFormatsAreReadIntoTheirValues) {
  const CommandLine by_default = ParseCommandLine({"list"});
  EXPECT_TRUE(by_default.systems.IsOn(OperatingSystem::Win95));
  EXPECT_TRUE(by_default.systems.IsOn(OperatingSystem::Win98));
  EXPECT_FALSE(by_default.systems.IsOn(OperatingSystem::DOS));
  EXPECT_FALSE(ParseCommandLine({"list", "--systems", "none"}).systems.AnyOn());
  const CommandLine named = ParseCommandLine({"list", "--systems", "dos,linux"});
  EXPECT_TRUE(named.systems.IsOn(OperatingSystem::DOS));
  EXPECT_TRUE(named.systems.IsOn(OperatingSystem::Linux));
  EXPECT_FALSE(named.systems.IsOn(OperatingSystem::Win95));

  struct Case {
    std::vector<std::string> words;
    std::optional<OutputFormat> format;
  };
  const std::vector<Case> cases = {
      {{"verify"}, std::nullopt},
      {{"verify", "--format", "text"}, OutputFormat::kText},
      {{"verify", "--format", "json"}, OutputFormat::kJson},
      {{"verify", "--format", "csv", "--format", "json"}, OutputFormat::kJson},
      {{"export", "--format", "csv"}, OutputFormat::kCsv},
      {{"export", "--format", "dat"}, OutputFormat::kDat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Words(c.words));
    const CommandLine line = ParseCommandLine(c.words);
    ASSERT_TRUE(line.Ok()) << line.usage_error;
    EXPECT_EQ(line.format, c.format);
  }
}

}  // namespace
}  // namespace qob
