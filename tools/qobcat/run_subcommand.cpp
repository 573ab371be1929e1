#include "tools/qobcat/run_subcommand.h"

#include <cstdlib>
#include <optional>

#include "host/host_paths.h"
#include "host/launcher.h"
#include "install/install_plan.h"
#include "runner/program_memory.h"
#include "runner/run_command.h"
#include "runner/run_messages.h"
#include "selection/title_list.h"
#include "text/translate.h"
#include "text/windows1252.h"
#include "tools/qobcat/json.h"

namespace qob {

int RunRunSubcommand(const TitleStore& store, const Disc& disc, const CommandLine& line, std::ostream& out,
                     std::ostream& err) {
  const std::optional<std::int64_t> index = line.index;
  std::optional<std::string> destino = line.dest;
  const std::optional<std::string>& program = line.program;
  if (!destino) destino = Windows1252ToUtf8(ProposedDestination(store, *index));
  // As in the menu: never from a folder no title may be installed into (empty, home itself, the disc...).
  const Result<std::filesystem::path> destination = PlanDestination(disc, *destino, HomeFolder());
  if (!destination) {
    err << "qobcat: "
        << Translate(QOB_TEXT("qobcat", "No se puede ejecutar el título: %1"), {destination.error().reason}) << "\n";
    return 1;
  }
  const std::filesystem::path folder = std::filesystem::absolute(*destination);
  const std::string system_code = Windows1252ToUtf8(store.Text(*index, TextField::SystemCode));
  // The read-me that names the program to start is only read when no program is named.
  const std::string readme = program ? std::string() : ReadTitleReadme(disc, store, *index);
  const RunPlan plan = PlanRun(folder, system_code, program, HostRunHost(), DiscDriveOf(disc), readme);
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
  if (!command.drive_note.empty()) err << "qobcat: " << command.drive_note << "\n";
  // A program named is the person's choice for the title, used next time without --program.
  if (program && !line.dry_run) {
    if (std::optional<Error> failed = RememberProgram(ProgramMemoryFile(), folder, command.program)) {
      err << "qobcat: " << failed->Message() << "\n";
    }
  }
  if (line.dry_run) {
    JsonWriter json;
    json.BeginObject()
        .Member("runtime", command.runtime == Runtime::kDos ? "dos" : "windows")
        .Member("program", command.program)
        .Member("folder", command.working_folder.string())
        .Key("environment")
        .BeginArray();
    for (const std::string& variable : command.environment) json.String(variable);
    json.EndArray().Key("argv").BeginArray();
    for (const std::string& word : command.argv) json.String(word);
    json.EndArray().EndObject().Raw("\n");
    json.Flush(out);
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
