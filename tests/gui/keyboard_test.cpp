#include <QAbstractItemView>
#include <QImage>
#include <QListView>
#include <fstream>
#include <map>

#include "menu_fixture.h"
#include "tests/support/environment_guard.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

// The menu used with the keyboard alone, from start-up, as a person who cannot use a mouse uses it.
class KeyboardOnly : public MenuTest {
 protected:
  // The control of the main window that holds the keyboard focus, by its name (a compound control by its own).
  QString Focused() const {
    for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
      if (widget->parentWidget() == main_.get()) return widget->objectName();
    }
    return QString();
  }
  // Tab (or Shift+Tab) until the named control has the focus; fails after a round with no sight of it.
  void TabTo(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int step = 0; step < 40 && Focused() != name; ++step) Press(Qt::Key_Tab, modifiers);
    ASSERT_EQ(Focused(), name);
  }
  static QImage Look(QWidget& control) { return control.grab().toImage(); }
};

TEST_F(KeyboardOnly, TabAndShiftTabReachEveryControlInTheScreensOrder) {
  StartMenu();
  const QStringList order{"descripcion_de_fichero",
                          "txtBuscar",
                          "pbSQLExecute",
                          "SysDOS",
                          "SysOS2",
                          "SysWin",
                          "SysWinNT",
                          "SysWin95",
                          "SysWin98",
                          "SysWinCE",
                          "SysLinux",
                          "txtDestino",
                          "lblInstalar",
                          "lblSalir",
                          "cmbTemas",
                          "lTitulos"};
  ASSERT_EQ(Focused(), order.first());
  QStringList forward{Focused()};
  for (int step = 1; step < order.size() + 1; ++step) {
    Press(Qt::Key_Tab);
    forward << Focused();
  }
  EXPECT_EQ(forward, order + QStringList{order.first()});  // and round again to the start

  QStringList backward{Focused()};
  for (int step = 1; step < order.size() + 1; ++step) {
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    backward << Focused();
  }
  QStringList reversed{order.first()};
  for (qsizetype at = order.size() - 1; at >= 0; --at) reversed << order[at];
  EXPECT_EQ(backward, reversed);
  EXPECT_TRUE(main_->isVisible());  // no key on the way did anything but move the focus
}

TEST_F(KeyboardOnly, SpaceSwitchesAFocusedSystemAndEnterStillSearches) {
  StartMenu();
  auto* dos = OnMain<ZoneLabel>("SysDOS");
  TabTo("SysDOS");
  Press(Qt::Key_Space);
  EXPECT_EQ(main_->State().Flags.flags[0], -1);
  EXPECT_TRUE(dos->IsChecked());
  EXPECT_EQ(Focused(), "SysDOS");
  Press(Qt::Key_Space);
  EXPECT_EQ(main_->State().Flags, DefaultSystemFlags());
  EXPECT_FALSE(dos->IsChecked());

  // Enter on a switch is the window's Enter: the search, with the switches as they stand.
  const QStringList before = ListedTitles();
  Press(Qt::Key_Space);
  Press(Qt::Key_Return);
  EXPECT_EQ(main_->State().Flags.flags[0], -1);
  EXPECT_TRUE(ListedTitles().contains("Ajedrez Toledo 2.0"));
  EXPECT_FALSE(before.contains("Ajedrez Toledo 2.0"));
  EXPECT_EQ(Focused(), "lTitulos");
}

// Each button zone does with Space and with Enter what its click does; a switch takes Space only.
TEST_F(KeyboardOnly, KeysOnTheZonesDoWhatTheirClicksDo) {
  struct Case {
    const char* zone;
    Qt::Key key;
    InitState status_state;  // what the status screen is asked for
    bool main_visible;
  };
  const Case cases[] = {
      {"lblInstalar", Qt::Key_Return, InitState::InstallPending, false},
      {"lblInstalar", Qt::Key_Space, InitState::InstallPending, false},
      {"lblSalir", Qt::Key_Return, InitState::Leaving, false},
      {"lblSalir", Qt::Key_Space, InitState::Leaving, false},
      {"pbSQLExecute", Qt::Key_Space, InitState::None, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " key " + std::to_string(c.key));
    StartMenu();
    TabTo(c.zone);
    Press(c.key);
    EXPECT_EQ(frm_init_->State(), c.status_state);
    EXPECT_EQ(main_->isVisible(), c.main_visible);
    if (c.status_state == InitState::InstallPending) {
      EXPECT_EQ(frm_init_->PendingZipPath(), "..\\UTIL\\WIN95\\AGENDA.ZIP");
      EXPECT_TRUE(launcher_->launches.empty());
    }
    if (!c.main_visible) {
      EXPECT_TRUE(OnMain<QLineEdit>("txtBuscar")->text().isEmpty());  // the window's Enter did not search first
    }
    if (c.main_visible) {
      // The search ran once and the list took the focus.
      EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->text(), "*");
      EXPECT_EQ(Focused(), "lTitulos");
    }
    TearDown();
  }
}

