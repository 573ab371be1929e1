#include "tools/qobcat/shelf_commands.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "selection/search.h"
#include "selection/system_filter.h"
#include "shelf/shelf.h"
#include "text/windows1252.h"
#include "tools/qobcat/terminal_text.h"

namespace qob {
namespace {

namespace fs = std::filesystem;

// Search's own exit status for trouble, as grep's: 1 already means "nothing found".
constexpr int kSearchTrouble = 2;

std::string Shown(const std::string& host_text) {
  return TerminalText(host_text);
}

// A Windows-1252 entry text as a terminal line shows it. Both the decoding and TerminalText go code point by code
// point, so the text is its bytes' terminal forms one after another, each made once.
void AppendTerminalEntry(std::string& out, std::string_view entry) {
  static const std::array<std::string, 256> kForms = [] {
    std::array<std::string, 256> forms;
    for (std::size_t b = 0; b < forms.size(); ++b) {
      forms[b] = TerminalText(Windows1252ToUtf8(std::string(1, static_cast<char>(b))));
    }
    return forms;
  }();
  // Runs of printable ASCII, most of an entry, are their own terminal form.
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const auto byte = static_cast<unsigned char>(entry[i]);
    if (byte >= 0x20 && byte < 0x7F) continue;
    out.append(entry.substr(plain_from, i - plain_from));
    out += kForms[byte];
    plain_from = i + 1;
  }
  out.append(entry.substr(plain_from));
}

void Say(std::ostream& err, const Error& error) {
  err << "qobcat: " << Shown(error.Message()) << "\n";
}

// One line of progress, drawn over the last one.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}
  ~ProgressLine() { Clear(); }
  void Show(std::size_t number, std::size_t count, const std::string& path) {
    if (!shown_) return;
    err_ << "\r\033[K[" << number << "/" << count << "] " << Shown(path) << std::flush;
    drawn_ = true;
  }
  // Before a message of its own line.
  void Clear() {
    if (drawn_) err_ << "\r\033[K" << std::flush;
    drawn_ = false;
  }

 private:
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
};

// "1 disc" or "3 discs".
std::string Discs(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " disc" : " discs");
}

int Add(Shelf& shelf, const CommandLine& line, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  int status = 0;
  std::vector<fs::path> discs;
  for (const std::string& word : line.discs) {
    Result<std::vector<fs::path>> found = FindDiscs(word);
    if (!found) {
      Say(err, found.error());
      status = 1;
      continue;
    }
    if (found->empty()) {
      Say(err, Error{"no disc in", word, "no image, catalog, description file or archive", ErrorKind::kNotFound});
      status = 1;
    }
    discs.insert(discs.end(), found->begin(), found->end());
  }
  std::size_t added = 0, reread = 0, unchanged = 0, failed = 0;
  ProgressLine progress(err, err_is_terminal);
  for (std::size_t i = 0; i < discs.size(); ++i) {
    progress.Show(i + 1, discs.size(), discs[i].string());
    Result<AddOutcome> outcome = shelf.AddDisc(discs[i]);
    if (!outcome) {
      progress.Clear();
      Say(err, outcome.error());
      ++failed;
      status = 1;
      continue;
    }
    if (*outcome != AddOutcome::kUnchanged) progress.Clear();
    switch (*outcome) {
      case AddOutcome::kAdded:
        ++added;
        out << "added: " << Shown(discs[i].string()) << '\n';
        break;
      case AddOutcome::kReread:
        ++reread;
        out << "read again: " << Shown(discs[i].string()) << '\n';
        break;
      case AddOutcome::kUnchanged:
        ++unchanged;
        break;
    }
  }
  progress.Clear();
  if (discs.empty()) return status;
  out << Discs(added) << " added, " << reread << " read again, " << unchanged << " unchanged";
  if (failed > 0) out << ", " << failed << " not added";
  out << '\n';
  return status;
}

int List(Shelf& shelf, std::ostream& out, std::ostream& err) {
  Result<std::vector<ShelfDisc>> discs = shelf.Discs();
  if (!discs) {
    Say(err, discs.error());
    return 1;
  }
  for (const ShelfDisc& disc : *discs) {
    out << Shown(disc.path) << '\t' << disc.titles << '\t' << DiscStateName(disc.state) << '\n';
  }
  // The list says how the shelf stands: a file whose pages lie loses titles from searches without a word.
  if (std::optional<Error> damage = shelf.Check()) {
    Say(err, *damage);
    return 1;
  }
  return 0;
}

