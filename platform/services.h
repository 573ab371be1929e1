#pragma once

#include <filesystem>
#include <functional>
#include <memory>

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
  // The folder the catalog is read from, and the folder the program's help document lies in (HelpDocumentFolder).
  std::filesystem::path current_folder;
  std::filesystem::path program_folder;
  std::shared_ptr<ProcessLauncher> launcher;
  // How long the credits stay before the program ends.
  int credits_pause_ms = 6000;
};

// Where the help document "qobmenu.rtf" of a program in `program_folder` lies: beside the program when it is there
// (a build tree, a copy on a disc), else in share/qobmenu beside the program's bin folder (an installed program).
// Gives `program_folder` when neither holds it, so the caller's message names the first place looked in.
std::filesystem::path HelpDocumentFolder(const std::filesystem::path& program_folder);

// The real host: the primary screen's logical resolution, the desktop's beep, the host launcher.
Services HostServices();

}  // namespace qob
