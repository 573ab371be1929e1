#include <QAccessible>
#include <QAccessibleActionInterface>

#include "main_window/message_line.h"
#include "menu_fixture.h"

namespace qob::testing {
namespace {

// What screen readers are told about the main window's controls, read through Qt's accessibility interfaces (the
// ones its AT-SPI bridge puts on the bus).
class AccessibleControls : public MenuTest {
 protected:
  QAccessibleInterface* Interface(const char* name) {
    QWidget* control = OnMain(name);
    return control == nullptr ? nullptr : QAccessible::queryAccessibleInterface(control);
  }
  static QStringList Actions(QAccessibleInterface& control) {
    return control.actionInterface() == nullptr ? QStringList() : control.actionInterface()->actionNames();
  }
};

TEST_F(AccessibleControls, EveryControlAPersonUsesHasANameAndItsPart) {
  StartMenu();
  struct Case {
    const char* control;
    QAccessible::Role role;
    QString name;
    QString action;  // the action that does the control's work, if it has one of its own
  };
  const QString press = QAccessibleActionInterface::pressAction();
  const QString toggle = QAccessibleActionInterface::toggleAction();
  const Case cases[] = {
      {"descripcion_de_fichero", QAccessible::EditableText, "Descripción del título", {}},
      {"txtBuscar", QAccessible::EditableText, "Texto a buscar", {}},
      {"pbSQLExecute", QAccessible::Button, "Buscar", press},
      {"SysDOS", QAccessible::CheckBox, "DOS", toggle},
      {"SysOS2", QAccessible::CheckBox, "OS/2", toggle},
      {"SysWin", QAccessible::CheckBox, "Win 3.x", toggle},
      {"SysWinNT", QAccessible::CheckBox, "Win NT", toggle},
      {"SysWin95", QAccessible::CheckBox, "Win 95", toggle},
      {"SysWin98", QAccessible::CheckBox, "Win 98", toggle},
      {"SysWinCE", QAccessible::CheckBox, "Win CE", toggle},
      {"SysLinux", QAccessible::CheckBox, "Linux", toggle},
      {"lTitulos", QAccessible::List, "Títulos", {}},
      {"lTemas", QAccessible::List, "Temas", {}},
      {"txtDestino", QAccessible::EditableText, "Carpeta de destino", {}},
      {"lblInstalar", QAccessible::Button, "Instalar", press},
      {"lblSalir", QAccessible::Button, "Salir", press},
      {"cmbTemas", QAccessible::ComboBox, "Categorías", {}},
      {"rtfAyuda1", QAccessible::EditableText, "Ayuda", {}},
      {"txtContenido", QAccessible::EditableText, "Contenido del archivo del título", {}},
      {"lProgramas", QAccessible::List, "Programas del título", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QAccessibleInterface* control = Interface(c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), c.role);
    EXPECT_EQ(control->text(QAccessible::Name), c.name);
    if (!c.action.isEmpty()) {
      EXPECT_TRUE(Actions(*control).contains(c.action)) << Actions(*control).join(", ").toStdString();
      EXPECT_TRUE(control->state().focusable);
    }
  }
  // The zones keep their tool tips, which screen readers give as their descriptions.
  EXPECT_EQ(Interface("lblInstalar")->text(QAccessible::Description),
            "Pulse una vez para empezar el proceso de instalación en la carpeta de destino");
  EXPECT_EQ(OnMain("lblInstalar")->toolTip(), Interface("lblInstalar")->text(QAccessible::Description));
  EXPECT_EQ(Interface("SysDOS")->text(QAccessible::Description), "Selección de sistema operativo MS-DOS sí/no");
}

TEST_F(AccessibleControls, SwitchesSayWhetherTheyAreOnAndTheirToggleSwitchesThem) {
  StartMenu();
  for (const SystemSwitch& s : SystemSwitches()) {
    SCOPED_TRACE(s.label_name);
    QAccessibleInterface* control = Interface(s.label_name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->state().checkable);
    EXPECT_EQ(control->state().checked, s.on_by_default);
    control->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QOB_EXPECT_EVENTUALLY_EQ(bool(control->state().checked), !s.on_by_default, 2000);
    EXPECT_EQ(main_->State().Flags.IsOn(s.system), !s.on_by_default);
  }
}

TEST_F(AccessibleControls, ThePressOfAZoneDoesWhatItsClickDoes) {
  StartMenu();
  Interface("lblInstalar")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QOB_EXPECT_EVENTUALLY_EQ(frm_init_->State(), InitState::InstallPending, 2000);
  EXPECT_EQ(frm_init_->PendingZipPath(), "..\\UTIL\\WIN95\\AGENDA.ZIP");
  EXPECT_FALSE(main_->isVisible());
  TearDown();

  // The exit zone's press is its double click, which leaves; its click alone only says how to leave.
  StartMenu();
  Interface("lblSalir")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QOB_EXPECT_EVENTUALLY_EQ(frm_init_->State(), InitState::Leaving, 2000);
  EXPECT_EQ(OnMain<QLabel>("lblMessages")->text(), "Haga doble clic para salir.");
}

TEST_F(AccessibleControls, TheMessageLineAndTheCountSayTheirLatestText) {
  StartMenu();
  QAccessibleInterface* line = Interface("lblMessages");
  QAccessibleInterface* count = Interface("lblContador");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(line->role(), QAccessible::StatusBar);
  EXPECT_EQ(line->text(QAccessible::Description), "Mensajes");
  Press(Qt::Key_Return);  // the search from start-up
  EXPECT_EQ(count->text(QAccessible::Name), OnMain<QLabel>("lblContador")->text());
  EXPECT_FALSE(count->text(QAccessible::Name).isEmpty());
  // A two-line message is said as one line.
  OnMain<QLineEdit>("txtDestino")->setFocus();
  Press(Qt::Key_A);
  EXPECT_EQ(line->text(QAccessible::Name), "Utilice una carpeta existente o acepte la carpeta propuesta.");
}

}  // namespace
}  // namespace qob::testing

