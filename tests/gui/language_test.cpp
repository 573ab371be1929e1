// The menu in the language of the desktop: English for an English locale, Spanish, its own, for every other one and
// for none; the same windows, driven as a person drives them, read in each.
#include "text/language.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

#include "menu_fixture.h"
#include "tests/support/environment_guard.h"
#include "translations/language_setup.h"

namespace qob::testing {
namespace {

// What a person reads, in one language.
struct Texts {
  const char* caption;
  const char* search_tip;
  const char* dos_switch_tip;
  const char* install_tip;
  const char* offer;  // after a search for "musica", which only an accent-forgiving search finds
  const char* count;
  const char* help_start;
  const char* confirmation;  // of the first title, on the status screen
  const char* finished;
  // Over the two sizes, the zipped one left of the unzipped one: the English caption names them in that order; the
  // Spanish one is the menu's own text, kept as the discs wrote it.
  const char* sizes_caption;
  // Qt's own: a message box's buttons and the file dialog's accepting button.
  const char* ok;
  const char* cancel;
  const char* open;
};

const Texts kSpanish = {"Menú CD QOB Shareware",
                        "Escriba la cadena de texto a buscar",
                        "Selección de sistema operativo MS-DOS sí/no",
                        "Pulse una vez para empezar el proceso de instalación en la carpeta de destino",
                        "Ningún título contiene «musica».\nIntro otra vez: 1 título sin acentos.",
                        "se encontraron  0 registros",
                        "Ayuda del menú del CD-ROM",
                        "Haga clic o pulse una tecla para instalar \n..\\UTIL\\WIN95\\AGENDA.ZIP\nen C:\\AGENDA",
                        "Proceso terminado.\nHaga clic o pulse una tecla para volver al menú.",
                        "Kb abierto / en zip",
                        "Aceptar",
                        "Cancelar",
                        "Abrir"};
const Texts kEnglish = {"QOB Shareware CD Menu",
                        "Type the text to search for",
                        "Operating system MS-DOS on/off",
                        "Click once to start installing into the destination folder",
                        "No title contains “musica”.\nEnter again: 1 title without accents.",
                        "records found: 0",
                        "CD-ROM menu help",
                        "Click or press a key to install \n..\\UTIL\\WIN95\\AGENDA.ZIP\nin C:\\AGENDA",
                        "Done.\nClick or press a key to go back to the menu.",
                        "KB zipped / unzipped",
                        "OK",
                        "Cancel",
                        "Open"};

struct LocaleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> environment;
  Language language;
  const Texts* texts;
};

void PrintTo(const LocaleCase& locale, std::ostream* out) {
  *out << locale.name;
}

// Every variable that chooses the language, unset (empty) unless the case sets it.
std::vector<std::pair<std::string, std::string>> Desktop(std::vector<std::pair<std::string, std::string>> set) {
  std::vector<std::pair<std::string, std::string>> all = {
      {"QOBMENU_LANG", ""}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}};
  for (const auto& [name, value] : set) {
    for (auto& variable : all) {
      if (variable.first == name) variable.second = value;
    }
  }
  return all;
}

class MenuLanguage : public MenuTest, public ::testing::WithParamInterface<LocaleCase> {
 protected:
  // As the program starts: the language is read from the environment once, before any window exists.
  void SetUp() override {
    MenuTest::SetUp();
    EnvironmentGuard desktop(GetParam().environment);
    ASSERT_EQ(LanguageOfEnvironment(), GetParam().language);
    ASSERT_TRUE(UseLanguage(LanguageOfEnvironment()));
  }
  void TearDown() override {
    MenuTest::TearDown();
    UseLanguage(Language::kSpanish);
  }
  QString Message() const { return OnMain<QLabel>("lblMessages")->text(); }
  void Search(const QString& text) {
    QTest::mouseClick(OnMain("txtBuscar"), Qt::LeftButton);
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    Press(Qt::Key_Return);
  }
};

