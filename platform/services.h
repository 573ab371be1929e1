#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "disc/disc.h"
#include "host/launcher.h"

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
  // The disc the catalog and the archives are read from; without one, the disc whose menu folder is current_folder
  // (each window puts it in place with DiscOf before it reads anything).
  std::shared_ptr<const Disc> disc;
  std::shared_ptr<ProcessLauncher> launcher;
  // Whether the disc's own extractor (unzip32) is there to launch; without it the menu installs in this process.
  // Unset: it is.
  std::function<bool()> disc_extractor_on_path;
  // How long the credits stay before the program ends.
  int credits_pause_ms = 6000;
};

// Where the help document "qobmenu.rtf" of a program in `program_folder` lies: beside the program when it is there
// (a build tree, a copy on a disc), else in share/qobmenu beside the program's bin folder (an installed program).
// Gives `program_folder` when neither holds it, so the caller's message names the first place looked in.
std::filesystem::path HelpDocumentFolder(const std::filesystem::path& program_folder);

// The real host: the primary screen's logical resolution, the desktop's beep, the host launcher, unzip32 looked
// for on PATH.
Services HostServices();

// The disc of services, or when none was given the disc whose menu folder is current_folder, as when the menu is
// started from the disc's own menu folder; so a window always has a disc to read.
std::shared_ptr<const Disc> DiscOf(const Services& services);

// Whether a program called unzip32 is on this process's PATH.
bool DiscExtractorOnPath();

// To be called before the QApplication is made. The menu sizes its windows in screen pixels from the screen's
// twips per pixel, so Qt must not scale them a second time: with Qt's high-DPI scaling a screen of 120 dots per
// inch would report 96 and every window would grow by a quarter. Without it one pixel is one screen pixel and the
// screen's factor is 1440 / its dots per inch.
void PrepareHostScreen();

}  // namespace qob
