#include <QCloseEvent>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "menu_fixture.h"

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
            "Haga clic o pulse una tecla para instalar \n..\\UTIL\\WIN95\\AGENDA.ZIP");
  EXPECT_EQ(frm_init_->PendingDestino(), "C:\\AGENDA");
  EXPECT_EQ(frm_init_->PendingZipPath(), "..\\UTIL\\WIN95\\AGENDA.ZIP");
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());
  EXPECT_TRUE(launcher_->launches.empty());

  ClickStatusScreen();
  ASSERT_EQ(launcher_->launches.size(), 1u);
  EXPECT_EQ(launcher_->launches[0],
            (std::vector<std::string>{"unzip32", "-o", "-d", "C:\\AGENDA", "..\\UTIL\\WIN95\\AGENDA.ZIP"}));
  EXPECT_EQ(frm_init_->State(), InitState::Finished);
  EXPECT_TRUE(main_->isVisible());
  EXPECT_FALSE(frm_init_->isVisible());
  EXPECT_TRUE(frm_init_->isEnabled());
  EXPECT_EQ(OnStatus<QLabel>("Label1")->text(), "Proceso terminado.\nHaga clic o pulse una tecla para volver al menú.");
  EXPECT_EQ(beeps_, 1);  // the start-up beep only: a click does not beep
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

TEST_F(Installing, TwoInstallationsInARowLaunchTwice) {
  StartAndInstallFirstTitle();
  ClickStatusScreen();
  Select(static_cast<int>(ListedTitles().indexOf("Álbum de fotos 1.0")));
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  EXPECT_EQ(frm_init_->State(), InitState::InstallPending);
  Press(Qt::Key_Space);
  ASSERT_EQ(launcher_->launches.size(), 2u);
  EXPECT_EQ(launcher_->launches[1][4], "..\\GRAFICOS\\WIN95\\FOTOS.ZIP");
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
  QTRY_COMPARE_WITH_TIMEOUT(program_ends_, 1, 3000);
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
  QTRY_COMPARE_WITH_TIMEOUT(program_ends_, 1, 3000);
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
  QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(record_), 15000);
  std::ifstream in(record_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Drive C: is the home folder; the archive path stays relative to the menu's folder, where the extractor runs.
  EXPECT_EQ(lines, (std::vector<std::string>{"-o", "-d", (root_ / "home" / "AGENDA").string(),
                                             "../UTIL/WIN95/AGENDA.ZIP", SampleMenuFolder().string()}));
}

TEST_F(HostLaunch, NoExtractorOnThePathIsReported) {
  std::filesystem::remove(root_ / "bin" / "unzip32");
  StartAndInstallFirstTitle();
  ClickStatusScreen();
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "No se pudo iniciar el programa unzip32.");
}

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

}  // namespace
}  // namespace qob::testing
