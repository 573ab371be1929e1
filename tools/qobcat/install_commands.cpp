#include "tools/qobcat/install_commands.h"

#include <optional>
#include <system_error>

#include "install/host_paths.h"
#include "install/install_command.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/record_index.h"

namespace qob {
namespace {

// The archive path of a record as the menu builds it, decoded for display.
std::string ZipPathOf(const TitleStore& store, std::int64_t index) {
  return MakeZipPath(Windows1252ToUtf8(store.Text(index, TextField::Folder)),
                     Windows1252ToUtf8(store.Text(index, TextField::FileName)));
}

}  // namespace

int RunCommandSubcommand(const TitleStore& store, const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err) {
  std::optional<std::string> index_text;
  std::optional<std::string> destino;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dest" && i + 1 < args.size()) {
      destino = args[++i];
    } else if (args[i].rfind("--", 0) == 0 || index_text) {
      err << "qobcat: usage: " << kCommandUsage << "\n";
      return 2;
    } else {
      index_text = args[i];
    }
  }
  if (!index_text) {
    err << "qobcat: command needs a record INDEX\nusage: " << kCommandUsage << "\n";
    return 2;
  }
  const std::optional<std::int64_t> index = ParseRecordIndex(*index_text, store.RecordCount());
  if (!index) {
    err << "qobcat: " << BadIndexMessage(*index_text, store.RecordCount()) << "\n"
        << "usage: " << kCommandUsage << "\n";
    return 2;
  }
  if (!destino) destino = Windows1252ToUtf8(ProposedDestination(store, *index));
  const std::string zip_path = ZipPathOf(store, *index);
  std::string json = "{\"command\":" + JsonString(ExtractorCommandLine(*destino, zip_path)) + ",\"argv\":[";
  const std::vector<std::string> argv = ExtractorArguments(*destino, zip_path);
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) json += ',';
    json += JsonString(argv[i]);
  }
  json += "]}\n";
  out << json;
  return 0;
}

int RunCheckSubcommand(const TitleStore& store, const std::filesystem::path& catalog_folder,
                       const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "qobcat: usage: " << kCheckUsage << "\n";
    return 2;
  }
  std::int64_t archives = 0;
  std::int64_t missing = 0;
  std::int64_t outside = 0;
  std::int64_t wildcards = 0;
  for (std::int64_t i = 0; i < store.RecordCount(); ++i) {
    const std::string_view file_name = store.Text(i, TextField::FileName);
    if (file_name == kMissingField) continue;
    ++archives;
    const std::string zip_path = ZipPathOf(store, i);
    // The same check the menu makes before it installs: a regular file inside the disc, found as the launcher finds
    // it (the extractor runs in the catalog's folder).
    const ArchiveLocation location = LocateArchiveOnDisc(zip_path, catalog_folder).location;
    if (location != ArchiveLocation::kOnDisc) {
      ++(location == ArchiveLocation::kOutsideDisc ? outside : missing);
      out << i << '\t' << zip_path << '\t' << ArchiveLocationText(location) << '\n';
    } else if (file_name.find_first_of("*?[") != std::string_view::npos) {
      // Installs (the menu quotes them for Info-ZIP), yet any other unzip would take them as a pattern.
      ++wildcards;
      out << i << '\t' << zip_path << '\t' << "wildcard in the name" << '\n';
    }
  }
  out << archives << (archives == 1 ? " archive, " : " archives, ") << missing << " missing, " << outside
      << " outside the disc, " << wildcards << " with a wildcard in the name\n";
  return missing + outside > 0 ? 1 : 0;
}

}  // namespace qob
