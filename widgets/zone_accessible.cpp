#include "widgets/zone_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include "widgets/controls.h"

namespace qob {
namespace {

QAccessible::Role AccessibleRole(ZoneRole role) {
  switch (role) {
    case ZoneRole::Button:
    case ZoneRole::DoubleClickButton:
      return QAccessible::Button;
    case ZoneRole::Switch:
      return QAccessible::CheckBox;
    case ZoneRole::Announcer:
      // Qt's bridge forwards a name change of any object; a status bar is where a screen reader looks for the
      // program's latest word without moving the focus there.
      return QAccessible::StatusBar;
    case ZoneRole::Plain:
      break;
  }
  return QAccessible::StaticText;
}

// A zone as AT-SPI shows it. The role is read on every call, as the zone may be given its part after Qt first
// asked for it.
class ZoneAccessible : public QAccessibleWidget {
 public:
  explicit ZoneAccessible(ZoneLabel* zone) : QAccessibleWidget(zone, AccessibleRole(zone->Role())) {}

  QAccessible::Role role() const override { return AccessibleRole(Zone()->Role()); }

  QString text(QAccessible::Text kind) const override {
    const ZoneLabel* zone = Zone();
    if (kind == QAccessible::Name) {
      if (zone->Role() == ZoneRole::Announcer) return zone->Announced();
      return zone->accessibleName().isEmpty() ? zone->text() : zone->accessibleName();
    }
    if (kind == QAccessible::Description) {
      // An announcer's own name is what the line is; its name on the bus is what it says.
      if (zone->Role() == ZoneRole::Announcer) return zone->accessibleName();
      return zone->accessibleDescription().isEmpty() ? zone->toolTip() : zone->accessibleDescription();
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (Zone()->Role() == ZoneRole::Switch) {
      state.checkable = true;
      state.checked = Zone()->IsChecked();
    }
    return state;
  }

  QStringList actionNames() const override {
    QStringList names;
    switch (Zone()->Role()) {
      case ZoneRole::Button:
      case ZoneRole::DoubleClickButton:
        names << pressAction();
        break;
      case ZoneRole::Switch:
        names << toggleAction();
        break;
      case ZoneRole::Plain:
      case ZoneRole::Announcer:
        break;
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    const bool presses =
        (action == pressAction() && TakesPress()) || (action == toggleAction() && Zone()->Role() == ZoneRole::Switch);
    if (!presses) {
      QAccessibleWidget::doAction(action);
      return;
    }
    // After the reply to the screen reader: a press may hide or close the window this interface belongs to.
    QPointer<ZoneLabel> zone = Zone();
    QMetaObject::invokeMethod(
        zone,
        [zone] {
          if (zone) zone->Press();
        },
        Qt::QueuedConnection);
  }

  QStringList keyBindingsForAction(const QString& action) const override {
    if ((action == pressAction() && TakesPress()) || (action == toggleAction() && Zone()->Role() == ZoneRole::Switch)) {
      return {QStringLiteral("Space")};
    }
    return QAccessibleWidget::keyBindingsForAction(action);
  }

 private:
  ZoneLabel* Zone() const { return static_cast<ZoneLabel*>(widget()); }
  bool TakesPress() const { return Zone()->TakesEnter(); }
};

QAccessibleInterface* ZoneFactory(const QString&, QObject* object) {
  auto* zone = qobject_cast<ZoneLabel*>(object);
  if (zone == nullptr || zone->Role() == ZoneRole::Plain) return nullptr;
  return new ZoneAccessible(zone);
}

}  // namespace

void InstallZoneAccessibility(ZoneLabel& zone) {
  static const bool installed = [] {
    QAccessible::installFactory(ZoneFactory);
    return true;
  }();
  static_cast<void>(installed);
  // Qt keeps the interface it first made for an object, and it makes one as soon as a label's text is set (with no
  // screen reader listening too): one made before the zone had its part is made anew.
  if (zone.Role() == ZoneRole::Plain) return;
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&zone);
      made != nullptr && dynamic_cast<ZoneAccessible*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

}  // namespace qob
