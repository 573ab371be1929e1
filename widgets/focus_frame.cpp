#include "widgets/focus_frame.h"

#include <QEvent>
#include <QPainter>

namespace qob {

namespace {

// Thick enough to see over the busiest art, thin enough to hide nothing of the control.
constexpr int kLineWidth = 2;
const QColor kFrameColour(0, 255, 255);

}  // namespace

FocusFrame::FocusFrame(QWidget& window) : QWidget(&window), window_(window) {
  setObjectName("focusFrame");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void FocusFrame::Follow(QWidget* now) {
  // The control is the window's own child that holds the focus widget (a list's viewport, a combo box's field).
  QWidget* control = now;
  while (control != nullptr && control->parentWidget() != &window_) control = control->parentWidget();
  if (control == this) control = nullptr;
  if (framed_ != control) {
    if (framed_) framed_->removeEventFilter(this);
    framed_ = control;
    if (framed_) framed_->installEventFilter(this);
  }
  FitAround();
}

void FocusFrame::FitAround() {
  if (!framed_ || !framed_->isVisible() || !window_.rect().intersects(framed_->geometry())) {
    hide();
    return;
  }
  setGeometry(framed_->geometry().adjusted(-kLineWidth, -kLineWidth, kLineWidth, kLineWidth));
  // Only the border is drawn; the control shows through the middle and keeps its own look.
  const QRect inner = rect().adjusted(kLineWidth, kLineWidth, -kLineWidth, -kLineWidth);
  setMask(QRegion(rect()).subtracted(QRegion(inner)));
  show();
  raise();
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == framed_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        FitAround();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kFrameColour);
}

}  // namespace qob
