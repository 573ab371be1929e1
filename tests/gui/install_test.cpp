#include <QCloseEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "assets/art.h"
#include "disc/disc.h"
#include "host/host_paths.h"
#include "menu_fixture.h"
#include "tests/support/disc_images.h"
#include "tests/support/dos_program.h"
#include "tests/support/environment_guard.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

class Installing : public MenuTest {
 protected:
  void StartAndInstallFirstTitle() {
    StartMenu();
    ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  }
};

TEST_F(Installing, InstallClickAsksForConfirmationOnTheStatusScreen) {
  StartAndInstallFirstTitle();
  EXPECT_EQ(frm_init_->State(), InitState::InstallPending);
  EXPECT_FALSE(main_->isVisible());
  EXPECT_TRUE(frm_init_->isVisible());
  EXPECT_TRUE(frm_init_->isEnabled());
  EXPECT_EQ(OnStatus<QLabel>("Label1")->text(),
            "Haga clic o pulse una tecla para instalar \n..\\UTIL\\WIN95\\AGENDA.ZIP\nen C:\\AGENDA");
  ExpectShownWhole(*OnStatus<QLabel>("Label1"));
  EXPECT_EQ(frm_init_->PendingDestino(), "C:\\AGENDA");
  EXPECT_EQ(frm_init_->PendingZipPath(), "..\\UTIL\\WIN95\\AGENDA.ZIP");
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_TRUE(launcher_->launches.empty());

  ClickStatusScreen();
  ASSERT_EQ(launcher_->launches.size(), 1u);
  // The extractor gets the file the disc's rule found, not a path it would look up again.
  EXPECT_EQ(launcher_->launches[0],
            (std::vector<std::string>{"unzip32", "-o", "-d", "C:\\AGENDA", SampleDiscFile("UTIL/WIN95/AGENDA.ZIP")}));
  EXPECT_EQ(frm_init_->State(), InitState::Finished);
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(frm_init_->isVisible());
  EXPECT_TRUE(frm_init_->isEnabled());
  EXPECT_EQ(OnStatus<QLabel>("Label1")->text(), "Proceso terminado.\nHaga clic o pulse una tecla para volver al menú.");
  EXPECT_EQ(beeps_, 1);  // the start-up beep only: a click does not beep
}

TEST_F(Installing, ALongArchivePathKeepsBothEndsOnTheConfirmation) {
  TempFolder disc;
  const std::string folder =
      "\\UTIL\\" + std::string(60, 'A') + "\\" + std::string(60, 'B') + "\\" + std::string(40, 'C');
  WriteFile(disc.path() / "MENU/ficheros.txt",
            "1;\"LARGO.ZIP\";\"Largo\";\"1.0\";\"*\";\"x\";\"4\";\"Nada.\";\"x\";0;\"" + folder +
                "\";\"x\";0;2048;1024;\"[1] UTILIDADES\"\r\n");
  StartMenuOn(disc.path() / "MENU");
  OnMain<QLineEdit>("txtDestino")->setText(QStringLiteral("C:\\") + QString(150, QLatin1Char('D')));
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frm_init_.get()));
  auto* message = OnStatus<QLabel>("Label1");
  const QStringList lines = message->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << message->text().toStdString();
  // Each path keeps where it begins and what it names, and lies whole on the screen.
  EXPECT_TRUE(lines[1].startsWith("..\\UTIL\\AAAA")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].endsWith("CCCC\\LARGO.ZIP")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QChar(0x2026)));
  EXPECT_TRUE(lines[2].startsWith("en C:\\DDDD")) << lines[2].toStdString();
  EXPECT_TRUE(lines[2].contains(QChar(0x2026)));
  ExpectShownWhole(*message);
  EXPECT_TRUE(frm_init_->rect().contains(message->geometry()));
  // What is installed is the whole path, not what fits on the screen.
  EXPECT_EQ(frm_init_->PendingZipPath(), ".." + folder + "\\LARGO.ZIP");
}

TEST_F(Installing, DestinationIsTakenAtTheInstallClickWithItsBlanks) {
  StartMenu();
  OnMain<QLineEdit>("txtDestino")->setText("C:\\MIS PROGRAMAS; $(rm -rf ~)");
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  OnMain<QLineEdit>("txtDestino")->setText("C:\\OTRO");
  Press(Qt::Key_Escape);  // Esc confirms like any other key, after a beep
  ASSERT_EQ(launcher_->launches.size(), 1u);
  EXPECT_EQ(launcher_->launches[0][3], "C:\\MIS PROGRAMAS; $(rm -rf ~)");
  EXPECT_EQ(beeps_, 2);
  EXPECT_EQ(frm_init_->State(), InitState::Finished);
  EXPECT_EQ(main_->State().ExitInProgress, 0);
}

