// window_bench [TITLES]: times the start-up listing and a full search in the real main window against the core work
// they contain, and the event-loop yields of the listing on their own. Run under a display (xvfb-run -a).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "main_window/qob_main.h"
#include "selection/search.h"
#include "selection/system_filter.h"
#include "selection/title_list.h"
#include "status_screen/frm_init.h"

namespace {

class NoLauncher : public qob::ProcessLauncher {
 public:
  qob::LaunchOutcome LaunchExtractor(const std::vector<std::string>&) override { return {true, {}}; }
};

double Milliseconds(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

template <typename Work>
double Best(int rounds, Work work) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    work();
    best = std::min(best, Milliseconds(timer));
  }
  return best;
}

// A left click in the middle of a widget, as the pointer gives it.
void Click(QWidget& widget) {
  QPointF centre = QRectF(widget.rect()).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int titles = argc > 1 ? std::atoi(argv[1]) : 32767;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "qob-window-bench";
  std::filesystem::create_directories(folder);
  {
    std::ofstream catalog(folder / "ficheros.txt", std::ios::binary);
    for (int i = 0; i < titles; ++i) {
      // Titles in a scrambled order so the list really sorts them.
      int key = static_cast<int>((static_cast<long long>(i) * 7919) % titles);
      catalog << i << ";\"T" << key << ".ZIP\";\"Programa " << key << "\";\"1.0\";\"Sub\";\"x\";\"" << (i % 2 ? 4 : 5)
              << "\";\"Una descripci\xF3n del programa n\xFAmero " << key
              << ".\";\"x\";0;\"\\UTIL\";\"x\";0;20480;10240;\"[1] UTILIDADES\"\r\n";
    }
  }
  qob::Services services = qob::HostServices();
  services.current_folder = folder;
  services.launcher = std::make_shared<NoLauncher>();
  services.beep = [] {};
  services.end_program = [] {};
  qob::FrmInit frm_init(services);
  qob::QobMain menu(services, frm_init);
  if (auto failure = menu.Form_Load()) {
    std::fprintf(stderr, "%s\n", failure->message.toStdString().c_str());
    return 1;
  }
  QCoreApplication::processEvents();
  const qob::TitleStore& store = menu.Store();
  const int rounds = 5;

  double core_listing = Best(rounds, [&] {
    std::vector<std::int64_t> listed =
        qob::ListSelectedRecords(store, qob::BuildFilterCodes(qob::DefaultSystemFlags()));
    qob::SortByEntryText(store, listed);
  });
  double yields = Best(rounds, [&] {
    for (int i = 0; i < titles; ++i) QCoreApplication::processEvents();
  });
  double window_listing = Best(rounds, [&] { menu.SelectAllRecords(); });

  double core_search = Best(rounds, [&] {
    std::vector<std::int64_t> found = qob::SearchByText(store, qob::BuildFilterCodes(qob::DefaultSystemFlags()), "*");
    qob::SortByEntryText(store, found);
  });
  menu.findChild<QLineEdit*>("txtBuscar")->setText("*");
  QWidget* search_button = menu.findChild<QWidget*>("pbSQLExecute");
  double window_search = Best(rounds, [&] { Click(*search_button); });

  std::printf("titles listed: %d\n", menu.TitleList().Count());
  std::printf("%-34s %10s %10s %12s\n", "", "window ms", "core ms", "beyond ms");
  std::printf("%-34s %10.1f %10.1f %12.1f\n", "start-up listing (with yields)", window_listing, core_listing,
              window_listing - core_listing);
  std::printf("%-34s %10.1f\n", "  a yield per record would add", yields);
  std::printf("%-34s %10.1f %10.1f %12.1f\n", "search \"*\"", window_search, core_search, window_search - core_search);
  std::filesystem::remove_all(folder);
  return 0;
}
