#include "tools/qobcat/audit_commands.h"

#include <chrono>
#include <map>
#include <optional>

#include "archive/archive_listing.h"
#include "audit/disc_audit.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/terminal_text.h"

namespace qob {
namespace {

// A progress line on err, at most ten times a second, wiped at the end.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}
  ~ProgressLine() {
    if (drawn_) err_ << "\r\033[K" << std::flush;
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const DiscAuditProgress& progress) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    err_ << "\r\033[Kverifying: " << progress.titles_done << "/" << progress.titles_total << " titles, "
         << progress.bytes_done / (1024 * 1024) << " MB read" << std::flush;
  }

 private:
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

DiscAudit Audit(const TitleStore& store, const Disc& disc, std::ostream& err, bool show_progress) {
  ProgressLine line(err, show_progress);
  DiscAuditOptions options;
  options.on_progress = [&line](const DiscAuditProgress& progress) { line.Show(progress); };
  return AuditDisc(store, disc, options);
}

std::string MethodsText(const ArchiveAudit& archive, bool with_installable) {
  std::string text;
  for (const MethodUse& use : archive.methods) {
    if (!text.empty()) text += with_installable ? ", " : " ";
    text += MethodName(use.method, archive.kind);
    if (with_installable && !use.installable) text += " (not installable)";
  }
  return text;
}

bool AllInstallable(const ArchiveAudit& archive) {
  for (const MethodUse& use : archive.methods) {
    if (!use.installable) return false;
  }
  return true;
}

std::string Join(const std::vector<std::int64_t>& numbers, const char* between) {
  std::string text;
  for (std::int64_t n : numbers) {
    if (!text.empty()) text += between;
    text += std::to_string(n);
  }
  return text;
}

std::string Problems(const ArchiveAudit& archive, const char* between) {
  std::string text;
  for (const auto* list : {&archive.refused, &archive.failed}) {
    for (const EntryIssue& issue : *list) {
      if (!text.empty()) text += between;
      text += issue.name + ": " + issue.reason;
    }
  }
  return text;
}

std::string JoinTexts(const std::vector<std::string>& texts, const char* between) {
  std::string text;
  for (const std::string& t : texts) {
    if (!text.empty()) text += between;
    text += t;
  }
  return text;
}

std::string ImageLine(const ImageAudit& image) {
  if (image.declared == 0)
    return "the image declares no volume size; it holds " + std::to_string(image.actual) + " bytes";
  if (image.actual < image.declared) {
    return "the image is cut short: its volume descriptor says " + std::to_string(image.declared) +
           " bytes, the image holds " + std::to_string(image.actual);
  }
  return "the image holds the " + std::to_string(image.declared) + " bytes its volume descriptor declares" +
         (image.actual > image.declared ? " (and " + std::to_string(image.actual - image.declared) + " more)" : "");
}

std::string SummaryLine(const DiscAudit& audit) {
  const std::int64_t titles = static_cast<std::int64_t>(audit.titles.size());
  std::string line = std::to_string(titles) + (titles == 1 ? " archive: " : " archives: ") +
                     std::to_string(titles - audit.Unsound()) + " sound, " + std::to_string(audit.Unsound()) +
                     " unsound, " + std::to_string(audit.WithWarnings()) + " with sizes unlike the catalog's, " +
                     std::to_string(audit.Duplicated()) + " sharing their bytes with another title";
  if (audit.without_archive > 0) {
    line += "; " + std::to_string(audit.without_archive) +
            (audit.without_archive == 1 ? " record names no archive" : " records name no archive");
  }
  if (audit.image) {
    line += audit.image->Complete() ? "; image complete" : "; image cut short";
    if (!audit.image->file.damage.empty()) line += ", damaged";
  }
  return line;
}

void WriteText(const DiscAudit& audit, std::ostream& out) {
  if (audit.image) {
    out << (audit.image->Complete() ? "" : "FAULT: ") << ImageLine(*audit.image) << "\n";
    const ImageFileCheck& file = audit.image->file;
    if (!file.damage.empty()) {
      out << "FAULT: the image is damaged: " << TerminalText(file.damage) << " (checked: " << file.checked << ")\n";
    } else if (!file.checked.empty()) {
      out << "the image agrees with its own check values (" << file.checked << ")\n";
    }
  }
  for (const TitleAudit& title : audit.titles) {
    const ArchiveAudit& archive = title.archive;
    out << title.index << "\t" << TerminalText(title.zip_path) << "\t" << FaultWord(archive.fault);
    if (!archive.reason.empty()) out << ": " << TerminalText(archive.reason);
    if (archive.fault == ArchiveFault::kNone || archive.fault == ArchiveFault::kEntries) {
      out << "\t" << archive.entries << (archive.entries == 1 ? " entry" : " entries");
      if (!archive.methods.empty()) out << " (" << MethodsText(archive, true) << ")";
      if (archive.encrypted > 0) out << ", " << archive.encrypted << " encrypted";
    }
    if (archive.checksums) out << "\t" << archive.size << " bytes, crc32 " << archive.checksums->Crc32Hex();
    out << "\n";
    for (const auto* list : {&archive.refused, &archive.failed}) {
      for (const EntryIssue& issue : *list) out << "  entry " << TerminalText(issue.name + ": " + issue.reason) << "\n";
    }
    for (const std::string& warning : title.warnings) out << "  warning: " << TerminalText(warning) << "\n";
    if (!title.same_bytes_as.empty()) out << "  same bytes as record " << Join(title.same_bytes_as, ", ") << "\n";
  }
  out << SummaryLine(audit) << "\n";
}

void WriteTitleJson(JsonWriter& json, const TitleAudit& title) {
  const ArchiveAudit& a = title.archive;
  json.BeginObject()
      .Key("index")
      .Number(title.index)
      .Member("file_name", title.file_name)
      .Member("zip_path", title.zip_path)
      .Key("found")
      .Bool(a.fault != ArchiveFault::kMissing)
      .Member("status", FaultWord(a.fault))
      .Key("sound")
      .Bool(a.Sound())
      .Member("reason", a.reason)
      .Key("size")
      .Number(a.size)
      .Key("entries")
      .Number(a.entries)
      .Key("packed_total")
      .Number(a.packed_total)
      .Key("unpacked_total")
      .Number(a.unpacked_total)
      .Key("encrypted")
      .Number(a.encrypted)
      .Key("methods")
      .BeginArray();
  for (const MethodUse& use : a.methods) {
    json.BeginObject()
        .Key("method")
        .Number(use.method)
        .Member("name", MethodName(use.method, a.kind))
        .Key("entries")
        .Number(use.entries)
        .Key("installable")
        .Bool(use.installable)
        .EndObject();
  }
  json.EndArray().Key("problems").BeginArray();
  for (const auto* list : {&a.refused, &a.failed}) {
    for (const EntryIssue& issue : *list)
      json.BeginObject().Member("entry", issue.name).Member("reason", issue.reason).EndObject();
  }
  json.EndArray().Key("checksums");
  if (a.checksums) {
    json.BeginObject()
        .Member("crc32", a.checksums->Crc32Hex())
        .Member("md5", a.checksums->md5)
        .Member("sha1", a.checksums->sha1)
        .EndObject();
  } else {
    json.Null();
  }
  json.Key("warnings").BeginArray();
  for (const std::string& warning : title.warnings) json.String(warning);
  json.EndArray().Key("same_bytes_as").BeginArray();
  for (std::int64_t index : title.same_bytes_as) json.Number(index);
  json.EndArray().EndObject();
}

void WriteJson(const DiscAudit& audit, std::ostream& out) {
  JsonWriter json;
  json.BeginObject().Key("titles").BeginArray(JsonWriter::Layout::kOnePerLine);
  for (const TitleAudit& title : audit.titles) {
    WriteTitleJson(json, title);
    json.Flush(out);
  }
  json.EndArray().Key("image");
  if (audit.image) {
    json.BeginObject()
        .Key("declared")
        .Number(audit.image->declared)
        .Key("actual")
        .Number(audit.image->actual)
        .Member("checked", audit.image->file.checked)
        .Member("damage", audit.image->file.damage)
        .Key("sound")
        .Bool(audit.image->Sound())
        .EndObject();
  } else {
    json.Null();
  }
  json.Key("summary")
      .BeginObject()
      .Key("archives")
      .Number(audit.titles.size())
      .Key("unsound")
      .Number(audit.Unsound())
      .Key("size_warnings")
      .Number(audit.WithWarnings())
      .Key("duplicated")
      .Number(audit.Duplicated())
      .Key("without_archive")
      .Number(audit.without_archive)
      .Key("sound")
      .Bool(audit.Sound())
      .EndObject()
      .EndObject()
      .Raw("\n");
  json.Flush(out);
}

void CsvRow(std::ostream& out, const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  out << line << "\r\n";
}

std::vector<std::string> ArchiveColumns(const TitleAudit& title) {
  const ArchiveAudit& a = title.archive;
  return {FaultWord(a.fault),
          a.reason,
          std::to_string(a.size),
          std::to_string(a.entries),
          std::to_string(a.packed_total),
          std::to_string(a.unpacked_total),
          std::to_string(a.encrypted),
          MethodsText(a, false),
          a.methods.empty() ? "" : (AllInstallable(a) ? "yes" : "no"),
          a.checksums ? a.checksums->Crc32Hex() : "",
          a.checksums ? a.checksums->md5 : "",
          a.checksums ? a.checksums->sha1 : "",
          Problems(a, "; "),
          JoinTexts(title.warnings, "; "),
          Join(title.same_bytes_as, " ")};
}

const std::vector<std::string> kArchiveHeader = {
    "status",      "reason", "size", "entries", "packed_total", "unpacked_total", "encrypted",    "methods",
    "installable", "crc32",  "md5",  "sha1",    "problems",     "warnings",       "same_bytes_as"};

void WriteCsv(const DiscAudit& audit, std::ostream& out) {
  std::vector<std::string> header = {"index", "file_name", "zip_path"};
  header.insert(header.end(), kArchiveHeader.begin(), kArchiveHeader.end());
  CsvRow(out, header);
  for (const TitleAudit& title : audit.titles) {
    std::vector<std::string> row = {std::to_string(title.index), title.file_name, title.zip_path};
    const std::vector<std::string> rest = ArchiveColumns(title);
    row.insert(row.end(), rest.begin(), rest.end());
    CsvRow(out, row);
  }
}

// What `details` shows for a record, with its names.
std::vector<std::pair<std::string, std::string>> DetailFields(const TitleStore& store, std::int64_t index) {
  const TitleDetails d = DetailsOf(store, index);
  return {{"lblArchivo", Windows1252ToUtf8(d.archivo)},
          {"lblZipped", d.zipped},
          {"lblUnzipped", d.unzipped},
          {"lblCarpeta", Windows1252ToUtf8(d.carpeta)},
          {"lblSystem", Windows1252ToUtf8(d.system)},
          {"descripcion_de_fichero", Windows1252ToUtf8(d.description)},
          {"txtDestino", Windows1252ToUtf8(d.destination)}};
}

void ExportCsv(const TitleStore& store, const DiscAudit* audit, std::ostream& out) {
  std::vector<std::string> header = {"index",       "Title",      "lblArchivo", "lblZipped",
                                     "lblUnzipped", "lblCarpeta", "lblSystem",  "descripcion_de_fichero",
                                     "txtDestino"};
  if (audit != nullptr) header.insert(header.end(), kArchiveHeader.begin(), kArchiveHeader.end());
  CsvRow(out, header);
  std::size_t next = 0;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    std::vector<std::string> row = {std::to_string(i), Windows1252ToUtf8(store.Text(i, TextField::Title))};
    for (auto& [name, value] : DetailFields(store, i)) row.push_back(std::move(value));
    if (audit != nullptr) {
      if (next < audit->titles.size() && audit->titles[next].index == i) {
        const std::vector<std::string> rest = ArchiveColumns(audit->titles[next++]);
        row.insert(row.end(), rest.begin(), rest.end());
      } else {
        row.resize(row.size() + kArchiveHeader.size());
      }
    }
    CsvRow(out, row);
  }
}