// Through unzip32 as well, a folder no installation may write into is refused before anything starts: the extractor
// would get the home folder itself, or an empty argument.
TEST_F(Installing, ADestinationOfHomeItselfOrNoneNeverReachesTheExtractor) {
  const TempFolder home;
  const EnvironmentGuard environment({{"HOME", home.path().string()}});
  const std::vector<std::pair<QString, QString>> cases = {
      {"C:\\", "No se pudo instalar AGENDA.ZIP: la carpeta de destino no puede ser la carpeta personal"},
      {"", "No se pudo instalar AGENDA.ZIP: no se ha indicado la carpeta de destino"},
      {"C:\\.config\\autostart",
       "No se pudo instalar AGENDA.ZIP: la carpeta de destino no puede estar en una carpeta oculta de la carpeta "
       "personal"},
  };
  StartMenu();
  for (const auto& [destino, refusal] : cases) {
    SCOPED_TRACE(destino.toStdString());
    OnMain<QLineEdit>("txtDestino")->setText(destino);
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
    EXPECT_EQ(OnStatus<QLabel>("Label1")->text().toStdString(),
              ("Haga clic o pulse una tecla para instalar \n..\\UTIL\\WIN95\\AGENDA.ZIP\nen " + destino).toStdString());
    const int beeps_before = beeps_;
    ClickStatusScreen();
    EXPECT_TRUE(launcher_->launches.empty());
    EXPECT_TRUE(main_->isVisible());
    EXPECT_EQ(OnMain<QLabel>("lblMessages")->text().toStdString(), refusal.toStdString());
    EXPECT_EQ(beeps_, beeps_before + 1);
  }
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_F(Installing, TwoInstallationsInARowLaunchTwice) {
  StartAndInstallFirstTitle();
  ClickStatusScreen();
  Select(static_cast<int>(ListedTitles().indexOf("Álbum de fotos 1.0")));
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_EQ(frm_init_->State(), InitState::InstallPending);
  Press(Qt::Key_Space);
  ASSERT_EQ(launcher_->launches.size(), 2u);
  EXPECT_EQ(launcher_->launches[1][4], SampleDiscFile("GRAFICOS/WIN95/FOTOS.ZIP"));
}

TEST_F(Installing, NoTitleSelectedBeepsAndAsksForOne) {
  StartMenu();
  OnMain<QLineEdit>("txtBuscar")->setText("no existe en el disco");
  QTest::mouseClick(OnMain<QLabel>("pbSQLExecute"), Qt::LeftButton);
  ASSERT_EQ(main_->SelectedPosition(), -1);
  int beeps_before = beeps_;
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_EQ(beeps_, beeps_before + 1);
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Seleccione un título por favor.\nHaga clic sobre el mismo.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_EQ(frm_init_->State(), InitState::InstallPending);
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(frm_init_->isVisible());
  EXPECT_TRUE(frm_init_->PendingZipPath().empty());
}

TEST_F(Installing, ExtractorThatCannotStartIsReported) {
  launcher_->fail = true;
  StartAndInstallFirstTitle();
  ClickStatusScreen();
  EXPECT_TRUE(main_->isVisible());
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "No se pudo iniciar el programa unzip32.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));  // on two lines, as the message line has room for
  EXPECT_EQ(beeps_, 2);
}

TEST_F(Installing, StatusScreenCloseBoxCancelsAWaitingInstallation) {
  StartAndInstallFirstTitle();
  EXPECT_FALSE(frm_init_->close());
  EXPECT_EQ(frm_init_->State(), InitState::None);
  EXPECT_FALSE(frm_init_->isVisible());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(launcher_->launches.empty());
  EXPECT_EQ(program_ends_, 0);
}

TEST_F(Installing, StatusScreenClicksInOtherStates) {
  // Nothing pending: a click only brings the main window back.
  StartAndInstallFirstTitle();
  ASSERT_FALSE(frm_init_->close());
  ASSERT_EQ(frm_init_->State(), InitState::None);
  ClickStatusScreen();
  EXPECT_EQ(frm_init_->State(), InitState::None);
  EXPECT_FALSE(frm_init_->isVisible());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(launcher_->launches.empty());

  // After an installation the next click goes back to the menu and leaves the status screen without input.
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ClickStatusScreen();
  ASSERT_EQ(frm_init_->State(), InitState::Finished);
  ASSERT_TRUE(frm_init_->isEnabled());
  ClickStatusScreen();
  EXPECT_FALSE(frm_init_->isEnabled());
  EXPECT_FALSE(frm_init_->isVisible());
  EXPECT_TRUE(main_->isVisible());
  EXPECT_EQ(launcher_->launches.size(), 1u);
}

// Leaving ---------------------------------------------------------------------------------------------------------

using Leaving = Installing;

TEST_F(Leaving, EscShowsTheCreditsWhichCannotBeCutShortBeforeAnyInstallation) {
  services_.credits_pause_ms = 300;
  StartMenu();
  Press(Qt::Key_Escape);
  EXPECT_EQ(main_->State().ExitInProgress, -1);
  EXPECT_EQ(frm_init_->State(), InitState::Leaving);
  EXPECT_FALSE(main_->isVisible());
  EXPECT_TRUE(frm_init_->isVisible());
  EXPECT_FALSE(frm_init_->isEnabled());
  EXPECT_TRUE(OnStatus<QLabel>("Label1")->isHidden());
  EXPECT_FALSE(OnStatus<QLabel>("imgCredits")->isHidden());
  EXPECT_EQ(OnStatus<QLabel>("imgCredits")->geometry(), QRect(0, 0, 640, 480));
  EXPECT_TRUE(OnStatus<QTimer>("timPausa")->isActive());

  QTest::mouseClick(OnStatus<QLabel>("imgCredits"), Qt::LeftButton);
  QTest::keyClick(frm_init_.get(), Qt::Key_A);
  EXPECT_EQ(program_ends_, 0);
  EXPECT_EQ(beeps_, 1);

  main_->close();  // a second request, through the close box, changes nothing
  EXPECT_EQ(frm_init_->State(), InitState::Leaving);
  QOB_EXPECT_EVENTUALLY_EQ(program_ends_, 1, 3000);
  EXPECT_FALSE(frm_init_->isVisible());
}

TEST_F(Leaving, AfterAnInstallationAClickOrAKeyEndsTheCreditsAtOnce) {
  struct Case {
    const char* name;
    bool by_key;
    int extra_beeps;
  };
  for (const Case& c : {Case{"click", false, 0}, Case{"key", true, 1}}) {
    SCOPED_TRACE(c.name);
    StartAndInstallFirstTitle();
    ClickStatusScreen();
    int beeps_before = beeps_;
    Press(Qt::Key_Escape);
    ASSERT_TRUE(frm_init_->isEnabled());
    if (c.by_key) {
      QTest::keyClick(frm_init_.get(), Qt::Key_X);
    } else {
      QTest::mouseClick(OnStatus<QLabel>("imgCredits"), Qt::LeftButton);
    }
    EXPECT_EQ(program_ends_, 1);
    EXPECT_EQ(beeps_, beeps_before + c.extra_beeps);
    EXPECT_FALSE(OnStatus<QTimer>("timPausa")->isActive());
    EXPECT_FALSE(main_->isVisible());
    TearDown();
    program_ends_ = 0;
    launcher_->launches.clear();
  }
}

TEST_F(Leaving, CloseBoxAndDoubleClickOnSalirLeaveLikeEsc) {
  StartMenu();
  main_->close();
  EXPECT_EQ(frm_init_->State(), InitState::Leaving);
  EXPECT_TRUE(frm_init_->isVisible());
  EXPECT_FALSE(main_->isVisible());
  TearDown();

  // The window manager's close (the frame's close box, Alt+F4) reaches the window, not the widget: the window
  // refuses it and leaves as on Esc, so that Qt never takes it for the last window closing and ends the program
  // before the credits.
  StartMenu();
  QCloseEvent from_the_frame;
  QCoreApplication::sendEvent(main_->windowHandle(), &from_the_frame);
  EXPECT_FALSE(from_the_frame.isAccepted());
  EXPECT_EQ(frm_init_->State(), InitState::Leaving);
  EXPECT_TRUE(frm_init_->isVisible());
  EXPECT_FALSE(OnStatus<QLabel>("imgCredits")->isHidden());
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(program_ends_, 0);
  TearDown();

  StartMenu();
  // Through the window, as the display server delivers a double click: press, release, press, release.
  QTest::mouseDClick(main_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                     OnMain<QLabel>("lblSalir")->geometry().center());
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Haga doble clic para salir.");
  EXPECT_EQ(frm_init_->State(), InitState::Leaving);
  EXPECT_FALSE(main_->isVisible());
  // The close box during the credits ends the program at once.
  frm_init_->close();
  EXPECT_EQ(program_ends_, 1);
}

TEST_F(Leaving, CreditsStayTheRealSixSeconds) {
  StartMenu();
  Press(Qt::Key_Escape);
  EXPECT_EQ(OnStatus<QTimer>("timPausa")->interval(), 6000);
  QTest::qWait(5000);
  EXPECT_EQ(program_ends_, 0);
  QOB_EXPECT_EVENTUALLY_EQ(program_ends_, 1, 3000);
}

// The host launcher with a stand-in extractor that records what it was given -------------------------------------

class HostLaunch : public Installing {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("qob-host-launch-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "home");
    record_ = root_ / "record.txt";
    std::ofstream script(root_ / "bin" / "unzip32");
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record_.string() << ".tmp'\n"
           << "pwd >> '" << record_.string() << ".tmp'\n"
           << "/bin/sleep 2\n"
           << "/bin/mv '" << record_.string() << ".tmp' '" << record_.string() << "'\n";
    script.close();
    std::filesystem::permissions(root_ / "bin" / "unzip32", std::filesystem::perms::owner_all);
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("PATH", (root_ / "bin").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    saved_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(SampleMenuFolder());  // the menu runs in the disc's menu folder
    services_.launcher = MakeHostLauncher();
  }
  void TearDown() override {
    Installing::TearDown();
    std::filesystem::current_path(saved_folder_);
    setenv("PATH", saved_path_.c_str(), 1);
    setenv("HOME", saved_home_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_, record_;
  std::filesystem::path saved_folder_;
  std::string saved_path_, saved_home_;
};

TEST_F(HostLaunch, TheMenuDoesNotWaitAndTheExtractorGetsFiveArguments) {
  StartAndInstallFirstTitle();
  ClickStatusScreen();
  // Back at once: the stand-in is still sleeping and has not written its record.
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(std::filesystem::exists(record_));
  QOB_EXPECT_EVENTUALLY(std::filesystem::exists(record_), 15000);
  std::ifstream in(record_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Drive C: is the home folder; the archive is the file the disc's rule found; the extractor runs in the menu's
  // folder.
  EXPECT_EQ(lines, (std::vector<std::string>{"-o", "-d", (root_ / "home" / "AGENDA").string(),
                                             SampleDiscFile("UTIL/WIN95/AGENDA.ZIP"), SampleMenuFolder().string()}));
}

// No unzip32 on the path: the menu installs in its own process ------------------------------------------------

class InProcess : public Installing {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("qob-in-process-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "bin");  // a path without unzip32 (nor unzip)
    home_ = root_ / "home";
    std::filesystem::create_directories(home_);
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    setenv("PATH", (root_ / "bin").c_str(), 1);
    services_.disc_extractor_on_path = DiscExtractorOnPath;
  }
  void TearDown() override {
    Installing::TearDown();
    setenv("PATH", saved_path_.c_str(), 1);
    setenv("HOME", saved_home_.c_str(), 1);
    std::filesystem::remove_all(root_);
  }

  // A disc of two titles: GRANDE.ZIP, long to unpack (two files of megabytes MB of zeros), and AÑOS.ZIP, whose
  // names are in the DOS code page.
  std::filesystem::path MakeDisc(int megabytes = 300) {
    const std::filesystem::path disc = root_ / "DISC";
    const std::filesystem::path content = root_ / "content";
    std::filesystem::create_directories(disc / "MENU");
    std::filesystem::create_directories(disc / "JUEGOS");
    std::filesystem::create_directories(content);
    // The test's own path: the menu's has no programs on it.
    const std::string path = "PATH='" + saved_path_ + "'; ";
    std::string make = path + "cd '" + content.string() + "' && head -c " + std::to_string(megabytes) +
                       "M /dev/zero > PARTE1.DAT && head -c " + std::to_string(megabytes) +
                       "M /dev/zero > PARTE2.DAT && zip -q '" + (disc / "JUEGOS/GRANDE.ZIP").string() +
                       "' PARTE1.DAT PARTE2.DAT";
    EXPECT_EQ(std::system(make.c_str()), 0);
    make = path + "python3 '" QOB_SOURCE_DIR "/tests/support/make_archives.py' '" + (root_ / "archives").string() + "'";
    EXPECT_EQ(std::system(make.c_str()), 0);
    std::filesystem::copy_file(root_ / "archives/DOSNAMES.ZIP", disc / "JUEGOS" / "A\xC3\x91OS.ZIP");
    // Two lines shaped as the sample disc's, in Windows-1252.
    std::ofstream catalog(disc / "MENU/ficheros.txt", std::ios::binary);
    for (const char* line : {"1;\"GRANDE.ZIP\";\"Grande\";\"1.0\";\"x\";\"23/10/1997\";\"4\";\"x\";\"Shareware\";1;"
                             "\"\\JUEGOS\";\"x\";3;419430400;409600;\"[3] APLICACIONES\"\r\n",
                             "2;\"A\xD1OS.ZIP\";\"A\xF1os\";\"1.0\";\"x\";\"23/10/1997\";\"4\";\"x\";\"Shareware\";1;"
                             "\"\\JUEGOS\";\"x\";3;1024;1024;\"[3] APLICACIONES\"\r\n"}) {
      catalog << line;
    }
    return disc;
  }

  void InstallTitle(const QString& title) {
    Select(static_cast<int>(ListedTitles().indexOf(title)));
    ASSERT_EQ(SelectedTitle(), title);
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
    ClickStatusScreen();
  }

  QString MessageLine() const { return OnMain<QLabel>("lblMessages")->text(); }

  // Regular files under folder, by relative name, with their sizes; fails on a temporary file left behind.
  std::map<std::string, std::uintmax_t> FilesUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      EXPECT_EQ(it->path().filename().string().find(".qobmenu-"), std::string::npos) << it->path();
      if (it->is_regular_file()) files[it->path().lexically_relative(folder).string()] = it->file_size();
    }
    return files;
  }

  std::filesystem::path root_, home_;
  std::string saved_path_, saved_home_;
};

TEST_F(InProcess, ATitleOfTheSampleDiscLandsInTheMappedDestination) {
  StartAndInstallFirstTitle();
  ClickStatusScreen();
  EXPECT_TRUE(main_->isVisible());
  QOB_EXPECT_EVENTUALLY_EQ(
      MessageLine(), QString::fromStdString("Instalado en ~/AGENDA: 3 ficheros\nPulse F4 para ejecutarlo."), 30000);
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_EQ(FilesUnder(home_ / "AGENDA"),
            (std::map<std::string, std::uintmax_t>{{"AGENDA.DOC", 223}, {"LEEME.TXT", 588}, {"LICENCIA.TXT", 253}}));
  EXPECT_TRUE(launcher_->launches.empty());
  EXPECT_EQ(beeps_, 1);  // the start-up beep: nothing went wrong
}

TEST_F(InProcess, ProgressShowsWhileTheMenuGoesOnAndASecondInstallWaitsItsTurn) {
  StartMenuOn(MakeDisc() / "MENU");
  ASSERT_EQ(ListedTitles(), (QStringList{"Años 1.0", "Grande 1.0"}));
  InstallTitle("Grande 1.0");
  QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("Instalando GRANDE.ZIP… "), 30000);
  EXPECT_TRUE(MessageLine().endsWith(" %"));
  // A message shows over the progress; when the message timer clears it, the progress comes back.
  OnMain<QTimer>("TimerMessages")->setInterval(200);
  QTest::mouseClick(OnMain<QLabel>("lblSalir"), Qt::LeftButton);
  EXPECT_FALSE(MessageLine().startsWith("Instalando ")) << MessageLine().toStdString();
  QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("Instalando GRANDE.ZIP… "), 5000);
  // The menu answers meanwhile; a second installation waits for the first.
  Select(0);
  EXPECT_EQ(SelectedTitle(), "Años 1.0");
  InstallTitle("Años 1.0");
  EXPECT_TRUE(main_->isVisible());

  QOB_EXPECT_EVENTUALLY_EQ(
      MessageLine(), QString::fromStdString("Instalado en ~/AÑOS: 4 ficheros\nPulse F4 para ejecutarlo."), 120000);
  EXPECT_EQ(FilesUnder(home_ / "GRANDE"),
            (std::map<std::string, std::uintmax_t>{{"PARTE1.DAT", 300u << 20}, {"PARTE2.DAT", 300u << 20}}));
  EXPECT_EQ(FilesUnder(home_ / "AÑOS"),
            (std::map<std::string, std::uintmax_t>{
                {"AÑO.TXT", 5}, {"CANCIÓN/ÚLTIMO.TXT", 850}, {"DOCS/MANUAL.TXT", 7}, {"├▒.TXT", 1}}));
  QTest::qWait(500);  // the message timer does not clear a result
  EXPECT_EQ(MessageLine().toStdString(), "Instalado en ~/AÑOS: 4 ficheros\nPulse F4 para ejecutarlo.");
}

TEST_F(InProcess, AnArchiveThatCannotBeInstalledIsSaidWithABeep) {
  const std::filesystem::path disc = MakeDisc(1);
  std::ofstream(disc / "JUEGOS/GRANDE.ZIP", std::ios::trunc) << "no es un zip";
  StartMenuOn(disc / "MENU");
  const int beeps_before = beeps_;
  InstallTitle("Grande 1.0");
  QOB_EXPECT_EVENTUALLY_EQ(MessageLine(), "No se pudo instalar GRANDE.ZIP: no es un archivo ZIP", 30000);
  EXPECT_EQ(beeps_, beeps_before + 1);
}

// A 7z title is installed by the menu itself even where unzip32 is, which reads ZIP archives only; an ARJ title
// without arj says which program is missing.
TEST_F(InProcess, TitlesOfOtherKindsAreInstalledHereEvenWithUnzip32) {
  const std::string make = "PATH='" + saved_path_ +
                           "' python3 '" QOB_SOURCE_DIR "/tests/support/make_other_archives.py' '" +
                           (root_ / "other").string() + "' disc";
  ASSERT_EQ(std::system(make.c_str()), 0);
  services_.disc_extractor_on_path = [] { return true; };
  StartMenuOn(root_ / "other/disc/MENU");
  InstallTitle("Titulo 02 1.0");
  QOB_EXPECT_EVENTUALLY_EQ(MessageLine(),
                           QString::fromStdString("Instalado en ~/GOOD: 2 ficheros\nPulse F4 para ejecutarlo."), 30000);
  EXPECT_EQ(FilesUnder(home_ / "GOOD"),
            (std::map<std::string, std::uintmax_t>{{"LEEME.TXT", 25}, {"DATOS/AÑO.TXT", 520}}));
  EXPECT_TRUE(launcher_->launches.empty());
  const int beeps_before = beeps_;
  InstallTitle("Titulo 04 1.0");  // the menu's PATH has no arj
  QOB_EXPECT_EVENTUALLY_EQ(MessageLine(),
                           "No se pudo instalar GOOD.ARJ: es un archivo ARJ y no se encontró el programa arj", 30000);
  EXPECT_EQ(beeps_, beeps_before + 1);
  EXPECT_TRUE(launcher_->launches.empty());
}

// The result names the folder as briefly as the message line needs, the home folder as ~ and a long folder cut in
// the middle, so that the F4 hint keeps its own line.
TEST_F(InProcess, ALongDestinationIsShortenedSoTheResultFitsTheMessageLine) {
  StartMenu();
  ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
  QTest::mouseClick(OnMain("txtDestino"), Qt::LeftButton);
  Press(Qt::Key_A, Qt::ControlModifier);
  Type("C:\\PROGRAMAS DE LA REVISTA\\UTILIDADES DE ESCRITORIO\\AGENDA");
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ClickStatusScreen();
  QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("Instalado en "), 30000);
  EXPECT_EQ(FilesUnder(home_ / "PROGRAMAS DE LA REVISTA/UTILIDADES DE ESCRITORIO/AGENDA").size(), 3u);
  auto* line = OnMain<QLabel>("lblMessages");
  const QStringList lines = MessageLine().split('\n');
  ASSERT_EQ(lines.size(), 2) << MessageLine().toStdString();
  EXPECT_TRUE(lines[0].startsWith("Instalado en ~/PR")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QChar(0x2026))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(": 3 ficheros")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "Pulse F4 para ejecutarlo.");
  const QFontMetrics metrics(line->font());
  for (const QString& text : lines) EXPECT_LE(metrics.horizontalAdvance(text), line->width()) << text.toStdString();
  ExpectShownWhole(*line);
}

