#pragma once

#include <QPointer>
#include <QWidget>

namespace qob {

// A frame drawn around the control of a designed screen that has the keyboard focus. The screen's controls have no
// frames of their own (they lie on the art), so without it a person using the keyboard cannot see where the focus
// is. It lets every mouse event through to what lies below.
class FocusFrame : public QWidget {
  Q_OBJECT

 public:
  explicit FocusFrame(QWidget& window);

  // Frames the control of the window that holds the focus widget now, or hides when there is none in view.
  void Follow(QWidget* now);
  // The control framed, or nullptr while hidden.
  QWidget* Framed() const { return framed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitAround();

  QWidget& window_;
  QPointer<QWidget> framed_;
};

}  // namespace qob
