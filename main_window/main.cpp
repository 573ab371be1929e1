// qobmenu: the start-up menu of the disc, run from the disc's menu folder or given a disc (a folder or an image).
#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalog/title_store.h"
#include "disc/disc.h"
#include "disc/image/image_formats.h"
#include "host/disc_options.h"
#include "main_window/menu_session.h"
#include "main_window/opening_progress.h"
#include "main_window/qob_main.h"
#include "platform/services.h"
#include "start_window/start_window.h"
#include "status_screen/frm_init.h"
#include "status_screen/text.h"
#include "text/language.h"
#include "text/translate.h"
#include "translations/error_text.h"
#include "translations/language_setup.h"

namespace {

// A space that joins two words on one line.
constexpr char kKeptSpace = '\x01';

// words broken into lines of at most 110 columns, each indented to the options' text; a kept space joins.
std::string Indented(const std::string& words) {
  constexpr std::size_t kWidth = 110;
  const std::string indent(14, ' ');
  std::string text;
  std::string line;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    if (!line.empty() && indent.size() + line.size() + 1 + word.size() > kWidth) {
      text += indent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  text += indent + line + "\n";
  std::replace(text.begin(), text.end(), kKeptSpace, ' ');
  return text;
}

// The usage text; the kinds of image it names, with their extensions, are those of the table of image formats.
std::string Usage() {
  std::string images;
  std::string archives;
  std::vector<std::string> archive_kinds;
  for (const qob::ImageFormat& format : qob::ImageFormats()) {
    std::string kind = std::string(format.name) + " (";
    for (std::size_t i = 0; i < format.extensions.size(); ++i) {
      kind += (i == 0 ? "" : ", ") + std::string(format.extensions[i]);
    }
    kind += ")";
    // A kind is never broken over two lines: its spaces are kept from the wrapping until it is done.
    std::replace(kind.begin(), kind.end(), ' ', kKeptSpace);
    if (format.role == qob::ImageRole::kArchive) {
      archive_kinds.push_back(kind);
    } else {
      images += (images.empty() ? "" : ", ") + kind;
    }
  }
  for (std::size_t i = 0; i < archive_kinds.size(); ++i) {
    archives += (i == 0 ? "" : i + 1 == archive_kinds.size() ? " or " : ", ") + archive_kinds[i];
  }
  return "usage: qobmenu [DISC]\n"
         "\n"
         "The start-up menu of a shareware disc: browse its titles, read their details, install them.\n"
         "\n"
         "  DISC        the disc: a folder (the disc's root or its menu folder, the one holding ficheros.txt) or an\n" +
         Indented("image file of any kind the menu opens: " + images + "; alone or in a " + archives + " archive.") +
         "              Without DISC the menu reads ficheros.txt of the current folder, as the disc's own start-up;\n"
         "              when the current folder holds none, a window searches and opens every disc of the shelf.\n"
         "  --help      this text\n"
         "  --version   the program's version\n"
         "\n"
         "Qt's own options (-platform, -display, -geometry, -style, -reverse, ...) are passed on to Qt.\n";
}

// Qt's common options (QGuiApplication, QApplication and X11), which QApplication takes out of the arguments
// itself; Qt also reads them with two dashes. Those that take the next argument as their value, then those that
// stand alone. The menu only needs to know them to pass them by: what it reads is the rest.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount"};
constexpr std::string_view kQtOptionsWithEquals[] = {
    "style=", "stylesheet=", "qmljsdebugger=", "dialogs=", "fontengine="};

// The command line split into Qt's options and the menu's own arguments.
struct CommandLine {
  std::vector<std::string> own;
  std::optional<std::string> platform;       // -platform's value
  bool display = false;                      // -display given
  std::optional<std::string> without_value;  // a Qt option that ends the line without its value
};

CommandLine SplitCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // The option's name without its one or two dashes; empty for an argument that is no option.
    std::string_view name;
    if (argument.size() > 2 && argument.starts_with("--")) {
      name = argument.substr(2);
    } else if (argument.size() > 1 && argument.starts_with("-")) {
      name = argument.substr(1);
    }
    bool is_qt = false;
    for (std::string_view option : kQtOptionsWithValue) {
      if (name != option) continue;
      is_qt = true;
      if (i + 1 >= argc) {
        line.without_value = std::string(argument);
        break;
      }
      ++i;
      if (option == "platform") line.platform = argv[i];
      if (option == "display") line.display = true;
    }
    for (std::string_view option : kQtFlags) is_qt = is_qt || name == option;
    for (std::string_view option : kQtOptionsWithEquals) is_qt = is_qt || name.starts_with(option);
    if (!is_qt) line.own.emplace_back(argument);
  }
  return line;
}

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// Whether Qt will find no screen to open a window on: it would abort with its own message otherwise. Only the
// default platforms (X11, or Wayland as Qt chooses it) are judged; one named outright (offscreen, vnc, ...) is left
// to Qt.
bool NoDisplay(const CommandLine& line) {
  std::string_view platform = line.platform ? std::string_view(*line.platform) : Environment("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find(':'));
  if (line.display || !Environment("DISPLAY").empty()) return false;
  if (platform.empty()) return Environment("WAYLAND_DISPLAY").empty();
  return platform == "xcb";
}

int RunMenu(QApplication& application, const std::optional<std::string>& disc_location) {
  qob::Services services = qob::HostServices();
  if (disc_location) {
    qob::Result<std::unique_ptr<qob::Disc>> disc = qob::OpenDiscShowingProgress(*disc_location, qob::HostDiscOptions());
    if (!disc) {
      const QString message = qob::Tr(QOB_TEXT("qobmenu", "No se puede abrir el disco\n%1\n%2"))
                                  .arg(QString::fromStdString(*disc_location), qob::ReasonText(disc.error()));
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

// Started with no disc anywhere near (from the desktop's menu, in the home folder): the start window, from which
// any disc opens in the menu and to which the menu comes back when it ends.
int RunStartWindow(QApplication& application) {
  qob::MenuSession session(qob::HostServices());
  qob::StartWindow window(qob::DefaultStartWindowSettings(),
                          [&session](const std::string& disc, std::optional<std::int64_t> record,
                                     std::function<void()> on_end) { return session.Open(disc, record, on_end); });
  // A signal that ends the menu ends the program, as it does with no start window: the menu has left as on Esc.
  QObject::connect(&session, &qob::MenuSession::EndedOnSignal, &application, &QCoreApplication::quit);
  window.show();
  return application.exec();
}

// Whether the current folder holds a catalog of any kind: one the menu cannot read is still the disc's, and the
// menu says why it cannot read it.
bool CatalogInCurrentFolder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return !ec && std::filesystem::exists(std::filesystem::symlink_status(qob::FindCatalogFile(here), ec));
}

}  // namespace

int main(int argc, char** argv) {
  // Everything here is decided before any window exists, so that none of it needs a display.
  const CommandLine line = SplitCommandLine(argc, argv);
  if (line.own.size() == 1 && (line.own[0] == "--help" || line.own[0] == "-h")) {
    std::cout << Usage();
    return 0;
  }
  if (line.own.size() == 1 && line.own[0] == "--version") {
    std::cout << "qobmenu " << QOB_VERSION << "\n";
    return 0;
  }
  if (line.without_value) {
    std::cerr << "qobmenu: " << *line.without_value << " needs a value\n" << Usage();
    return 2;
  }
  // Named, so that a mistyped option is seen for what it is.
  for (const std::string& argument : line.own) {
    if (argument.size() > 1 && argument[0] == '-') {
      std::cerr << "qobmenu: unknown option " << argument << "\n" << Usage();
      return 2;
    }
  }
  if (line.own.size() > 1) {
    std::cerr << "qobmenu: one disc at a time; unexpected " << line.own[1] << "\n" << Usage();
    return 2;
  }
  if (NoDisplay(line)) {
    std::cerr << "qobmenu: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); the menu needs a "
                 "graphical session\n";
    return 1;
  }
  const std::optional<std::string> disc_location =
      line.own.empty() ? std::nullopt : std::optional<std::string>(line.own[0]);
  qob::PrepareHostScreen();
  QApplication application(argc, argv);
  // Lets a Wayland desktop match the windows with the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qobmenu.Qobmenu"));
  // The desktop's language when it is English, else the menu's own Spanish; a translation that cannot be loaded
  // leaves the Spanish texts, which are complete.
  if (!qob::UseLanguage(qob::LanguageOfEnvironment())) std::cerr << "qobmenu: the English texts cannot be loaded\n";
  if (std::optional<std::string> problem = qob::ImageCacheSettingProblem())
    std::cerr << "qobmenu: " << *problem << "\n";
  // Worded before the memory can run out.
  const std::string out_of_memory =
      "qobmenu: " + qob::Translate(QOB_TEXT("qobmenu", "no hay memoria suficiente")) + "\n";
  try {
    if (!disc_location && !CatalogInCurrentFolder()) return RunStartWindow(application);
    return RunMenu(application, disc_location);
  } catch (const std::bad_alloc&) {
    // The windows are gone with the memory they held; the message needs next to nothing.
    std::fputs(out_of_memory.c_str(), stderr);
    return 1;
  }
}