// Results that need three lines of the line's width: a failure that names a long entry, and a long folder with
// entries left out. At 96 and at 120 dpi each fits the message line's room, clear of the "F1: Ayuda" art below it;
// the folder keeps its name, the first entry left out is named on the line, and every one on standard error.
TEST_F(InProcess, ResultsOfThreeLinesFitTheMessageLineAboveTheArt) {
  const std::filesystem::path disc = root_ / "DISC";
  std::filesystem::create_directories(disc / "MENU");
  std::filesystem::create_directories(disc / "JUEGOS");
  const std::string long_entry = "../../ESTE_NOMBRE_DE_FICHERO_ES_MUY_LARGO_Y_NO_CABE_EN_LA_LINEA.TXT";
  const std::string make =
      "PATH='" + saved_path_ +
      "' python3 -c \"import zipfile, sys\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr(sys.argv[3], 'x')\n"
      "with zipfile.ZipFile(sys.argv[2], 'w') as z:\n"
      "    for n in ['LEEME.TXT', 'DATOS.TXT', '../fuera.txt', '/absoluto.txt', '../../otro.txt']:\n"
      "        z.writestr(n, 'x')\n\" '" +
      (disc / "JUEGOS/TODOMAL.ZIP").string() + "' '" + (disc / "JUEGOS/MEDIO.ZIP").string() + "' '" + long_entry + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::ofstream(disc / "MENU/ficheros.txt", std::ios::binary)
      << "1;\"TODOMAL.ZIP\";\"Todomal\";\"1.0\";\"x\";\"23/10/1997\";\"4\";\"x\";\"Shareware\";1;"
         "\"\\JUEGOS\";\"x\";3;1024;1024;\"[3] APLICACIONES\"\r\n"
         "2;\"MEDIO.ZIP\";\"Medio\";\"1.0\";\"x\";\"23/10/1997\";\"4\";\"x\";\"Shareware\";1;"
         "\"\\JUEGOS\";\"x\";3;1024;1024;\"[3] APLICACIONES\"\r\n";

  for (const double twips : {15.0, 12.0}) {
    SCOPED_TRACE(twips == 15.0 ? "96 dpi" : "120 dpi");
    main_.reset();
    frm_init_.reset();
    StartMenuOn(disc / "MENU", twips, twips);
    ASSERT_FALSE(failure_.has_value());
    auto* line = OnMain<QLabel>("lblMessages");
    const QFontMetrics metrics(line->font());
    // The art's "F1: Ayuda - F2: ..." line, where the art is drawn at this screen's scale.
    QRect art_help;
    for (const ArtRegion& region : BackgroundRegions()) {
      if (std::string_view(region.name) == "key hint") art_help = region.pixels;
    }
    ASSERT_FALSE(art_help.isEmpty());
    const double scale = 15.0 / twips;
    art_help = QRect(qRound(art_help.left() * scale), qRound(art_help.top() * scale), qRound(art_help.width() * scale),
                     qRound(art_help.height() * scale));
    // The text as the label lays it out, broken at its width: no word wider than the line, every line within the
    // label and above the art.
    const auto expect_fits = [&] {
      for (const QString& word : MessageLine().split(QRegularExpression(QStringLiteral("\\s")))) {
        EXPECT_LE(metrics.horizontalAdvance(word), line->contentsRect().width()) << word.toStdString();
      }
      ExpectShownWhole(*line);
      const QRect laid_out =
          metrics.boundingRect(line->contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, MessageLine());
      const QRect text_box(line->mapTo(main_.get(), laid_out.topLeft()), laid_out.size());
      std::cout << MessageLine().toStdString() << "\n  needs " << laid_out.height() << " of " << line->height()
                << " pixels; its bottom " << text_box.bottom() << ", the art's key hint from " << art_help.top()
                << "\n";
      EXPECT_FALSE(text_box.intersects(art_help)) << "text " << text_box.bottom() << " art " << art_help.top();
    };

    ::testing::internal::CaptureStderr();
    InstallTitle("Todomal 1.0");
    QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("No se pudo instalar TODOMAL.ZIP"), 30000);
    // The entry's path shortened in its middle, its start and end kept.
    EXPECT_TRUE(MessageLine().contains(QRegularExpression(QStringLiteral("\\.\\./\\.\\./[^ ]*…[^ ]*:\\ssale"))))
        << MessageLine().toStdString();
    EXPECT_TRUE(MessageLine().endsWith("sale de la carpeta de destino")) << MessageLine().toStdString();
    expect_fits();

    Select(static_cast<int>(ListedTitles().indexOf("Medio 1.0")));
    ASSERT_EQ(SelectedTitle(), "Medio 1.0");
    OnMain<QLineEdit>("txtDestino")->setText("C:\\PROGRAMAS DE LA REVISTA\\UTILIDADES\\MEDIO");
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
    ClickStatusScreen();
    QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("Instalado en"), 30000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const QString shown = MessageLine();
    // The folder keeps its start and its last name, shortened in its middle if at all; the entries left out are
    // counted and the first named.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("^Instalado en\\s~/PR[^\\n]*DIO: 2"))))
        << shown.toStdString();
    EXPECT_TRUE(shown.simplified().contains("2 ficheros (3 no instalados: ../fuera.txt y 2 más)"))
        << shown.toStdString();
    expect_fits();
    for (const std::string& name :
         {long_entry, std::string("../fuera.txt"), std::string("/absoluto.txt"), std::string("../../otro.txt")}) {
      EXPECT_NE(err.find(": " + name + ": "), std::string::npos) << name << " not in " << err;
    }
  }
}

