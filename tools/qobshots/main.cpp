// qobshots MENU_FOLDER OUTPUT_FOLDER: drives the real windows over a disc and saves what a person sees at each step.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QTimer>
#include <iostream>

#include "main_window/qob_main.h"
#include "platform/services.h"
#include "status_screen/frm_init.h"

namespace {

// Nothing is unpacked while taking pictures.
class NoLauncher : public qob::ProcessLauncher {
 public:
  qob::LaunchOutcome LaunchExtractor(const std::vector<std::string>&) override { return {true, {}}; }
};

bool Save(QWidget& window, const QString& folder, const QString& name) {
  window.raise();
  // Let the window paint before it is grabbed.
  QEventLoop settle;
  QTimer::singleShot(150, &settle, &QEventLoop::quit);
  settle.exec();
  QString path = QDir(folder).filePath(name + ".png");
  bool saved = window.grab().save(path);
  std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << "\n";
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::cerr << "usage: qobshots MENU_FOLDER OUTPUT_FOLDER\n";
    return 2;
  }
  QString output = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(output);
  qob::Services services = qob::HostServices();
  services.current_folder = argv[1];
  services.launcher = std::make_shared<NoLauncher>();
  services.end_program = [] {};
  services.beep = [] {};
  QApplication::setQuitOnLastWindowClosed(false);

  qob::FrmInit frm_init(services);
  qob::QobMain menu(services, frm_init);
  if (auto failure = menu.Form_Load()) {
    std::cerr << failure->message.toStdString() << "\n";
    return 1;
  }
  bool ok = true;
  // The welcome picture as it stands while the catalog loads.
  frm_init.imgWelcome->show();
  frm_init.show();
  ok &= Save(frm_init, output, "status-welcome");
  frm_init.imgWelcome->hide();
  frm_init.hide();
  menu.ShowMainWindow();
  ok &= Save(menu, output, "main-startup");

  menu.txtBuscar->setText(QStringLiteral("programa"));
  menu.pbSQLExecute_Click();
  ok &= Save(menu, output, "main-text-search");

  menu.Form_KeyDown(113);  // F2
  menu.lTemas->setCurrentRow(12);
  ok &= Save(menu, output, "main-categories");
  menu.pbSQLExecute_Click();

  menu.Form_KeyDown(112);  // F1
  ok &= Save(menu, output, "main-help");
  menu.HideHelp();

  menu.lblInstalar_Click();
  ok &= Save(frm_init, output, "status-confirmation");
  frm_init.Form_Click();

  menu.ExitApli();
  ok &= Save(frm_init, output, "status-credits");
  return ok ? 0 : 1;
}