void ExportJson(const TitleStore& store, const DiscAudit* audit, std::ostream& out) {
  JsonWriter json;
  json.BeginArray(JsonWriter::Layout::kOnePerLine);
  std::size_t next = 0;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    json.BeginObject().Key("index").Number(i).Member("Title", Windows1252ToUtf8(store.Text(i, TextField::Title)));
    for (const auto& [name, value] : DetailFields(store, i)) json.Member(name, value);
    if (audit != nullptr) {
      json.Key("archive");
      if (next < audit->titles.size() && audit->titles[next].index == i) {
        WriteTitleJson(json, audit->titles[next++]);
      } else {
        json.Null();
      }
    }
    json.EndObject();
    json.Flush(out);
  }
  json.EndArray().Raw("\n");
  json.Flush(out);
}

void ExportDat(const TitleStore& store, const Disc& disc, const DiscAudit& audit, std::ostream& out) {
  std::string disc_name = disc.Location().filename().string();
  if (disc_name.empty()) disc_name = disc.Location().parent_path().filename().string();
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
         "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
         "<datafile>\n"
         "\t<header>\n"
      << "\t\t<name>" << XmlText(disc_name) << "</name>\n"
      << "\t\t<description>" << XmlText(disc_name) << ": " << audit.titles.size()
      << " archives of the disc's catalog</description>\n"
      << "\t\t<version>" << XmlText(QOB_VERSION) << "</version>\n"
      << "\t\t<author>qobcat</author>\n"
      << "\t</header>\n";
  // Game names must be unique in a datafile: a title that repeats takes its record number.
  std::map<std::string, int> seen;
  for (const TitleAudit& title : audit.titles) ++seen[Windows1252ToUtf8(store.Text(title.index, TextField::Title))];
  for (const TitleAudit& title : audit.titles) {
    const std::string name = Windows1252ToUtf8(store.Text(title.index, TextField::Title));
    const std::string game = seen[name] > 1 ? name + " (" + std::to_string(title.index) + ")" : name;
    out << "\t<game name=\"" << XmlText(game) << "\">\n"
        << "\t\t<description>" << XmlText(Windows1252ToUtf8(TitleEntryText(store, title.index))) << "</description>\n";
    const ArchiveAudit& a = title.archive;
    out << "\t\t<rom name=\"" << XmlText(title.file_name) << "\" size=\"" << a.size << "\"";
    if (a.checksums) {
      out << " crc=\"" << a.checksums->Crc32Hex() << "\" md5=\"" << a.checksums->md5 << "\" sha1=\""
          << a.checksums->sha1 << "\"";
    }
    if (a.fault == ArchiveFault::kMissing || !a.checksums) {
      out << " status=\"nodump\"";
    } else if (!a.Sound()) {
      out << " status=\"baddump\"";
    }
    out << "/>\n\t</game>\n";
  }
  out << "</datafile>\n";
}

}  // namespace

