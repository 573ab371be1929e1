#pragma once

#include <QLabel>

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

}  // namespace qob