TEST_P(MenuLanguage, ControlsMessagesAndHelpSpeakTheDesktopsLanguage) {
  StartMenu();
  ASSERT_FALSE(failure_.has_value());
  const Texts& texts = *GetParam().texts;
  EXPECT_EQ(main_->windowTitle(), texts.caption);
  EXPECT_EQ(OnMain<QLineEdit>("txtBuscar")->toolTip(), texts.search_tip);
  EXPECT_EQ(OnMain("SysDOS")->toolTip(), texts.dos_switch_tip);
  EXPECT_EQ(OnMain("lblInstalar")->toolTip(), texts.install_tip);
  EXPECT_EQ(OnMain<QLabel>("Label1")->text(), texts.sizes_caption);
  EXPECT_LT(OnMain("lblZipped")->x(), OnMain("lblUnzipped")->x());
  // The detail view's fixed captions fit their places in either language.
  for (const char* caption : {"Label1", "Label2"}) {
    SCOPED_TRACE(caption);
    ExpectShownWhole(*OnMain<QLabel>(caption));
  }

  Search("musica");
  EXPECT_EQ(Message(), texts.offer);
  ExpectShownWhole(*OnMain<QLabel>("lblMessages"));
  EXPECT_EQ(OnMain<QLabel>("lblContador")->text(), texts.count);

  Press(Qt::Key_F1);
  auto* help = OnMain<QTextEdit>("rtfAyuda1");
  QOB_EXPECT_EVENTUALLY(help->isVisible(), 2000);
  EXPECT_TRUE(help->toPlainText().startsWith(texts.help_start)) << help->toPlainText().left(80).toStdString();
}

TEST_P(MenuLanguage, TheStatusScreenSpeaksTheDesktopsLanguage) {
  StartMenu();
  ASSERT_EQ(SelectedTitle(), "Agenda Mañana 3.2");
  const Texts& texts = *GetParam().texts;
  QTest::mouseClick(OnMain<QLabel>("lblInstalar"), Qt::LeftButton);
  ASSERT_EQ(frm_init_->State(), InitState::InstallPending);
  EXPECT_EQ(frm_init_->windowTitle(), texts.caption);
  EXPECT_EQ(OnStatus<QLabel>("Label1")->text(), texts.confirmation);
  ExpectShownWhole(*OnStatus<QLabel>("Label1"));
  ClickStatusScreen();
  ASSERT_EQ(launcher_->launches.size(), 1u);
  QOB_EXPECT_EVENTUALLY_EQ(OnStatus<QLabel>("Label1")->text(), QString(texts.finished), 5000);
  ExpectShownWhole(*OnStatus<QLabel>("Label1"));
}

TEST_P(MenuLanguage, QtsOwnDialogsSpeakTheDesktopsLanguage) {
  const Texts& texts = *GetParam().texts;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("qobmenu"), QStringLiteral("-"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), texts.ok);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), texts.cancel);

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')), texts.open);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), texts.cancel);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, MenuLanguage,
    ::testing::Values(LocaleCase{"English", Desktop({{"LANG", "en_US.UTF-8"}}), Language::kEnglish, &kEnglish},
                      LocaleCase{"EnglishByLanguageList", Desktop({{"LANGUAGE", "en_GB:es"}, {"LANG", "es_ES.UTF-8"}}),
                                 Language::kEnglish, &kEnglish},
                      LocaleCase{"Spanish", Desktop({{"LANG", "es_ES.UTF-8"}}), Language::kSpanish, &kSpanish},
                      LocaleCase{"C", Desktop({{"LANG", "C"}}), Language::kSpanish, &kSpanish},
                      LocaleCase{"Unset", Desktop({}), Language::kSpanish, &kSpanish},
                      LocaleCase{"OverriddenToSpanish", Desktop({{"QOBMENU_LANG", "es"}, {"LANG", "en_US.UTF-8"}}),
                                 Language::kSpanish, &kSpanish}),
    [](const ::testing::TestParamInfo<LocaleCase>& locale) { return std::string(locale.param.name); });

}  // namespace
}  // namespace qob::testing
