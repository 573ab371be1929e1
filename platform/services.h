#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "disc/disc.h"
#include "install/launcher.h"

namespace qob {

// The host services the two windows use, gathered so tests can replace each one.
struct Services {
  // The screen's twips per pixel, horizontally and vertically (15 at 96 dots per inch).
  std::function<double()> twips_per_pixel_x;
  std::function<double()> twips_per_pixel_y;
  std::function<void()> beep;
  // Ends the program once no window is open any more.
  std::function<void()> end_program;
  // The folder the catalog is read from, and the folder of the program file (where its help document lies).
  std::filesystem::path current_folder;
  std::filesystem::path program_folder;
  // The disc the catalog and the archives are read from; without one, the disc whose menu folder is current_folder.
  std::shared_ptr<const Disc> disc;
  std::shared_ptr<ProcessLauncher> launcher;
  // How long the credits stay before the program ends.
  int credits_pause_ms = 6000;
};

// The real host: the primary screen's logical resolution, the desktop's beep, the host launcher.
Services HostServices();

}  // namespace qob
