// F3: a title's archive, its entries and its read-me, in the help panel's place, on the sample disc.
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "menu_fixture.h"
#include "tests/support/environment_guard.h"
#include "tests/support/temp_folder.h"

namespace qob::testing {
namespace {

class ContentsPanel : public MenuTest {
 protected:
  QPlainTextEdit* Panel() const { return OnMain<QPlainTextEdit>("txtContenido"); }
  QString Shown() const { return Panel()->toPlainText(); }
  // The strip of the background art that holds the key hint line ("F1: Ayuda - F2: ..."), as on the screen.
  QImage KeyHintLine() const { return main_->grab(QRect(0, 440, 640, 20)).toImage(); }
};

TEST_F(ContentsPanel, F3ShowsTheEntriesAndTheReadmeWithItsAccents) {
  StartMenu();
  const QImage hint = KeyHintLine();
  ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
  EXPECT_TRUE(Panel()->isHidden());
  Press(Qt::Key_F3);
  EXPECT_FALSE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, -1);
  EXPECT_EQ(QApplication::focusWidget(), Panel());
  // In the help panel's place: 9225 x 5700 twips at 187.5, 750 for a 9600 x 7200 window at 15 twips per pixel.
  EXPECT_EQ(Panel()->geometry(), QRect(13, 50, 615, 380));
  QOB_EXPECT_EVENTUALLY(Shown().contains("LEEME.TXT ─"), 10000);
  EXPECT_TRUE(Shown().startsWith("Contenido de AGENDA.ZIP (3 entradas)\n\n")) << Shown().toStdString();
  for (const char* line : {"       588  1998-06-01 12:00  LEEME.TXT\n", "       253  1998-06-01 12:00  LICENCIA.TXT\n",
                           "       223  1998-06-01 12:00  AGENDA.DOC\n"}) {
    EXPECT_TRUE(Shown().contains(QString::fromUtf8(line))) << line;
  }
  // The read-me is code page 850: its accents come out right, and its lines stay lines.
  EXPECT_TRUE(Shown().contains("\nAgenda Mañana 3.2\n=================\n")) << Shown().toStdString();
  EXPECT_TRUE(Shown().contains("¿Olvida las citas? Agenda Mañana le avisa a tiempo de reuniones, cumpleaños"));
  EXPECT_TRUE(Shown().contains("\nInstalación: descomprima este archivo"));
  EXPECT_FALSE(Shown().contains(QChar(0xFFFD)));
  // Its prose (a paragraph is one line of over 200 characters) wraps within the panel: no line needs scrolling.
  const int columns = Panel()->viewport()->width() / Panel()->fontMetrics().horizontalAdvance(QLatin1Char('M'));
  const QString readme = Shown().mid(Shown().indexOf(QStringLiteral("LEEME.TXT ─")));
  for (const QString& line : readme.split(QLatin1Char('\n')).mid(1)) {
    EXPECT_LE(line.size(), columns) << line.toStdString();
  }
  EXPECT_EQ(KeyHintLine(), hint);  // the key hint line is not covered and stays as it is

  // Esc hides it as it hides the help; the next Esc leaves.
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);
  EXPECT_EQ(main_->State().ExitInProgress, 0);
  EXPECT_EQ(KeyHintLine(), hint);
}

TEST_F(ContentsPanel, WhateverHidesTheHelpHidesIt) {
  StartMenu();
  Press(Qt::Key_F3);
  QTest::mouseDClick(Panel()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);

  Press(Qt::Key_F3);
  Select(1);  // choosing another title proposes a new destination
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);

  // F3 again shows the newly chosen title's archive.
  // Its read-me begins with the title, whose capital Á is a letter in code page 850 and a box piece in 437.
  const QString title = SelectedTitle();
  ASSERT_EQ(title, "Álbum de fotos 1.0");
  Press(Qt::Key_F3);
  QOB_EXPECT_EVENTUALLY(Shown().contains("LEEME.TXT ─"), 10000);
  EXPECT_TRUE(Shown().contains("\n" + title + "\n")) << Shown().toStdString();
  OnMain<QLineEdit>("txtDestino")->setFocus();
  Type("X");
  EXPECT_TRUE(Panel()->isHidden());
}

TEST_F(ContentsPanel, F3OverTheHelpTakesItsPlaceAndF1ThenDoesNothing) {
  StartMenu();
  auto* help = OnMain<QTextEdit>("rtfAyuda1");
  Press(Qt::Key_F1);
  ASSERT_FALSE(help->isHidden());
  Press(Qt::Key_F3);
  EXPECT_TRUE(help->isHidden());
  EXPECT_FALSE(Panel()->isHidden());
  Press(Qt::Key_F1);  // a panel is shown: as F1 over the help, nothing
  EXPECT_TRUE(help->isHidden());
  EXPECT_FALSE(Panel()->isHidden());
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_TRUE(help->isHidden());
}