TEST_F(KeyboardOnly, AFocusedZoneOrSwitchShowsAFrameThatGoesWithTheFocus) {
  StartMenu();
  for (const char* name : {"SysDOS", "lblInstalar", "lblSalir", "pbSQLExecute"}) {
    SCOPED_TRACE(name);
    auto* zone = OnMain<ZoneLabel>(name);
    TabTo("txtBuscar");  // away from every zone
    const QImage at_rest = Look(*zone);
    EXPECT_FALSE(FramedOnScreen(*main_, *zone));
    TabTo(name);
    // The frame runs round the zone, over the art, and leaves the zone itself as drawn.
    EXPECT_TRUE(FramedOnScreen(*main_, *zone));
    EXPECT_EQ(Look(*zone), at_rest);
    Press(Qt::Key_Tab);
    EXPECT_FALSE(FramedOnScreen(*main_, *zone));
  }
}

TEST_F(KeyboardOnly, AClickOnAZoneLeavesTheFocusWhereItWas) {
  StartMenu();
  QTest::mouseClick(OnMain<ZoneLabel>("SysDOS"), Qt::LeftButton);
  EXPECT_EQ(Focused(), "descripcion_de_fichero");
  Press(Qt::Key_Return);  // so Enter still searches, as it did before the zones took keys
  EXPECT_TRUE(ListedTitles().contains("Ajedrez Toledo 2.0"));
}

// From start-up to an installed DOS title without the mouse: the archive unpacked in this process into the home
// folder the destination names.
TEST_F(KeyboardOnly, FromStartUpToAnInstalledDosTitle) {
  TempFolder root;
  ASSERT_FALSE(root.path().empty());
  std::filesystem::create_directories(root / "home");
  std::filesystem::create_directories(root / "bin");  // a path without unzip32 (nor unzip)
  EnvironmentGuard environment({{"HOME", (root / "home").string()}, {"PATH", (root / "bin").string()}});
  services_.disc_extractor_on_path = DiscExtractorOnPath;
  StartMenu();

  TabTo("SysDOS");
  Press(Qt::Key_Space);
  Press(Qt::Key_Return);  // the search, which gives the list the focus
  ASSERT_EQ(Focused(), "lTitulos");
  Type("Ajedrez");  // the list finds an entry by its first letters
  ASSERT_EQ(SelectedTitle(), "Ajedrez Toledo 2.0");
  EXPECT_EQ(OnMain<QLineEdit>("txtDestino")->text(), "C:\\AJEDREZ");
  TabTo("lblInstalar");
  Press(Qt::Key_Return);
  ASSERT_EQ(frm_init_->State(), InitState::InstallPending);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frm_init_.get()));
  Press(Qt::Key_Return);  // any key confirms
  EXPECT_TRUE(main_->isVisible());

  auto* message_line = OnMain<QLabel>("lblMessages");
  QOB_EXPECT_EVENTUALLY(message_line->text().startsWith("Instalado en ~/AJEDREZ"), 30000);
  std::map<std::string, std::uintmax_t> installed;
  for (const auto& entry : std::filesystem::directory_iterator(root / "home" / "AJEDREZ")) {
    installed[entry.path().filename().string()] = entry.file_size();
  }
  // The archive's own files, listed by Info-ZIP from outside the menu.
  std::map<std::string, std::uintmax_t> in_archive;
  const std::string list =
      "/usr/bin/unzip -Z1 '" + SampleDiscFile("JUEGOS/DOS/AJEDREZ.ZIP") + "' > '" + (root / "names").string() + "'";
  ASSERT_EQ(std::system(list.c_str()), 0);
  std::ifstream names(root / "names");
  for (std::string name; std::getline(names, name);) in_archive[name] = 0;
  ASSERT_EQ(installed.size(), in_archive.size());
  for (const auto& [name, size] : installed) {
    EXPECT_EQ(in_archive.count(name), 1u) << name;
    EXPECT_GT(size, 0u) << name;
  }
}

}  // namespace
}  // namespace qob::testing