// F4 runs the selected title: once the list or its selection changes, a result about another title goes.
TEST_F(InProcess, AResultGoesWhenTheListOrItsSelectionChanges) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"another title chosen", [this] { Select(1); }},
      {"a search",
       [this] {
         QTest::keyClicks(OnMain("txtBuscar"), "Agenda");
         QTest::mouseClick(OnMain("pbSQLExecute"), Qt::LeftButton);
         ASSERT_EQ(ListedTitles(), QStringList{"Agenda Mañana 3.2"});
       }},
  };
  StartMenu();
  for (const auto& [change, make_it] : changes) {
    SCOPED_TRACE(change);
    Select(0);
    ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
    QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
    ClickStatusScreen();
    QOB_EXPECT_EVENTUALLY(MessageLine().endsWith("\nPulse F4 para ejecutarlo."), 30000);
    make_it();
    EXPECT_EQ(MessageLine(), "");
  }
}

TEST_F(InProcess, AnArchiveOutsideTheDiscIsNeverRead) {
  std::filesystem::create_directories(root_ / "DISC/MENU");
  std::ofstream(root_ / "DISC/MENU/ficheros.txt", std::ios::binary)
      << "1;\"DOSNAMES.ZIP\";\"Fuera\";\"1\";\"*\";\"x\";\"4\";\"D\";\"x\";0;\"\\..\\archives\";\"x\";0;1;1;\"[1] "
         "T\"\r\n";
  std::filesystem::create_directories(root_ / "archives");
  std::filesystem::copy_file(QOB_SOURCE_DIR "/sample-disc/UTIL/WIN95/AGENDA.ZIP", root_ / "archives/DOSNAMES.ZIP");
  StartMenuOn(root_ / "DISC/MENU");
  const int beeps_before = beeps_;
  InstallTitle("Fuera 1");
  EXPECT_EQ(MessageLine(), "El archivo no está en el disco");
  EXPECT_EQ(beeps_, beeps_before + 1);
  QTest::qWait(200);
  EXPECT_FALSE(std::filesystem::exists(home_ / "DOSNAMES"));
}

