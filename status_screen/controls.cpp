/*
 * Turns pointer and focus events on a label into signals; a click needs a left press followed by a
 * left release inside the label.
 */
#include "status_screen/controls.h"

#include <QMouseEvent>

namespace qob {

// Tracking makes mouseMoved fire even with no button held.
ZoneLabel::ZoneLabel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void ZoneLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void ZoneLabel::mouseReleaseEvent(QMouseEvent* event) {
  bool was_pressed = pressed_;
  pressed_ = false;
  event->accept();
  // Releasing outside the label, after dragging off it, cancels the click.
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
