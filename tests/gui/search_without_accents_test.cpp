// The search without accents on the sample disc: offered after a text search that finds no title, taken up by a
// second Enter or a click on the search button, withdrawn by any other action.
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QTimer>

#include "menu_fixture.h"

namespace qob::testing {
namespace {

class SearchWithoutAccents : public MenuTest {
 protected:
  QString Message() const { return OnMain<QLabel>("lblMessages")->text(); }
  QString Count() const { return OnMain<QLabel>("lblContador")->text(); }
  void Search(const QString& text) {
    QTest::mouseClick(OnMain("txtBuscar"), Qt::LeftButton);
    Press(Qt::Key_A, Qt::ControlModifier);  // the old text goes as the new one is typed
    // Letters beyond ASCII go as their key and text, as a Spanish keyboard sends them.
    for (QChar c : text) {
      QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), static_cast<Qt::Key>(c.toUpper().unicode()),
                          QString(c), Qt::NoModifier);
    }
    Press(Qt::Key_Return);
  }
};

TEST_F(SearchWithoutAccents, ASecondEnterListsTheTitlesTheOfferCounted) {
  StartMenu();
  Search("musica");
  EXPECT_EQ(ListedTitles(), QStringList());
  EXPECT_EQ(Count(), "se encontraron  0 registros");
  EXPECT_EQ(Message(), "Ningún título contiene «musica».\nIntro otra vez: 1 título sin acentos.");
  // The offer waits for its answer: the message timer does not clear it.
  EXPECT_FALSE(OnMain<QTimer>("TimerMessages")->isActive());
  QTest::qWait(3300);
  EXPECT_EQ(Message(), "Ningún título contiene «musica».\nIntro otra vez: 1 título sin acentos.");

  Press(Qt::Key_Return);  // the title list has the focus now
  EXPECT_EQ(ListedTitles(), QStringList{"Reproductor Gramola 2.2"});
  EXPECT_EQ(SelectedTitle(), "Reproductor Gramola 2.2");
  EXPECT_EQ(OnMain<QLabel>("lblArchivo")->text(), "GRAMOLA.ZIP");
  EXPECT_EQ(Count(), "se encontraron  1 registros");
  EXPECT_EQ(Message(), "Se han ignorado los acentos\nal buscar «musica».");
  EXPECT_TRUE(OnMain<QTimer>("TimerMessages")->isActive());
  QOB_EXPECT_EVENTUALLY_EQ(Message(), QString(), 5000);

  // Taken up once: the next Enter is the text search again, which finds nothing and offers again.
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), QStringList());
  EXPECT_EQ(Message(), "Ningún título contiene «musica».\nIntro otra vez: 1 título sin acentos.");
}

TEST_F(SearchWithoutAccents, AClickOnTheSearchButtonTakesTheOfferUpAndNFoldsToN) {
  StartMenu();
  Search("  manana ");
  EXPECT_EQ(Message(), "Ningún título contiene «manana».\nIntro otra vez: 1 título sin acentos.");
  QTest::mouseClick(OnMain("pbSQLExecute"), Qt::LeftButton);
  EXPECT_EQ(ListedTitles(), QStringList{"Agenda Mañana 3.2"});
  EXPECT_EQ(Message(), "Se han ignorado los acentos\nal buscar «manana».");

  // All systems: "basico" is in a DOS title and a Windows 95 subtitle.
  QTest::mouseClick(OnMain("SysDOS"), Qt::LeftButton);
  Search("basico");
  EXPECT_EQ(Message(), "Ningún título contiene «basico».\nIntro otra vez: 2 títulos sin acentos.");
  QTest::mouseClick(OnMain("pbSQLExecute"), Qt::LeftButton);
  EXPECT_EQ(ListedTitles(), (QStringList{"Curso de inglés interactivo 1.0", "Manual básico del PC "}));
  EXPECT_EQ(Count(), "se encontraron  2 registros");
}

TEST_F(SearchWithoutAccents, AnyOtherActionReturnsToTheTextSearch) {
  StartMenu();
  const QString offer = "Ningún título contiene «imagenes».\nIntro otra vez: 2 títulos sin acentos.";
  Search("imagenes");
  ASSERT_EQ(Message(), offer);

  // A key other than Enter withdraws the offer and clears its line.
  Press(Qt::Key_Down);
  EXPECT_EQ(Message(), "");
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), QStringList());
  ASSERT_EQ(Message(), offer);

  // So does a click anywhere but on the search button: here a system switch.
  QTest::mouseClick(OnMain("SysWin98"), Qt::LeftButton);
  EXPECT_EQ(Message(), "");
  QTest::mouseClick(OnMain("pbSQLExecute"), Qt::LeftButton);
  EXPECT_EQ(ListedTitles(), QStringList());
  ASSERT_EQ(Message(), offer);

  // Another message takes the line, and the offer with it.
  QTest::mouseClick(OnMain("lblSalir"), Qt::LeftButton);
  EXPECT_EQ(Message(), "Haga doble clic para salir.");
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), QStringList());
  ASSERT_EQ(Message(), offer);

  // A changed text is a new text search.
  Search("imágenes");
  EXPECT_EQ(ListedTitles(), (QStringList{"Modelador de sólidos 1.6", "Visor de imágenes Lince 2.0"}));
  EXPECT_EQ(Message(), "");

  // F2 withdraws it too, and a category search that finds nothing offers nothing.
  Search("imagenes");
  ASSERT_EQ(Message(), offer);
  Press(Qt::Key_F2);
  EXPECT_EQ(Message(), "");
  Press(Qt::Key_Down);  // AJEDREZ: only a DOS title
  ASSERT_EQ(OnMain<QListWidget>("lTemas")->currentItem()->text(), "AJEDREZ");
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), QStringList());
  EXPECT_EQ(Count(), "se encontraron  0 registros");
  EXPECT_EQ(Message(), "");
}

TEST_F(SearchWithoutAccents, NothingIsOfferedWhenTheTextSearchFindsTitlesOrNothingFoldsToIt) {
  StartMenu();
  Search("música");
  EXPECT_EQ(ListedTitles(), QStringList{"Reproductor Gramola 2.2"});
  EXPECT_EQ(Message(), "");
  Search("zzz");
  EXPECT_EQ(ListedTitles(), QStringList());
  EXPECT_EQ(Message(), "");
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), QStringList());
}

TEST_F(SearchWithoutAccents, ALongSearchTextIsShortenedToFitTheMessageLine) {
  StartMenu();
  Search("audio, video y cd de musica");
  auto* line = OnMain<QLabel>("lblMessages");
  const QStringList lines = line->text().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("Ningún título contiene «au")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("ca».")) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
  const QFontMetrics metrics(line->font());
  for (const QString& text : lines) EXPECT_LE(metrics.horizontalAdvance(text), line->width()) << text.toStdString();
  Press(Qt::Key_Return);
  EXPECT_EQ(ListedTitles(), QStringList{"Reproductor Gramola 2.2"});
}

}  // namespace
}  // namespace qob::testing
