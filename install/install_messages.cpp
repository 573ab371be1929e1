#include "install/install_messages.h"

namespace qob {

int PercentDone(const InstallProgress& progress) {
  if (progress.bytes_total == 0 || progress.bytes_done >= progress.bytes_total) return 100;
  return static_cast<int>(progress.bytes_done * 100 / progress.bytes_total);
}

std::string InstallingMessage(std::string_view archive_name, int percent) {
  return "Instalando " + std::string(archive_name) + "… " + std::to_string(percent) + " %";
}

std::string InstallOutcomeMessage(const InstallResult& result, std::string_view archive_name,
                                  std::string_view destination) {
  const std::string failure = "No se pudo instalar " + std::string(archive_name) + ": ";
  if (result.error) return failure + result.error->reason;
  if (result.cancelled) return "Instalación de " + std::string(archive_name) + " interrumpida";
  const std::size_t left_out = result.refused.size() + result.failed.size();
  if (result.files_installed == 0 && left_out > 0) {
    const EntryIssue& first = result.refused.empty() ? result.failed.front() : result.refused.front();
    return failure + first.name + ": " + first.reason;
  }
  std::string message = "Instalado en " + std::string(destination) + ": " + std::to_string(result.files_installed) +
                        (result.files_installed == 1 ? " fichero" : " ficheros");
  if (left_out > 0) message += " (" + std::to_string(left_out) + " no instalados)";
  return message;
}

}  // namespace qob
