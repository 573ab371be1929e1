// qobmenu: the start-up menu of the disc, run from the disc's menu folder.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <iostream>
#include <new>
#include <string_view>

#include "main_window/qob_main.h"
#include "platform/services.h"
#include "status_screen/frm_init.h"

namespace {

constexpr const char* kUsage =
    "usage: qobmenu\n"
    "The start-up menu of a disc, started in the disc's menu folder: it reads the catalog ficheros.txt there.\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

int RunMenu(QApplication& application) {
  qob::Services services = qob::HostServices();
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
  // Answered before the application exists, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--version") {
      std::cout << "qobmenu " QOB_VERSION "\n";
      return 0;
    }
  }
  qob::PrepareHostScreen();
  QApplication application(argc, argv);
  // Lets a Wayland desktop match the windows with the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qobmenu.Qobmenu"));
  try {
    return RunMenu(application);
  } catch (const std::bad_alloc&) {
    // The windows are gone with the memory they held; the message needs next to nothing.
    std::fputs("qobmenu: no hay memoria suficiente\n", stderr);
    return 1;
  }
}