// A link on the disc that leads to an archive off it: neither F3 nor installing reads a byte of that archive.
TEST_F(InProcess, ALinkLeadingOutOfTheDiscIsRefusedByF3AndByInstalling) {
  std::filesystem::create_directories(root_ / "DISC/MENU");
  std::filesystem::create_directories(root_ / "DISC/UTIL");
  std::ofstream(root_ / "DISC/MENU/ficheros.txt", std::ios::binary)
      << "1;\"ENLACE.ZIP\";\"Enlace\";\"1\";\"*\";\"x\";\"4\";\"D\";\"x\";0;\"\\UTIL\";\"x\";0;1;1;\"[1] T\"\r\n";
  std::filesystem::create_directories(root_ / "archives");
  std::filesystem::copy_file(QOB_SOURCE_DIR "/sample-disc/UTIL/WIN95/AGENDA.ZIP", root_ / "archives/AGENDA.ZIP");
  std::filesystem::create_symlink("../../archives/AGENDA.ZIP", root_ / "DISC/UTIL/ENLACE.ZIP");
  StartMenuOn(root_ / "DISC/MENU");
  ASSERT_EQ(SelectedTitle(), "Enlace 1");

  Press(Qt::Key_F3);
  auto* panel = OnMain<QPlainTextEdit>("txtContenido");
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->toPlainText(), "No se puede leer ENLACE.ZIP: el archivo no está en el disco");
  Press(Qt::Key_Escape);

  const int beeps_before = beeps_;
  InstallTitle("Enlace 1");
  EXPECT_EQ(MessageLine(), "El archivo no está en el disco");
  EXPECT_EQ(beeps_, beeps_before + 1);
  QTest::qWait(200);
  EXPECT_FALSE(std::filesystem::exists(home_ / "ENLACE"));
}

