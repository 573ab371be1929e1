#include "install/install_plan.h"

#include "host/host_paths.h"

namespace qob {

HostInstallPaths MapInstallToHost(std::string_view destino, std::string_view zip_path,
                                  const std::filesystem::path& current_folder, const std::filesystem::path& home) {
  HostInstallPaths paths;
  paths.archive = current_folder / MapDiscPathToHost(zip_path, current_folder);
  paths.destination = current_folder / MapDestinationToHost(destino, home);
  const std::size_t slash = zip_path.find_last_of("\\/");
  paths.archive_name = std::string(slash == std::string_view::npos ? zip_path : zip_path.substr(slash + 1));
  return paths;
}
}  // namespace qob