std::string CsvField(std::string_view text) {
  // A spreadsheet runs a cell that begins with one of these as a formula; catalog texts and archive names come from
  // the disc, so such a cell is kept as text by the usual quote in front.
  std::string cell;
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) cell = "'";
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string XmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

int RunVerifySubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                        std::ostream& err, bool show_progress) {
  const DiscAudit audit = Audit(store, disc, err, show_progress);
  switch (line.format.value_or(OutputFormat::kText)) {
    case OutputFormat::kJson:
      WriteJson(audit, out);
      break;
    case OutputFormat::kCsv:
      WriteCsv(audit, out);
      break;
    default:
      WriteText(audit, out);
  }
  out.flush();
  return audit.Sound() ? 0 : 1;
}

int RunExportSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                        std::ostream& err, bool show_progress) {
  std::optional<DiscAudit> audit;
  if (line.verify || line.format == OutputFormat::kDat) audit = Audit(store, disc, err, show_progress);
  // The records say nothing of the image as a whole: its damage is told beside them.
  if (audit && audit->image && !audit->image->file.damage.empty())
    err << "qobcat: warning: the image is damaged: " << TerminalText(audit->image->file.damage) << "\n";
  switch (*line.format) {
    case OutputFormat::kCsv:
      ExportCsv(store, audit ? &*audit : nullptr, out);
      break;
    case OutputFormat::kJson:
      ExportJson(store, audit ? &*audit : nullptr, out);
      break;
    default:
      ExportDat(store, disc, *audit, out);
  }
  out.flush();
  return 0;
}

}  // namespace qob
