// qobmenu: the start-up menu of the disc, run from the disc's menu folder.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <iostream>
#include <new>

#include "main_window/qob_main.h"
#include "platform/services.h"
#include "status_screen/frm_init.h"

namespace {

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
  qob::PrepareHostScreen();
  QApplication application(argc, argv);
  try {
    return RunMenu(application);
  } catch (const std::bad_alloc&) {
    // The windows are gone with the memory they held; the message needs next to nothing.
    std::fputs("qobmenu: no hay memoria suficiente\n", stderr);
    return 1;
  }
}
