#include "widgets/controls.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

// The X11 connection, to speak to the window manager where Qt has no call for it.
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "widgets/zone_accessible.h"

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
  } else {
    QLabel::paintEvent(event);
  }
}

void ZoneLabel::SetZoneRole(ZoneRole role) {
  role_ = role;
  const bool reached_by_tab = role != ZoneRole::Plain && role != ZoneRole::Announcer;
  // By Tab only: a click on a zone leaves the keyboard where it was, as it always has.
  if (reached_by_tab && focusPolicy() == Qt::NoFocus) setFocusPolicy(Qt::TabFocus);
  InstallZoneAccessibility(*this);
}

void ZoneLabel::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void ZoneLabel::Press() {
  emit clicked();
  if (role_ == ZoneRole::DoubleClickButton) emit doubleClicked();
}

void ZoneLabel::Announce(const QString& text) {
  announced_ = text;
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void ZoneLabel::keyPressEvent(QKeyEvent* event) {
  const bool space = event->key() == Qt::Key_Space;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if ((role_ == ZoneRole::Switch && space) || (TakesEnter() && (space || enter))) {
    event->accept();
    // A held key does the zone's work once.
    if (!event->isAutoRepeat()) Press();
    return;
  }
  QLabel::keyPressEvent(event);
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

void FitLabelToText(QLabel& label, const QRect& placed) {
  const QMargins margins = label.contentsMargins();
  const int needed =
      label.fontMetrics().horizontalAdvance(label.text()) + margins.left() + margins.right() + 2 * label.margin();
  if (needed <= placed.width()) {
    label.setGeometry(placed);
  } else if ((label.alignment() & Qt::AlignRight) != 0) {
    label.setGeometry(placed.right() + 1 - needed, placed.top(), needed, placed.height());
  } else {
    label.setGeometry(placed.left(), placed.top(), needed, placed.height());
  }
}

namespace {

// The X11 connection where the windows live on an X server, else none.
xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The frame a window manager put around a window, as it announces it in the window's _NET_FRAME_EXTENTS; nothing
// when no window manager framed it or the window system is not X11.
std::optional<QMargins> AnnouncedFrame(xcb_connection_t* connection, xcb_atom_t extents, const QWidget& window) {
  if (connection == nullptr || extents == XCB_ATOM_NONE) return std::nullopt;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), extents, XCB_ATOM_CARDINAL, 0, 4),
      nullptr);
  std::optional<QMargins> frame;
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
    // Left, right, top, bottom.
    const auto* edges = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    frame = QMargins(static_cast<int>(edges[0]), static_cast<int>(edges[2]), static_cast<int>(edges[1]),
                     static_cast<int>(edges[3]));
  }
  std::free(reply);
  return frame;
}

QSize SizeOf(const QMargins& frame) {
  return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

// Keeps a window's outer size. The window manager frames a window only once it is shown, and says so in the
// window's _NET_FRAME_EXTENTS: the client area is fitted again then, and whenever the window is shown, moved or
// resized. Without a window manager there is no frame and the client area is the outer size.
class OuterSizeKeeper : public QObject, public QAbstractNativeEventFilter {
 public:
  static constexpr const char* kName = "qob_outer_size_keeper";

  OuterSizeKeeper(QWidget& window, QSize outer)
      : QObject(&window), window_(window), outer_(outer), connection_(X11Connection()) {
    setObjectName(kName);
    if (connection_ != nullptr) extents_ = Atom(connection_, "_NET_FRAME_EXTENTS");
    window.installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~OuterSizeKeeper() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
  OuterSizeKeeper(const OuterSizeKeeper&) = delete;
  OuterSizeKeeper& operator=(const OuterSizeKeeper&) = delete;

  void SetOuterSize(QSize outer) {
    outer_ = outer;
    window_.setFixedSize(outer_ - frame_);
    Fit();
  }
  QSize OuterSize() const { return outer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
      Fit();
    }
    return false;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_.testAttribute(Qt::WA_WState_Created)) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (notify->atom == extents_ && notify->window == static_cast<xcb_window_t>(window_.winId())) {
      // After Qt has seen the event too.
      QMetaObject::invokeMethod(
          this, [this] { Fit(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void Fit() {
    if (!window_.isVisible()) return;
    std::optional<QMargins> announced = AnnouncedFrame(connection_, extents_, window_);
    QSize frame = announced ? SizeOf(*announced) : window_.frameGeometry().size() - window_.size();
    // Shown again, the window is unframed until the window manager frames it anew: it keeps the last frame's fit.
    if (frame.isNull() && !frame_.isNull()) return;
    frame_ = frame;
    QSize client = outer_ - frame_;
    if (window_.size() != client || window_.minimumSize() != client || window_.maximumSize() != client) {
      window_.setFixedSize(client);
    }
  }

  QWidget& window_;
  QSize outer_;
  xcb_connection_t* connection_;
  xcb_atom_t extents_ = XCB_ATOM_NONE;
  // The frame the window manager gave the window when it was last framed; none until then.
  QSize frame_{0, 0};
};

}  // namespace

void SetOuterSizeTwips(QWidget& window, const Services& services, double width, double height) {
  QSize outer(TwipsToPixels(width, services.twips_per_pixel_x()), TwipsToPixels(height, services.twips_per_pixel_y()));
  // The window's keeper, found by its name as it declares no type of its own to Qt.
  auto* keeper =
      static_cast<OuterSizeKeeper*>(window.findChild<QObject*>(OuterSizeKeeper::kName, Qt::FindDirectChildrenOnly));
  if (keeper == nullptr) keeper = new OuterSizeKeeper(window, outer);
  keeper->SetOuterSize(outer);
}

namespace {

// The window's outer size in pixels: the size it was given, which holds also while it is hidden and unframed.
QSize OuterPixels(const QWidget& window) {
  auto* keeper = window.findChild<QObject*>(OuterSizeKeeper::kName, Qt::FindDirectChildrenOnly);
  return keeper != nullptr ? static_cast<OuterSizeKeeper*>(keeper)->OuterSize() : window.frameGeometry().size();
}

}  // namespace

double OuterWidthTwips(const QWidget& window, const Services& services) {
  return OuterPixels(window).width() * services.twips_per_pixel_x();
}

double OuterHeightTwips(const QWidget& window, const Services& services) {
  return OuterPixels(window).height() * services.twips_per_pixel_y();
}

QRect OuterGeometry(const QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  std::optional<QMargins> frame =
      connection != nullptr ? AnnouncedFrame(connection, Atom(connection, "_NET_FRAME_EXTENTS"), window) : std::nullopt;
  if (!frame) return window.frameGeometry();
  return QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).marginsAdded(*frame);
}

void ForbidMoveAndResize(QWidget& window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  xcb_atom_t hints_atom = Atom(connection, "_MOTIF_WM_HINTS");
  if (hints_atom == XCB_ATOM_NONE) return;
  // Flags (functions and decorations given), functions (close only), decorations (border, title and window menu;
  // no resize handles), input mode, status.
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2, kClose = 0x20, kBorder = 0x2, kTitle = 0x8, kMenu = 0x10;
  const std::array<std::uint32_t, 5> hints = {kFunctions | kDecorations, kClose, kBorder | kTitle | kMenu, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), hints_atom,
                      hints_atom, 32, static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}

}  // namespace qob
