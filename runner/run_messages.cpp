#include "runner/run_messages.h"

namespace qob {

std::string RuntimeName(Runtime runtime) {
  return runtime == Runtime::kDos ? "DOSBox" : "Wine";
}

std::string RunProblemMessage(const RunPlan& plan) {
  switch (plan.problem) {
    case RunProblem::kNone:
      break;
    case RunProblem::kSystemCannotRun:
      return "Los programas para " + plan.systems + " no se pueden ejecutar aquí.";
    case RunProblem::kNotInstalled:
      return "No existe la carpeta de destino: instale el título antes de ejecutarlo.";
    case RunProblem::kNoProgram:
      return "No hay ningún programa (.EXE, .COM o .BAT) en la carpeta del título.";
    case RunProblem::kChooseProgram:
      return "Elija el programa con las flechas y pulse Intro.";
    case RunProblem::kProgramNotFound:
      return "Ese programa no está en la carpeta del título.";
    case RunProblem::kEmulatorMissing:
      return plan.runtime == Runtime::kDos ? "Instale el paquete dosbox para ejecutar programas de DOS."
                                           : "Instale el paquete wine para ejecutar programas de Windows.";
    case RunProblem::kFolderNotMountable:
      return "DOSBox no puede abrir esta carpeta: use una más corta, sin comillas ni %.";
  }
  return {};
}

std::string RunningMessage(const RunCommand& command) {
  return "Ejecutando " + command.program + " en " + RuntimeName(command.runtime) + ".";
}

std::string RunNotStartedMessage(Runtime runtime) {
  return "No se pudo iniciar " + RuntimeName(runtime) + ".";
}

}  // namespace qob
