#pragma once

#include <QFont>
#include <QLabel>

#include "platform/services.h"

namespace qob {

// What a zone is to a person who reaches it with the keyboard or hears it through a screen reader.
enum class ZoneRole {
  Plain,              // a label or a picture, as any label is
  Button,             // a click does its work: Space or Enter, or a screen reader's press
  DoubleClickButton,  // a double click does its work: Space or Enter, or a press, give the click and the double click
  Switch,             // a click switches it on or off: Space, or a screen reader's toggle; its state is readable
  Announcer,          // a line whose new texts a screen reader speaks as they come
};

// A label or picture that reports clicks, double clicks, presses and pointer moves, as the menu's zones need.
// It takes every pointer move over it, so moves over a control never count as moves over the bare window.
class ZoneLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ZoneLabel(QWidget* parent = nullptr);

  // Gives the zone its part for the keyboard and for screen readers. A button or a switch is reached with Tab (a
  // click leaves the focus where it is); the window's focus frame shows when it has the focus.
  void SetZoneRole(ZoneRole role);
  ZoneRole Role() const { return role_; }
  // Whether the zone takes Enter for itself (a button), rather than leaving it to the window's keys.
  bool TakesEnter() const { return role_ == ZoneRole::Button || role_ == ZoneRole::DoubleClickButton; }
  // A switch's state, as the window paints it.
  void SetChecked(bool checked);
  bool IsChecked() const { return checked_; }
  // Does what a click does (a click and then a double click for a double-click button), as a key or a screen reader
  // asks.
  void Press();
  // An announcer's text as a screen reader reads it; each call announces it, a repeated text too.
  void Announce(const QString& text);
  const QString& Announced() const { return announced_; }

 signals:
  void clicked();
  void doubleClicked();
  void mouseMoved();
  void focusLost();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
  ZoneRole role_ = ZoneRole::Plain;
  bool checked_ = false;
  QString announced_;
};

// "MS Sans Serif" where the host has it, else a sans-serif of the same size and weight.
QFont MenuSansSerif(double points, bool bold);

// A length in twips as whole screen pixels, rounded to the nearest pixel (halves away from zero).
int TwipsToPixels(double twips, double twips_per_pixel);

// Gives a one-line label the geometry placed for it, widened when its text needs more room: away from the edge its
// text is aligned to, so that the aligned edge stays where the design puts it and no digit of a number is cut.
void FitLabelToText(QLabel& label, const QRect& placed);

// A window's outer size (frame included) in twips, by the screen's factors.
double OuterWidthTwips(const QWidget& window, const Services& services);
double OuterHeightTwips(const QWidget& window, const Services& services);
// Gives a window a fixed outer size in twips, border and title bar included. The frame is only known once a window
// manager has framed the shown window; until then the client area takes the whole size, and once the frame is known
// the client area shrinks so that the outer size stays. Without a window manager there is no frame.
void SetOuterSizeTwips(QWidget& window, const Services& services, double width, double height);

// Where the window lies on the screen, frame included, as the window manager last framed it.
QRect OuterGeometry(const QWidget& window);

// Asks the window manager to offer neither moving nor resizing the window, only closing it (X11 Motif hints).
// Takes effect from the window's next showing; other window systems keep their default.
void ForbidMoveAndResize(QWidget& window);

}  // namespace qob
