#pragma once

#include <QFont>
#include <QLabel>

#include "platform/services.h"

namespace qob {

// A label or picture that reports clicks, double clicks, presses and pointer moves, as the menu's zones need.
// It takes every pointer move over it, so moves over a control never count as moves over the bare window.
class ZoneLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ZoneLabel(QWidget* parent = nullptr);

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
  void paintEvent(QPaintEvent* event) override;

 private:
  bool pressed_ = false;
};

// "MS Sans Serif" where the host has it, else a sans-serif of the same size and weight.
QFont MenuSansSerif(double points, bool bold);

// A length in twips as whole screen pixels, rounded to the nearest pixel (halves away from zero).
int TwipsToPixels(double twips, double twips_per_pixel);

// A window's outer size (frame included) in twips, by the screen's factors.
double OuterWidthTwips(const QWidget& window, const Services& services);
double OuterHeightTwips(const QWidget& window, const Services& services);
// Gives a window a fixed outer size in twips. The frame is only known once the window system has framed the
// window; before that it counts as none.
void SetOuterSizeTwips(QWidget& window, const Services& services, double width, double height);

}  // namespace qob