namespace qob::testing {
namespace {

// An installation's progress reaches a screen reader once per tenth done, every other text of the line at once.
TEST(MessageLineAnnouncements, ProgressIsSaidOncePerTenthAndOtherTextsEachTime) {
  QWidget window;
  MessageLine line(window);
  auto* label = window.findChild<QLabel*>("lblMessages");
  ASSERT_NE(label, nullptr);
  QAccessibleInterface* said = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(said, nullptr);
  struct Step {
    enum { Progress, Message, Result } kind;
    QString text;
    QString heard;  // what the line's name is after the step
  };
  const Step steps[] = {
      {Step::Progress, "Instalando A.ZIP… 0 %", "Instalando A.ZIP… 0 %"},
      {Step::Progress, "Instalando A.ZIP… 4 %", "Instalando A.ZIP… 0 %"},
      {Step::Progress, "Instalando A.ZIP… 9 %", "Instalando A.ZIP… 0 %"},
      {Step::Progress, "Instalando A.ZIP… 10 %", "Instalando A.ZIP… 10 %"},
      {Step::Progress, "Instalando A.ZIP… 37 %", "Instalando A.ZIP… 37 %"},
      {Step::Message, "Haga doble clic\rpara salir.", "Haga doble clic para salir."},
      {Step::Progress, "Instalando A.ZIP… 38 %", "Haga doble clic para salir."},
      {Step::Progress, "Instalando A.ZIP… 41 %", "Instalando A.ZIP… 41 %"},
      {Step::Result, "Instalado en /tmp/A: 3 ficheros", "Instalado en /tmp/A: 3 ficheros"},
      {Step::Progress, "Instalando B.ZIP… 2 %", "Instalando B.ZIP… 2 %"},  // a new installation is heard from its start
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text.toStdString());
    switch (step.kind) {
      case Step::Progress:
        line.Tick();  // a posted message gives way, as its timer ends it
        line.ShowProgress(step.text);
        break;
      case Step::Message:
        line.Show(step.text);
        break;
      case Step::Result:
        line.ShowResult(step.text);
        break;
    }
    EXPECT_EQ(said->text(QAccessible::Name), step.heard);
  }
}

}  // namespace
}  // namespace qob::testing
