// qobmenu: the start-up menu of the disc, run from the disc's menu folder or given a disc (a folder or an image).
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "disc/disc.h"
#include "main_window/qob_main.h"
#include "platform/services.h"
#include "status_screen/frm_init.h"

namespace {

constexpr const char* kUsage =
    "usage: qobmenu [DISC]\n"
    "\n"
    "The start-up menu of a shareware disc: browse its titles, read their details, install them.\n"
    "\n"
    "  DISC        the disc: a folder (the disc's root or its menu folder, the one holding ficheros.txt) or an\n"
    "              image file: .iso (ISO 9660, Joliet, Rock Ridge), .cue with its .bin, or a raw .bin alone.\n"
    "              Without DISC the menu reads ficheros.txt of the current folder, as the disc's own start-up.\n"
    "  --help      this text\n"
    "  --version   the program's version\n";

int RunMenu(QApplication& application, const std::optional<std::string>& disc_location) {
  qob::Services services = qob::HostServices();
  if (disc_location) {
    qob::Result<std::unique_ptr<qob::Disc>> disc = qob::OpenDisc(*disc_location);
    if (!disc) {
      const QString message = QStringLiteral("No se puede abrir el disco\n") + QString::fromStdString(*disc_location) +
                              QLatin1Char('\n') + QString::fromStdString(disc.error().reason);
      std::cerr << message.toStdString() << std::endl;
      QMessageBox::critical(nullptr, QStringLiteral("qobmenu"), message);
      return 1;
    }
    for (const std::string& notice : (*disc)->Notices()) std::cerr << "qobmenu: " << notice << std::endl;
    services.disc = std::move(*disc);
  }
  // Without a disc named, the menu was started from the disc's menu folder, as the disc's own start-up was.
  services.disc = qob::DiscOf(services);
  // A disc of the host runs from its menu folder, where titles are run from and relative destinations land; an
  // image has no folder of the host and leaves the current folder as it is.
  if (std::optional<qob::DiscEntry> menu = services.disc->Find(services.disc->MenuFolder())) {
    if (const std::filesystem::path folder = services.disc->HostPath(*menu); !folder.empty()) {
      std::error_code ec;
      std::filesystem::current_path(folder, ec);
      services.current_folder = std::filesystem::current_path(ec);
    }
  }
  qob::FrmInit frm_init(services);
  qob::QobMain qob_main(services, frm_init);
  if (auto failure = qob_main.Form_Load()) {
    std::cerr << failure->message.toStdString() << std::endl;
    QMessageBox::critical(nullptr, qob_main.windowTitle(), failure->message);
    return 1;
  }
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Asked before any window exists, so that neither needs a display.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "qobmenu " << QOB_VERSION << "\n";
    return 0;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')) {
    std::cerr << "qobmenu: unexpected arguments\n" << kUsage;
    return 2;
  }
  const std::optional<std::string> disc_location = argc == 2 ? std::optional<std::string>(argv[1]) : std::nullopt;
  qob::PrepareHostScreen();
  QApplication application(argc, argv);
  // Lets a Wayland desktop match the windows with the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qobmenu.Qobmenu"));
  try {
    return RunMenu(application, disc_location);
  } catch (const std::bad_alloc&) {
    // The windows are gone with the memory they held; the message needs next to nothing.
    std::fputs("qobmenu: no hay memoria suficiente\n", stderr);
    return 1;
  }
}