// A file name that begins with a dot proposes "C:\" alone: the home folder itself. Installing it is refused before
// a byte is written, so the person's own start-up files stay as they were; F4 will not run from there either.
TEST_F(InProcess, ADotFileNameProposesHomeItselfAndInstallingItIsRefused) {
  const std::string make = "PATH='" + saved_path_ + "'; python3 '" QOB_SOURCE_DIR "/tests/support/make_archives.py' '" +
                           (root_ / "archives").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::filesystem::create_directories(root_ / "DISC/MENU");
  std::filesystem::create_directories(root_ / "DISC/JUEGOS");
  std::filesystem::copy_file(root_ / "archives/DOTFILES.ZIP", root_ / "DISC/JUEGOS/.ZIP");
  std::ofstream(root_ / "DISC/MENU/ficheros.txt", std::ios::binary)
      << "1;\".ZIP\";\"Juego\";\"1\";\"*\";\"x\";\"4\";\"D\";\"x\";0;\"\\JUEGOS\";\"x\";0;1;1;\"[1] T\"\r\n";
  WriteFile(home_ / ".bashrc", "# mío\n");
  StartMenuOn(root_ / "DISC/MENU");
  ASSERT_EQ(SelectedTitle(), "Juego 1");
  EXPECT_EQ(OnMain<QLineEdit>("txtDestino")->text(), "C:\\");  // the proposal stays as it has always been

  const int beeps_before = beeps_;
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_EQ(OnStatus<QLabel>("Label1")->text(),
            "Haga clic o pulse una tecla para instalar \n..\\JUEGOS\\.ZIP\nen C:\\");
  ClickStatusScreen();
  EXPECT_TRUE(main_->isVisible());
  QOB_EXPECT_EVENTUALLY_EQ(MessageLine(),
                           "No se pudo instalar .ZIP: la carpeta de destino no puede ser la carpeta personal", 30000);
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_EQ(beeps_, beeps_before + 1);
  EXPECT_EQ(ReadFile(home_ / ".bashrc"), "# mío\n");
  std::vector<std::string> in_home;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
    in_home.push_back(entry.path().lexically_relative(home_).string());
  }
  EXPECT_EQ(in_home, std::vector<std::string>{".bashrc"});

  Press(Qt::Key_F4);
  EXPECT_EQ(MessageLine(), "No se puede ejecutar el título:\nla carpeta de destino no puede ser la carpeta personal");
  EXPECT_EQ(beeps_, beeps_before + 2);
}

TEST_F(InProcess, LeavingDuringALongInstallLeavesNothingHalfWritten) {
  services_.credits_pause_ms = 300;
  StartMenuOn(MakeDisc() / "MENU");
  InstallTitle("Grande 1.0");
  QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("Instalando GRANDE.ZIP… "), 30000);
  ::testing::internal::CaptureStderr();
  Press(Qt::Key_Escape);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(frm_init_->State(), InitState::Leaving);
  EXPECT_TRUE(frm_init_->isVisible());
  EXPECT_EQ(said, "qobmenu: instalación de GRANDE.ZIP interrumpida al salir\n");
  // The credits say it too, in the black strip below their picture.
  auto* note = OnStatus<QLabel>("lblNota");
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "Se interrumpió la instalación de GRANDE.ZIP.");
  ExpectShownWhole(*note);
  EXPECT_GE(note->geometry().top(), OnStatus<QLabel>("imgCredits")->pixmap().deviceIndependentSize().height() - 1);
  EXPECT_TRUE(frm_init_->rect().contains(note->geometry()));
  for (const auto& [name, size] : FilesUnder(home_ / "GRANDE")) EXPECT_EQ(size, 300u << 20) << name;
  EXPECT_LT(FilesUnder(home_ / "GRANDE").size(), 2u);
  QOB_EXPECT_EVENTUALLY_EQ(program_ends_, 1, 5000);
}

// Ctrl-C in the starting terminal, a closed session or a kill during a long install, sent for real to this
// process: the menu leaves as on Esc, the installation stopped and its unfinished file removed.
class SignalDuringInstall : public InProcess, public ::testing::WithParamInterface<int> {};

TEST_P(SignalDuringInstall, LeavesAsOnEscapeWithNothingHalfWritten) {
  services_.credits_pause_ms = 300;
  StartMenuOn(MakeDisc() / "MENU");
  InstallTitle("Grande 1.0");
  QOB_EXPECT_EVENTUALLY(MessageLine().startsWith("Instalando GRANDE.ZIP… "), 30000);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(::raise(GetParam()), 0);
  QOB_EXPECT_EVENTUALLY_EQ(frm_init_->State(), InitState::Leaving, 30000);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(said, "qobmenu: instalación de GRANDE.ZIP interrumpida al salir\n");
  for (const auto& [name, size] : FilesUnder(home_ / "GRANDE")) EXPECT_EQ(size, 300u << 20) << name;
  EXPECT_LT(FilesUnder(home_ / "GRANDE").size(), 2u);
  QOB_EXPECT_EVENTUALLY_EQ(program_ends_, 1, 5000);
}

