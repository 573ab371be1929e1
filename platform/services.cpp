/*
 * Builds the real host services. The screen resolution is read from the primary screen on each
 * call. It also supplies the desktop's beep and quit, the catalog and help folders, the launcher
 * and the check for unzip32 on PATH.
 */
#include "platform/services.h"

#include <QApplication>
#include <QScreen>
#include <cstdlib>

#include "host/host_paths.h"

namespace qob {
namespace {

double TwipsPerPixel(bool horizontal) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen, or a screen that reports no resolution, 15 is used, the value for 96 dots per
  // inch.
  if (screen == nullptr) return 15.0;
  double dots_per_inch = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  // There are 1440 twips in an inch, so 96 dots per inch give 15 and 120 give 12.
  return dots_per_inch > 0 ? 1440.0 / dots_per_inch : 15.0;
}

}  // namespace

std::filesystem::path HelpDocumentFolder(const std::filesystem::path& program_folder) {
  static constexpr const char* kHelpDocument = "qobmenu.rtf";
  // The error_code overloads keep a missing or unreadable path from throwing; such a path just
  // counts as no document there.
  std::error_code error;
  if (std::filesystem::is_regular_file(program_folder / kHelpDocument, error)) return program_folder;
  std::filesystem::path installed = (program_folder / ".." / "share" / "qobmenu").lexically_normal();
  if (std::filesystem::is_regular_file(installed / kHelpDocument, error)) return installed;
  return program_folder;
}

Services HostServices() {
  Services services;
  services.twips_per_pixel_x = [] { return TwipsPerPixel(true); };
  services.twips_per_pixel_y = [] { return TwipsPerPixel(false); };
  services.beep = [] { QApplication::beep(); };
  services.end_program = [] { QCoreApplication::quit(); };
  // This is taken once, when the services are built, so a later change of working folder does not
  // move the catalog's folder.
  services.current_folder = std::filesystem::current_path();
  services.program_folder = HelpDocumentFolder(QCoreApplication::applicationDirPath().toStdString());
  services.launcher = MakeHostLauncher();
  services.disc_extractor_on_path = DiscExtractorOnPath;
  return services;
}

std::shared_ptr<const Disc> DiscOf(const Services& services) {
  if (services.disc) return services.disc;
  return OpenMenuFolder(services.current_folder);
}

bool DiscExtractorOnPath() {
  const char* path = std::getenv("PATH");
  return FindProgramOnPath("unzip32", path != nullptr ? path : "").has_value();
}

void PrepareHostScreen() {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

}  // namespace qob
