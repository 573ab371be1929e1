/*
 * Turns an installation's progress and result into the texts shown to the person, each through
 * Translate. The outcome message checks the error first, then cancellation, then whether nothing
 * at all was installed, before counting the files written and naming the entries left out.
 */
#include "install/install_messages.h"

#include "text/translate.h"

namespace qob {

int PercentDone(const InstallProgress& progress) {
  if (progress.bytes_total == 0 || progress.bytes_done >= progress.bytes_total) return 100;
  // Integer division rounds down: 999 of 1000 bytes gives 99, so 100 appears only once every byte
  // is written.
  return static_cast<int>(progress.bytes_done * 100 / progress.bytes_total);
}

std::string InstallingMessage(std::string_view archive_name, int percent) {
  return Translate(QOB_TEXT("install", "Instalando %1… %2 %"), {archive_name, std::to_string(percent)});
}

std::string InstallOutcomeMessage(const InstallResult& result, std::string_view archive_name,
                                  std::string_view destination) {
  if (result.error)
    return Translate(QOB_TEXT("install", "No se pudo instalar %1: %2"), {archive_name, result.error->reason});
  if (result.cancelled) return Translate(QOB_TEXT("install", "Instalación de %1 interrumpida"), {archive_name});
  const std::size_t left_out = result.refused.size() + result.failed.size();
  if (result.files_installed == 0 && left_out > 0) {
    // Refused entries are named before failed ones; left_out is positive here, so at least one of
    // the two lists is non-empty.
    const EntryIssue& first = result.refused.empty() ? result.failed.front() : result.refused.front();
    return Translate(QOB_TEXT("install", "No se pudo instalar %1: %2: %3"), {archive_name, first.name, first.reason});
  }
  const std::string count = std::to_string(result.files_installed);
  // The singular text is used only for exactly one file; zero takes the plural, as when an archive
  // held nothing to write.
  std::string message = result.files_installed == 1
                            ? Translate(QOB_TEXT("install", "Instalado en %1: %2 fichero"), {destination, count})
                            : Translate(QOB_TEXT("install", "Instalado en %1: %2 ficheros"), {destination, count});
  // The first entry left out is named, so the person knows what to look for; the rest are counted (every one is named
  // on standard error).
  if (left_out == 1) {
    const EntryIssue& only = result.refused.empty() ? result.failed.front() : result.refused.front();
    message = Translate(QOB_TEXT("install", "%1 (no instalado: %2)"), {message, only.name});
  } else if (left_out > 1) {
    const EntryIssue& first = result.refused.empty() ? result.failed.front() : result.refused.front();
    // With three entries left out and A.TXT first, this gives "(3 no instalados: A.TXT y 2 más)".
    message = Translate(QOB_TEXT("install", "%1 (%2 no instalados: %3 y %4 más)"),
                        {message, std::to_string(left_out), first.name, std::to_string(left_out - 1)});
  }
  return message;
}

}  // namespace qob
