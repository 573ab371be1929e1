#pragma once

#include <string>

#include "runner/run_command.h"

namespace qob {

// What the person reads when a title cannot be run as planned (plan.problem is not kNone).
std::string RunProblemMessage(const RunPlan& plan);

// "Ejecutando MARCIANO.COM en DOSBox." / "... en Wine."
std::string RunningMessage(const RunCommand& command);

// "No se pudo iniciar DOSBox." / "No se pudo iniciar Wine."
std::string RunNotStartedMessage(Runtime runtime);

// The name of what runs a program of the runtime: "DOSBox" or "Wine".
std::string RuntimeName(Runtime runtime);

}  // namespace qob