INSTANTIATE_TEST_SUITE_P(InProcess, SignalDuringInstall, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

// With the real host launcher, an archive path that leaves the disc is refused before anything starts, and the
// menu says so where it reports an extractor that could not start.
TEST_F(Installing, ArchiveOutsideTheDiscIsRefusedWithItsMessage) {
  const std::filesystem::path disc = std::filesystem::temp_directory_path() / "qob-outside-disc";
  std::filesystem::remove_all(disc);
  std::filesystem::create_directories(disc / "MENU");
  std::ofstream(disc / "MENU" / "ficheros.txt", std::ios::binary)
      << "1;\"passwd\";\"Fuera\";\"1\";\"*\";\"x\";\"4\";\"D\";\"x\";0;\"\\..\\..\\etc\";\"x\";0;1024;1024;\"[1] "
         "T\"\r\n";
  const std::filesystem::path previous_folder = std::filesystem::current_path();
  std::filesystem::current_path(disc / "MENU");  // the host launcher works from the current folder, as the menu does
  services_.launcher = MakeHostLauncher();
  StartMenuOn(disc / "MENU");
  ASSERT_FALSE(failure_.has_value());
  ASSERT_EQ(SelectedTitle(), "Fuera 1");
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_EQ(frm_init_->PendingZipPath(), "..\\..\\..\\etc\\passwd");
  ClickStatusScreen();
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "El archivo no está en el disco");
  EXPECT_TRUE(main_->isVisible());
  std::filesystem::current_path(previous_folder);
  std::filesystem::remove_all(disc);
}

// F4: the installed title runs in the real DOSBox ------------------------------------------------------------

class RunningTitles : public InProcess {
 protected:
  void SetUp() override {
    InProcess::SetUp();
    // DOSBox on the menu's path, unzip32 still not: installs happen in this process. Headless, and with the menu's
    // data folder in the test's own.
    const char* real_path = saved_path_.c_str();
    std::optional<std::filesystem::path> dosbox = FindProgramOnPath("dosbox", real_path);
    ASSERT_TRUE(dosbox) << "dosbox (Debian package dosbox) is not installed";
    std::filesystem::create_symlink(*dosbox, root_ / "bin" / "dosbox");
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      saved_variables_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_variables_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    InProcess::TearDown();
  }

  // The sample disc's DOS titles listed, and the one called title selected.
  void SelectDosTitle(const QString& title) {
    StartMenu();
    QTest::mouseClick(OnMain<QLabel>("SysDOS"), Qt::LeftButton);
    OnMain<QLineEdit>("txtBuscar")->setFocus();
    Type(title);
    Press(Qt::Key_Return);
    ASSERT_EQ(SelectedTitle().left(title.size()), title);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_variables_;
};

TEST_F(RunningTitles, F4RunsTheInstalledDosTitleOfTheSampleDisc) {
  SelectDosTitle("Marcianos al ataque");
  ASSERT_EQ(OnMain<QLineEdit>("txtDestino")->text(), "C:\\MARCIANO");
  const int beeps_before = beeps_;
  Press(Qt::Key_F4);  // not installed yet
  EXPECT_EQ(MessageLine(), "No existe la carpeta de destino: instale el título antes de ejecutarlo.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_EQ(beeps_, beeps_before + 1);

  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ClickStatusScreen();
  QOB_EXPECT_EVENTUALLY_EQ(MessageLine(), "Instalado en ~/MARCIANO: 4 ficheros\nPulse F4 para ejecutarlo.", 30000);
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));  // the F4 hint on its own line
  Press(Qt::Key_F4);
  EXPECT_EQ(MessageLine(), "Ejecutando MARCIANO.COM en DOSBox.");
  EXPECT_TRUE(main_->isVisible());  // the menu goes on while DOSBox runs
  QOB_EXPECT_EVENTUALLY(std::filesystem::exists(home_ / "MARCIANO" / "PUNTOS.TXT"), 60000);
  QOB_EXPECT_EVENTUALLY_EQ(ReadFile(home_ / "MARCIANO" / "PUNTOS.TXT"), "Marcianos al ataque: 0 puntos\r\n", 10000);
  EXPECT_TRUE(std::filesystem::exists(root_ / "data" / "qobmenu" / "dosbox.conf"));
  EXPECT_TRUE(launcher_->launches.empty());  // no extractor was launched

