// qobshots MENU_FOLDER OUTPUT_FOLDER: drives the real windows over a disc and saves what a person sees at each step.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <iostream>

#include "main_window/qob_main.h"
#include "platform/services.h"
#include "shelf/shelf.h"
#include "start_window/start_window.h"
#include "status_screen/frm_init.h"
#include "widgets/controls.h"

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
  QTimer::singleShot(300, &settle, &QEventLoop::quit);
  settle.exec();
  QString path = QDir(folder).filePath(name + ".png");
  // The window as it stands on the screen, with the frame a window manager gives it (a moment after showing it).
  for (int waits = 0; waits < 20 && qob::OuterGeometry(window) == window.geometry(); ++waits) {
    QEventLoop framing;
    QTimer::singleShot(50, &framing, &QEventLoop::quit);
    framing.exec();
  }
  QRect outer = qob::OuterGeometry(window);
  std::cout << name.toStdString() << ": " << outer.width() << "x" << outer.height() << "\n";
  QPixmap shot = outer == window.geometry()
                     ? window.grab()
                     : window.screen()->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height());
  bool saved = shot.save(path);
  std::cout << (saved ? "wrote " : "could not write ") << path.toStdString() << "\n";
  return saved;
}

// A control of a window by its name, as a person finds it on the screen.
template <typename Control>
Control& Find(QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(name);
  if (control == nullptr) {
    std::cerr << "no control " << name << "\n";
    std::exit(1);
  }
  return *control;
}

// A left click in the middle of a widget.
void Click(QWidget& widget) {
  QPointF centre = QRectF(widget.rect()).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  }
}

// A key typed on a window, delivered to the control that has the keyboard focus.
void Press(QWidget& window, Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr || target->window() != &window) target = &window;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QCoreApplication::sendEvent(target, &release);
}

// The start window over a shelf of this one disc, searched, in a folder of its own: the person's shelf and recent
// discs are left alone.
bool SaveStartWindow(const std::filesystem::path& menu_folder, const QString& output) {
  QTemporaryDir folder;
  if (!folder.isValid()) return false;
  qob::StartWindowSettings settings;
  settings.shelf_file = (folder.path() + QStringLiteral("/shelf.sqlite")).toStdString();
  settings.recent_file = (folder.path() + QStringLiteral("/recent")).toStdString();
  {
    qob::Result<std::unique_ptr<qob::Shelf>> shelf = qob::Shelf::Open(settings.shelf_file);
    if (!shelf || !(*shelf)->AddDisc(menu_folder.parent_path())) {
      std::cerr << "cannot put the disc on a shelf\n";
      return false;
    }
  }
  // The disc was opened before: it heads the recent discs.
  QFile recent(QString::fromStdString(settings.recent_file.string()));
  if (recent.open(QIODevice::WriteOnly)) recent.write((qob::ShelfPathOf(menu_folder.parent_path()) + "\n").c_str());
  recent.close();
  qob::StartWindow window(settings, [](const std::string&, std::optional<std::int64_t>, std::function<void()>) {
    return std::optional<QString>(QStringLiteral("no menu while taking pictures"));
  });
  window.show();
  Find<QLineEdit>(window, "search").setText(QStringLiteral("juego"));
  window.SearchNow();
  auto& results = Find<QTreeWidget>(window, "results");
  if (results.topLevelItemCount() > 0) results.setCurrentItem(results.topLevelItem(0));
  return Save(window, output, "start-window");
}

}  // namespace

int main(int argc, char** argv) {
  qob::PrepareHostScreen();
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
  // Confirming the installation goes to the launcher that launches nothing, even where there is no unzip32: the
  // menu's own installer would unpack the title into the home folder of whoever takes the pictures.
  services.disc_extractor_on_path = [] { return true; };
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
  // The windows settle on the screen (and in a window manager's frames) before they are shown again.
  QEventLoop settle;
  QTimer::singleShot(500, &settle, &QEventLoop::quit);
  settle.exec();
  // The welcome picture as it stands while the catalog loads.
  QWidget& welcome = Find<QWidget>(frm_init, "imgWelcome");
  welcome.show();
  frm_init.show();
  ok &= Save(frm_init, output, "status-welcome");
  welcome.hide();
  frm_init.hide();
  menu.ShowMainWindow();
  ok &= Save(menu, output, "main-startup");

  Find<QLineEdit>(menu, "txtBuscar").setText(QStringLiteral("programa"));
  Click(Find<QWidget>(menu, "pbSQLExecute"));
  ok &= Save(menu, output, "main-text-search");

  Press(menu, Qt::Key_F2);
  Find<QListWidget>(menu, "lTemas").setCurrentRow(12);
  ok &= Save(menu, output, "main-categories");
  Click(Find<QWidget>(menu, "pbSQLExecute"));

  Press(menu, Qt::Key_F1);
  ok &= Save(menu, output, "main-help");
  Press(menu, Qt::Key_Escape);  // over the help, Esc only hides it

  Click(Find<QWidget>(menu, "lblInstalar"));
  ok &= Save(frm_init, output, "status-confirmation");
  Click(frm_init);

  Press(menu, Qt::Key_Escape);
  ok &= Save(frm_init, output, "status-credits");
  frm_init.hide();

  ok &= SaveStartWindow(argv[1], output);
  return ok ? 0 : 1;
}
