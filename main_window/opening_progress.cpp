#include "main_window/opening_progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include "assets/art.h"

namespace qob {
namespace {

const QString kPreparing = QStringLiteral("Preparando la imagen del disco, sólo la primera vez…");

}  // namespace

Result<std::unique_ptr<Disc>> OpenDiscShowingProgress(const std::filesystem::path& location, DiscOptions options) {
  std::unique_ptr<QWidget> window;
  QLabel* label = nullptr;
  QProgressBar* bar = nullptr;
  options.progress = [&](const OpenProgress& progress) {
    if (!window) {
      window = std::make_unique<QWidget>(nullptr, Qt::SplashScreen);
      window->setObjectName("frmPreparando");
      window->setFixedSize(640, 480);
      auto* picture = new QLabel(window.get());
      picture->setPixmap(RenderArt(Art::Welcome, window->devicePixelRatioF()));
      picture->setGeometry(0, 0, 640, 480);
      label = new QLabel(window.get());
      label->setObjectName("lblPreparando");
      label->setAlignment(Qt::AlignCenter);
      label->setAutoFillBackground(true);
      label->setGeometry(40, 400, 560, 24);
      bar = new QProgressBar(window.get());
      bar->setObjectName("barPreparando");
      bar->setRange(0, 1000);
      bar->setGeometry(40, 430, 560, 20);
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
      }
      label->setText(kPreparing);
      window->show();
    }
    bar->setValue(static_cast<int>(progress.done * 1000 / progress.total));
    // The opening runs on this thread: the window is drawn between steps of it.
    QCoreApplication::processEvents();
  };
  return OpenDisc(location, options);
}

}  // namespace qob
