#include "runner/run_messages.h"

#include "text/translate.h"

namespace qob {

std::string RuntimeName(Runtime runtime) {
  return runtime == Runtime::kDos ? "DOSBox" : "Wine";
}

std::string RunProblemMessage(const RunPlan& plan) {
  switch (plan.problem) {
    case RunProblem::kNone:
      break;
    case RunProblem::kSystemCannotRun:
      return Translate(QOB_TEXT("runner", "Los programas para %1 no se pueden ejecutar aquí."), {plan.systems});
    case RunProblem::kNotInstalled:
      return Translate(QOB_TEXT("runner", "No existe la carpeta de destino: instale el título antes de ejecutarlo."));
    case RunProblem::kNoProgram:
      return Translate(QOB_TEXT("runner", "No hay ningún programa (.EXE, .COM o .BAT) en la carpeta del título."));
    case RunProblem::kChooseProgram:
      return Translate(QOB_TEXT("runner", "Elija el programa con las flechas y pulse Intro."));
    case RunProblem::kProgramNotFound:
      return Translate(QOB_TEXT("runner", "Ese programa no está en la carpeta del título."));
    case RunProblem::kEmulatorMissing:
      return plan.runtime == Runtime::kDos
                 ? Translate(QOB_TEXT("runner", "Instale el paquete dosbox para ejecutar programas de DOS."))
                 : Translate(QOB_TEXT("runner", "Instale el paquete wine para ejecutar programas de Windows."));
    case RunProblem::kFolderNotMountable:
      return Translate(QOB_TEXT("runner", "DOSBox no puede abrir esta carpeta: use una más corta, sin comillas ni %."));
  }
  return {};
}

std::string RunningMessage(const RunCommand& command) {
  return Translate(QOB_TEXT("runner", "Ejecutando %1 en %2."), {command.program, RuntimeName(command.runtime)});
}

std::string RunNotStartedMessage(Runtime runtime) {
  return Translate(QOB_TEXT("runner", "No se pudo iniciar %1."), {RuntimeName(runtime)});
}

}  // namespace qob
