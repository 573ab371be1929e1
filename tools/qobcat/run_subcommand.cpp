#include "tools/qobcat/run_subcommand.h"

#include <cstdlib>
#include <optional>

#include "host/host_paths.h"
#include "host/launcher.h"
#include "runner/run_command.h"
#include "runner/run_messages.h"
#include "selection/title_list.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"
#include "tools/qobcat/record_index.h"

namespace qob {
namespace {

std::string JsonArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += ',';
    json += JsonString(items[i]);
  }
  return json + "]";
}

int Usage(std::ostream& err, const std::string& why) {
  err << "qobcat: " << why << "\nusage: " << kRunUsage << "\n";
  return 2;
}

}  // namespace

int RunRunSubcommand(const TitleStore& store, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
  std::optional<std::string> index_text;
  std::optional<std::string> destino;
  std::optional<std::string> program;
  bool dry_run = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dry-run") {
      dry_run = true;
    } else if ((args[i] == "--dest" || args[i] == "--program") && i + 1 < args.size()) {
      (args[i] == "--dest" ? destino : program) = args[i + 1];
      ++i;
    } else if (args[i].rfind("--", 0) == 0 || index_text) {
      return Usage(err, "unexpected " + args[i]);
    } else {
      index_text = args[i];
    }
  }
  if (!index_text) return Usage(err, "run needs a record INDEX");
  const std::optional<std::int64_t> index = ParseRecordIndex(*index_text, store.RecordCount());
  if (!index) return Usage(err, BadIndexMessage(*index_text, store.RecordCount()));

  if (!destino) destino = Windows1252ToUtf8(ProposedDestination(store, *index));
  const std::string destination = MapDestinationToHost(*destino, HomeFolder());
  // As in the menu, an empty destination names no installed title (not the current folder).
  const std::filesystem::path folder =
      destination.empty() ? std::filesystem::path() : std::filesystem::absolute(destination);
  const std::string system_code = Windows1252ToUtf8(store.Text(*index, TextField::SystemCode));
  const RunPlan plan = PlanRun(folder, system_code, program, HostRunHost());
  if (!plan.command) {
    err << "qobcat: " << RunProblemMessage(plan) << " (" << plan.error->Message() << ")\n";
    if (plan.problem == RunProblem::kChooseProgram) {
      err << "qobcat: choose one with --program:";
      for (const std::string& name : plan.programs) err << ' ' << name;
      err << "\n";
    }
    return 1;
  }
  const RunCommand& command = *plan.command;
  if (dry_run) {
    out << "{\"runtime\":" << JsonString(command.runtime == Runtime::kDos ? "dos" : "windows")
        << ",\"program\":" << JsonString(command.program)
        << ",\"folder\":" << JsonString(command.working_folder.string())
        << ",\"environment\":" << JsonArray(command.environment) << ",\"argv\":" << JsonArray(command.argv) << "}\n";
    return 0;
  }
  if (std::optional<Error> failed = PrepareRun(command)) {
    err << "qobcat: " << failed->Message() << "\n";
    return 1;
  }
  const WaitOutcome ran = StartAndWait(command.argv, command.working_folder, command.environment);
  if (ran.error) {
    err << "qobcat: " << RunNotStartedMessage(command.runtime) << " (" << ran.error->Message() << ")\n";
    return 1;
  }
  return ran.exit_status >= 0 ? ran.exit_status : 128 + ran.signal;
}

}  // namespace qob