int Search(Shelf& shelf, const CommandLine& line, std::ostream& out, std::ostream& err) {
  // As the menu's search: no system selected means all of them.
  SystemFlags flags = line.systems;
  if (!flags.AnyOn()) flags = AllSystemFlags();
  ShelfQuery query;
  query.filter_codes = BuildFilterCodes(flags);
  const std::string text = Utf8ToWindows1252(*line.text);
  if (line.category_search) {
    query.kind = ShelfSearchKind::kCategory;
    query.text = text;
  } else {
    query.kind = line.fold_accents ? ShelfSearchKind::kFoldingAccents : ShelfSearchKind::kText;
    query.text = ApplyBlankRule(text);
  }
  // The lines go out in blocks; a disc's path is made printable once for all its lines.
  std::string lines;
  std::string last_disc;  // a copy: a record's texts last only as long as the call that hands it over
  std::string shown_disc;
  bool first = true;
  Result<std::size_t> found = shelf.Search(query, [&](const ShelfHitView& hit) {
    if (first || hit.disc != last_disc) {
      last_disc.assign(hit.disc);
      shown_disc = Shown(last_disc);
      first = false;
    }
    lines += shown_disc;
    lines += '\t';
    char number[24];
    lines.append(number, std::to_chars(number, number + sizeof number, hit.index).ptr);
    lines += '\t';
    AppendTerminalEntry(lines, hit.entry_text);
    lines += '\n';
    if (lines.size() > (1 << 16)) {
      out << lines;
      lines.clear();
    }
    return true;
  });
  if (!found) {
    Say(err, found.error());
    return kSearchTrouble;
  }
  out << lines;
  return *found == 0 ? 1 : 0;
}

int Remove(Shelf& shelf, const CommandLine& line, std::ostream& err) {
  int status = 0;
  for (const std::string& word : line.discs) {
    Result<bool> removed = shelf.RemoveDisc(word);
    if (!removed) {
      Say(err, removed.error());
      status = 1;
    } else if (!*removed) {
      err << "qobcat: not on the shelf: " << Shown(ShelfPathOf(word)) << "\n";
      status = 1;
    }
  }
  return status;
}

// What an update or a rebuild did that a person should hear of.
int Report(const UpdateReport& report, std::ostream& err) {
  for (const std::string& path : report.missing) err << "qobcat: missing: " << Shown(path) << "\n";
  for (const Error& error : report.failed) Say(err, error);
  return report.failed.empty() ? 0 : 1;
}

}  // namespace

int RunShelfSubcommand(const CommandLine& line, std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const fs::path file = line.shelf_file.value_or(DefaultShelfFile());
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  // Reading a shelf that was never made finds nothing, and makes nothing.
  if (!exists) {
    switch (line.shelf_command) {
      case ShelfCommand::kList:
      case ShelfCommand::kUpdate:
        return 0;
      case ShelfCommand::kSearch:
        return 1;
      case ShelfCommand::kRemove:
        for (const std::string& word : line.discs) {
          err << "qobcat: not on the shelf: " << Shown(ShelfPathOf(word)) << "\n";
        }
        return 1;
      case ShelfCommand::kRebuild:
        err << "qobcat: no shelf at " << Shown(file.string()) << "\n";
        return 1;
      case ShelfCommand::kAdd:
        break;
    }
  }
  if (line.shelf_command == ShelfCommand::kRebuild) {
    ProgressLine progress(err, err_is_terminal);
    Result<UpdateReport> report =
        RebuildShelf(file, [&progress](std::size_t number, std::size_t count, const std::string& path) {
          progress.Show(number, count, path);
        });
    progress.Clear();
    if (!report) {
      Say(err, report.error());
      return 1;
    }
    return Report(*report, err);
  }
  // Reading works from a folder that cannot be written.
  const bool only_reading = line.shelf_command == ShelfCommand::kList || line.shelf_command == ShelfCommand::kSearch;
  Result<std::unique_ptr<Shelf>> shelf =
      Shelf::Open(file, only_reading ? ShelfAccess::kReadOnly : ShelfAccess::kReadWrite);
  if (!shelf) {
    Say(err, shelf.error());
    return line.shelf_command == ShelfCommand::kSearch ? kSearchTrouble : 1;
  }
  switch (line.shelf_command) {
    case ShelfCommand::kAdd:
      return Add(**shelf, line, out, err, err_is_terminal);
    case ShelfCommand::kList:
      return List(**shelf, out, err);
    case ShelfCommand::kSearch:
      return Search(**shelf, line, out, err);
    case ShelfCommand::kRemove:
      return Remove(**shelf, line, err);
    case ShelfCommand::kUpdate: {
      if (std::optional<Error> damage = (*shelf)->Check()) {
        Say(err, *damage);
        return 1;
      }
      ProgressLine progress(err, err_is_terminal);
      Result<UpdateReport> report =
          (*shelf)->Update([&progress](std::size_t number, std::size_t count, const std::string& path) {
            progress.Show(number, count, path);
          });
      progress.Clear();
      if (!report) {
        Say(err, report.error());
        return 1;
      }
      return Report(*report, err);
    }
    case ShelfCommand::kRebuild:
      break;
  }
  return 0;
}

}  // namespace qob
