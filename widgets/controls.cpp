#include "widgets/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace qob {

ZoneLabel::ZoneLabel(QWidget* parent) : QLabel(parent) {
  setMouseTracking(true);
}

void ZoneLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ZoneLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool was_pressed = pressed_;
  pressed_ = false;
  event->accept();
  if (was_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void ZoneLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void ZoneLabel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit mouseMoved();
}

void ZoneLabel::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  emit focusLost();
}

}  // namespace qob

namespace qob {

void ZoneLabel::paintEvent(QPaintEvent* event) {
  // A picture keeps its colours on a disabled window: the status screen shows its pictures while it takes no input.
  if (QPixmap picture = pixmap(); !picture.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
    return;
  }
  QLabel::paintEvent(event);
}

}  // namespace qob

namespace qob {

QFont MenuSansSerif(double points, bool bold) {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Liberation Sans", "DejaVu Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

int TwipsToPixels(double twips, double twips_per_pixel) {
  return static_cast<int>(std::lround(twips / twips_per_pixel));
}

double OuterWidthTwips(const QWidget& window, const Services& services) {
  return window.frameGeometry().width() * services.twips_per_pixel_x();
}

double OuterHeightTwips(const QWidget& window, const Services& services) {
  return window.frameGeometry().height() * services.twips_per_pixel_y();
}

void SetOuterSizeTwips(QWidget& window, const Services& services, double width, double height) {
  QSize frame = window.frameGeometry().size() - window.size();
  int outer_width = TwipsToPixels(width, services.twips_per_pixel_x());
  int outer_height = TwipsToPixels(height, services.twips_per_pixel_y());
  window.setFixedSize(outer_width - frame.width(), outer_height - frame.height());
}

}  // namespace qob