TEST_F(ContentsPanel, WithNoTitleSelectedItAsksForOne) {
  StartMenu();
  OnMain<QLineEdit>("txtBuscar")->setFocus();
  Type("zzzz ninguno");
  Press(Qt::Key_Return);
  ASSERT_EQ(ListedTitles().size(), 0);
  const int beeps = beeps_;
  Press(Qt::Key_F3);
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_EQ(main_->State().HelpVisible, 0);
  EXPECT_EQ(beeps_, beeps + 1);
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Seleccione un título por favor.\nHaga clic sobre el mismo.");
}

// A message posted while the help or the contents panel is shown is seen whole, not under the panel; with the line
// empty again, the panel has its whole place to itself.
TEST_F(ContentsPanel, APanelLeavesTheMessageLineInSight) {
  TempFolder home;  // nothing is installed there: F4 says so on the message line
  EnvironmentGuard environment({{"HOME", home.path().string()}});
  StartMenu();
  auto* line = OnMain<QLabel>("lblMessages");
  OnMain<QTimer>("TimerMessages")->setInterval(200);
  const QRect place = line->geometry();
  const std::vector<QPoint> corners = {place.topLeft() + QPoint(1, 1), place.topRight() + QPoint(-1, 1),
                                       place.bottomLeft() + QPoint(1, -1), place.center()};
  for (const auto& [key, panel_name] : {std::pair{Qt::Key_F1, "rtfAyuda1"}, std::pair{Qt::Key_F3, "txtContenido"}}) {
    SCOPED_TRACE(panel_name);
    Press(key);
    auto* panel = OnMain(panel_name);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(panel->geometry().intersects(place));
    Press(Qt::Key_F4);
    ASSERT_FALSE(line->text().isEmpty());
    EXPECT_TRUE(panel->isVisible());
    for (const QPoint& point : corners) EXPECT_EQ(main_->childAt(point), line) << point.x() << "," << point.y();
    // Its first line is drawn in the line's yellow where the panel lies.
    const QRect first_line(place.topLeft(), QSize(place.width(), line->fontMetrics().height()));
    const QImage shown =
        main_->grab(first_line.intersected(panel->geometry())).toImage().convertToFormat(QImage::Format_RGB32);
    int yellow = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) yellow += shown.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
    }
    EXPECT_GT(yellow, 20);
    QOB_EXPECT_EVENTUALLY(line->text().isEmpty(), 5000);
    for (const QPoint& point : corners) {
      if (!panel->geometry().contains(point)) continue;
      QWidget* under = main_->childAt(point);
      EXPECT_TRUE(under == panel || panel->isAncestorOf(under)) << point.x() << "," << point.y();
    }
    Press(Qt::Key_Escape);
    ASSERT_FALSE(panel->isVisible());
  }
}

// F3 on titles of other kinds: an LZH, a 7z and an ARJ (listed by this program, its read-me unpacked by arj).
TEST_F(ContentsPanel, F3ReadsTheOtherKindsOfArchiveAsAZip) {
  const TempFolder folder;
  const std::string make =
      "python3 '" QOB_SOURCE_DIR "/tests/support/make_other_archives.py' '" + folder.path().string() + "' disc";
  ASSERT_EQ(std::system(make.c_str()), 0);
  StartMenuOn(folder / "disc/MENU");
  for (const auto& [title, heading] : {std::pair{"Titulo 00 1.0", "Contenido de GOOD.LZH (2 entradas)\n\n"},
                                       std::pair{"Titulo 02 1.0", "Contenido de GOOD.7Z (3 entradas)\n\n"},
                                       std::pair{"Titulo 04 1.0", "Contenido de GOOD.ARJ (2 entradas)\n\n"}}) {
    SCOPED_TRACE(title);
    Select(static_cast<int>(ListedTitles().indexOf(QString::fromUtf8(title))));
    ASSERT_EQ(SelectedTitle(), QString::fromUtf8(title));
    Press(Qt::Key_F3);
    QOB_EXPECT_EVENTUALLY(Shown().contains("LEEME.TXT ─"), 10000);
    EXPECT_TRUE(Shown().startsWith(QString::fromUtf8(heading))) << Shown().toStdString();
    EXPECT_TRUE(Shown().contains(QString::fromUtf8("  1998-05-17 10:30  DATOS/AÑO.TXT\n"))) << Shown().toStdString();
    EXPECT_TRUE(Shown().contains(QString::fromUtf8("\nLéame: título de prueba"))) << Shown().toStdString();
    Press(Qt::Key_Escape);
    ASSERT_TRUE(Panel()->isHidden());
  }
}

}  // namespace
}  // namespace qob::testing
