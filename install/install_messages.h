#pragma once

#include <string>
#include <string_view>

#include "install/extract.h"

// The texts an installation shows, the same in the menu's message line and in qobcat.
namespace qob {

// Whole percent of the bytes written, 0 to 100 (100 for an archive with nothing to write).
int PercentDone(const InstallProgress& progress);

// "Instalando NAME… NN %".
std::string InstallingMessage(std::string_view archive_name, int percent);

// How it ended: "Instalado en DESTINATION: N ficheros" (and, when entries were left out, the first one's name and how
// many more: "(3 no instalados: A.TXT y 2 más)"), or
// "No se pudo instalar NAME: reason" when the archive could not be installed or nothing of it could.
std::string InstallOutcomeMessage(const InstallResult& result, std::string_view archive_name,
                                  std::string_view destination);

}  // namespace qob
