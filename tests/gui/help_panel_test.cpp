#include <QTextEdit>
#include <fstream>

#include "main_window/layout.h"
#include "menu_fixture.h"

namespace qob::testing {
namespace {

class HelpPanel : public MenuTest {
 protected:
  void SetUp() override {
    // The program's folder is not the current folder: the help document is looked for beside the program.
    program_folder_ = std::filesystem::temp_directory_path() / ("qob-help-" + std::to_string(::getpid()));
    std::filesystem::create_directories(program_folder_);
    std::ofstream(program_folder_ / "qobmenu.rtf")
        << "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\pard\\b Ayuda del men\\'fa\\b0\\par Pulse F1.\\par}";
  }
  void TearDown() override {
    MenuTest::TearDown();
    std::filesystem::remove_all(program_folder_);
  }
  QTextEdit* Panel() const { return OnMain<QTextEdit>("rtfAyuda1"); }
};
// Run once more under a window manager, as every suite whose name begins with "Sized" (tests/gui/CMakeLists.txt).
using SizedHelpPanel = HelpPanel;

TEST_F(SizedHelpPanel, F1ShowsTheDocumentOverTheMenuAtItsPlace) {
  StartMenu();
  EXPECT_TRUE(Panel()->isHidden());
  Press(Qt::Key_F1);
  EXPECT_EQ(main_->State().HelpVisible, -1);
  EXPECT_FALSE(Panel()->isHidden());
  EXPECT_EQ(QApplication::focusWidget(), Panel());
  EXPECT_TRUE(Panel()->toPlainText().startsWith("Ayuda del menú"));
  // 9225 x 5700 twips at 187.5, 750 for a 9600 x 7200 window at 15 twips per pixel.
  EXPECT_EQ(Panel()->geometry(), QRect(13, 50, 615, 380));

  QRect shown = Panel()->geometry();
  Press(Qt::Key_F1);  // already shown: nothing
  EXPECT_EQ(Panel()->geometry(), shown);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);
  EXPECT_EQ(main_->State().ExitInProgress, 0);

  // Read once: the file can go, the panel keeps its document.
  std::filesystem::remove(program_folder_ / "qobmenu.rtf");
  Press(Qt::Key_F1);
  EXPECT_EQ(Panel()->geometry(), shown);
  EXPECT_TRUE(Panel()->toPlainText().startsWith("Ayuda del menú"));
  Press(Qt::Key_Escape);
  Press(Qt::Key_Escape);
  EXPECT_EQ(main_->State().ExitInProgress, -1);
}

TEST_F(SizedHelpPanel, GeometryAtTwelveTwipsPerPixel) {
  PanelGeometry panel = HelpPanelGeometry(9600, 7200, 12, 12);
  EXPECT_DOUBLE_EQ(panel.width, 9300);
  EXPECT_DOUBLE_EQ(panel.height, 6000);
  EXPECT_DOUBLE_EQ(panel.left, 150);
  EXPECT_DOUBLE_EQ(panel.top, 600);
  StartMenu(12, 12);
  Press(Qt::Key_F1);
  EXPECT_EQ(Panel()->geometry(), QRect(13, 50, 775, 500));
}

TEST_F(HelpPanel, DoubleClickOrADestinationChangeHidesIt) {
  StartMenu();
  Press(Qt::Key_F1);
  QTest::mouseDClick(Panel()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);

  Press(Qt::Key_F1);
  OnMain<QLineEdit>("txtDestino")->setFocus();
  Type("X");
  EXPECT_TRUE(Panel()->isHidden());

  Press(Qt::Key_F1);
  Select(1);  // choosing a title proposes a new destination
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);
}

TEST_F(HelpPanel, F2AndEnterWorkOverThePanel) {
  StartMenu();
  Press(Qt::Key_F1);
  Press(Qt::Key_F2);
  EXPECT_FALSE(OnMain<QListWidget>("lTemas")->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, -1);
  Press(Qt::Key_Return);  // a category search for the first keyword
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), "se encontraron  1 registros");
  EXPECT_EQ(QApplication::focusWidget(), OnMain<QListView>("lTitulos"));
  // Selecting the title it found proposed its destination, and that change took the panel away.
  EXPECT_EQ(main_->State().HelpVisible, 0);
  EXPECT_TRUE(Panel()->isHidden());
}

TEST_F(HelpPanel, MissingOrBrokenDocumentShowsTheReadError) {
  for (const char* content : {"", "not a rich-text document"}) {
    SCOPED_TRACE(content);
    std::filesystem::remove(program_folder_ / "qobmenu.rtf");
    if (*content != '\0') std::ofstream(program_folder_ / "qobmenu.rtf") << content;
    StartMenu();
    Press(Qt::Key_F1);
    EXPECT_EQ(Panel()->toPlainText(), "Se produjo un error de lectura al acceder al fichero de datos.");
    MenuTest::TearDown();
  }
}

}  // namespace
}  // namespace qob::testing