  // Without DOSBox, the person learns which package to install.
  std::filesystem::remove(root_ / "bin" / "dosbox");
  Press(Qt::Key_F4);
  EXPECT_EQ(MessageLine(), "Instale el paquete dosbox para ejecutar programas de DOS.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
}

// A title that looks for its CD finds the disc the menu was opened from as D:, here an ISO image DOSBox mounts.
TEST_F(RunningTitles, F4GivesTheTitleTheImageItCameFromAsDriveD) {
  ASSERT_TRUE(SampleImages::Get().ok());
  Result<std::unique_ptr<Disc>> disc = OpenDisc(SampleImages::Get().Folder() / "plain.iso");
  ASSERT_TRUE(disc.ok());
  services_.disc = std::move(*disc);
  SelectDosTitle("Marcianos al ataque");
  // The person's own folder, typed in the destination box, whose one program copies the catalog from D:.
  WriteFile(home_ / "CDTEST" / "CDTEST.BAT", "@ECHO OFF\r\nCOPY D:\\MENU\\FICHEROS.TXT C:\\VISTO.TXT\r\n");
  OnMain<QLineEdit>("txtDestino")->setText("C:\\CDTEST");
  OnMain<QListView>("lTitulos")->setFocus();
  Press(Qt::Key_F4);
  EXPECT_EQ(MessageLine(), "Ejecutando CDTEST.BAT en DOSBox.");
  QOB_EXPECT_EVENTUALLY(std::filesystem::exists(home_ / "CDTEST" / "VISTO.TXT"), 60000);
  QOB_EXPECT_EVENTUALLY_EQ(ReadFile(home_ / "CDTEST" / "VISTO.TXT"),
                           ReadFile(std::filesystem::path(QOB_SOURCE_DIR) / "sample-disc" / "MENU" / "ficheros.txt"),
                           10000);
}

TEST_F(RunningTitles, SeveralProgramsAreChosenFromAListInTheHelpPanelsPlace) {
  SelectDosTitle("Marcianos al ataque");
  // The person's own folder, typed in the destination box, with two programs and none of the usual names.
  WriteFile(home_ / "JUEGOS" / "ALFA.COM", DosProgramThatWrites("ALFA.TXT", "alfa"));
  WriteFile(home_ / "JUEGOS" / "BETA.COM", DosProgramThatWrites("BETA.TXT", "beta"));
  OnMain<QLineEdit>("txtDestino")->setText("C:\\JUEGOS");
  OnMain<QListView>("lTitulos")->setFocus();
  Press(Qt::Key_F4);
  auto* programs = OnMain<QListWidget>("lProgramas");
  ASSERT_TRUE(programs->isVisible());
  // Inside the panel, above the programs, a heading says what they are and where they lie.
  auto* heading = Find<QLabel>(*programs, "lblProgramas");
  ASSERT_NE(heading, nullptr);
  EXPECT_TRUE(heading->isVisible());
  EXPECT_EQ(heading->text(), "Programas de C:\\JUEGOS:");
  ExpectShownWhole(*heading);
  EXPECT_LE(heading->geometry().bottom(), programs->viewport()->geometry().top());
  EXPECT_TRUE(programs->rect().contains(heading->geometry()));
  const QRect list_place = programs->geometry();
  Press(Qt::Key_F1);  // the help panel shows in the very same place, over the list
  EXPECT_EQ(OnMain<QTextEdit>("rtfAyuda1")->geometry(), list_place);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(main_->isVisible());
  programs->setFocus();
  ASSERT_EQ(programs->count(), 2);
  EXPECT_EQ(programs->item(0)->text(), "ALFA.COM");
  EXPECT_EQ(programs->item(1)->text(), "BETA.COM");
  EXPECT_EQ(MessageLine(), "Elija el programa con las flechas y pulse Intro.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));

  // Esc hides the list and nothing else: the menu stays.
  Press(Qt::Key_Escape);
  EXPECT_FALSE(programs->isVisible());
  EXPECT_TRUE(main_->isVisible());

  Press(Qt::Key_F4);
  ASSERT_TRUE(programs->isVisible());
  EXPECT_TRUE(programs->hasFocus());
  EXPECT_EQ(programs->currentRow(), 0);
  Press(Qt::Key_Down);
  const QStringList titles_before = ListedTitles();
  Press(Qt::Key_Return);  // runs the program chosen; no search
  EXPECT_FALSE(programs->isVisible());
  EXPECT_EQ(MessageLine(), "Ejecutando BETA.COM en DOSBox.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_EQ(ListedTitles(), titles_before);
  QOB_EXPECT_EVENTUALLY_EQ(ReadFile(home_ / "JUEGOS" / "BETA.TXT"), "beta", 60000);
  EXPECT_FALSE(std::filesystem::exists(home_ / "JUEGOS" / "ALFA.TXT"));

  // The choice is remembered: F4 starts it again without asking, and Shift+F4 calls the list up to change it.
  OnMain<QListView>("lTitulos")->setFocus();
  Press(Qt::Key_F4);
  EXPECT_FALSE(programs->isVisible());
  EXPECT_EQ(MessageLine(), "Ejecutando BETA.COM en DOSBox.");
  Press(Qt::Key_F4, Qt::ShiftModifier);
  ASSERT_TRUE(programs->isVisible());
  ASSERT_EQ(programs->count(), 2);
  Press(Qt::Key_Return);  // ALFA.COM, the first
  EXPECT_EQ(MessageLine(), "Ejecutando ALFA.COM en DOSBox.");
  QOB_EXPECT_EVENTUALLY_EQ(ReadFile(home_ / "JUEGOS" / "ALFA.TXT"), "alfa", 60000);
  OnMain<QListView>("lTitulos")->setFocus();
  Press(Qt::Key_F4);
  EXPECT_EQ(MessageLine(), "Ejecutando ALFA.COM en DOSBox.");
}

TEST_F(RunningTitles, TitlesForOtherSystemsAreNotRun) {
  StartMenu();
  QTest::mouseClick(OnMain<QLabel>("SysOS2"), Qt::LeftButton);
  OnMain<QLineEdit>("txtBuscar")->setFocus();
  Type("Herramientas del escritorio");
  Press(Qt::Key_Return);
  ASSERT_TRUE(SelectedTitle().startsWith("Herramientas del escritorio"));
  std::filesystem::create_directories(home_ / "OS2UTIL");
  WriteFile(home_ / "OS2UTIL" / "RELOJ.EXE", "MZ");
  Press(Qt::Key_F4);
  EXPECT_EQ(MessageLine(), "Los programas para OS/2 no se pueden ejecutar aquí.");
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
}

TEST_F(InProcess, ADiscWithoutACatalogOpensWithItsSystemsOnAndInstallsADescribedTitle) {
  const EnvironmentGuard environment({{"XDG_CACHE_HOME", (root_ / "cache").string()}});
  const std::string make = "PATH='" + saved_path_ +
                           "'; python3 '" QOB_SOURCE_DIR "/tests/support/make_description_disc.py' '" +
                           (root_ / "described").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  Result<std::unique_ptr<Disc>> disc = OpenDisc(root_ / "described");
  ASSERT_TRUE(disc.ok());
  services_.disc = std::move(*disc);
  StartMenuOn(std::filesystem::temp_directory_path());
  ASSERT_FALSE(failure_.has_value()) << failure_->message.toStdString();

  // The disc has General, DOS, Windows 3, Windows 95 and Linux titles: those switches are on (bold), the rest off.
  const std::vector<std::pair<const char*, bool>> switches = {
      {"SysDOS", true},    {"SysOS2", false},   {"SysWin", true},    {"SysWin95", true},
      {"SysWin98", false}, {"SysWinNT", false}, {"SysWinCE", false}, {"SysLinux", true},
  };
  for (const auto& [name, on] : switches) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OnMain<QLabel>(name)->font().bold(), on);
  }
  const QStringList listed = ListedTitles();
  EXPECT_EQ(listed.size(), 13);
  EXPECT_EQ(listed.first(), "Agenda de bolsillo para Windows 3.1 ");
  EXPECT_TRUE(listed.contains("Visor de imágenes para X11 "));

  InstallTitle("Tetris Español: el clásico de las piezas que ");
  QOB_EXPECT_EVENTUALLY_EQ(
      MessageLine(), QString::fromStdString("Instalado en ~/TETRIS: 2 ficheros\nPulse F4 para ejecutarlo."), 30000);
  EXPECT_EQ(FilesUnder(home_ / "TETRIS"),
            (std::map<std::string, std::uintmax_t>{{"LEEME.TXT", 10}, {"TETRIS.EXE", 3002}}));
  EXPECT_TRUE(launcher_->launches.empty());
}

}  // namespace
}  // namespace qob::testing
