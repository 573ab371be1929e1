#include "main_window/message_line.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "status_screen/text.h"
#include "widgets/controls.h"

namespace qob {

MessageLine::MessageLine(QWidget& window) : QObject(&window) {
  setObjectName("message_line");
  label_ = new ZoneLabel(&window);
  label_->setObjectName("lblMessages");
  label_->setFocusPolicy(Qt::NoFocus);
  // A message longer than the line goes on to the label's second line.
  label_->setWordWrap(true);
  // The ground it takes over a panel; over the window's art it stays transparent.
  QPalette ground = label_->palette();
  ground.setColor(QPalette::Window, Qt::black);
  label_->setPalette(ground);
  label_->SetZoneRole(ZoneRole::Announcer);
  // The line's own name; what it says is its name on the accessibility bus (ZoneRole::Announcer).
  label_->setAccessibleName(Tr(QOB_TEXT("MessageLine", "Mensajes")));
  timer_ = new QTimer(this);
  timer_->setObjectName("TimerMessages");
  timer_->setInterval(3000);
  timer_->start();
  connect(timer_, &QTimer::timeout, this, &MessageLine::TimerTicked);
}

void MessageLine::SetText(const QString& text) {
  label_->setText(text);
  const bool opaque = over_panels_ && !text.isEmpty();
  label_->setAutoFillBackground(opaque);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents, over_panels_ && !opaque);
}

void MessageLine::SetOverPanels(bool over) {
  over_panels_ = over;
  if (over) label_->raise();
  SetText(label_->text());
}

void MessageLine::Show(const QString& text) {
  offer_.reset();  // replaced on the line
  showing_message_ = true;
  showing_result_ = false;
  ArmTimer();
  SetText(LabelLines(text));
  Announce(text);
}

void MessageLine::ArmTimer() {
  timer_->start();
}

void MessageLine::Tick() {
  offer_.reset();
  timer_->stop();
  showing_message_ = false;
  if (showing_result_) return;
  SetText(progress_.isEmpty() ? QString() : LabelLines(progress_));
  if (!progress_.isEmpty()) AnnounceProgress(progress_);
}

void MessageLine::Clear() {
  timer_->stop();
  SetText(QString());
}

void MessageLine::ShowProgress(const QString& text) {
  progress_ = text;
  if (showing_message_) return;
  showing_result_ = false;
  SetText(LabelLines(text));
  AnnounceProgress(text);
}

void MessageLine::ShowResult(const QString& text, const QString& folder, const QString& folder_shown) {
  progress_.clear();
  showing_message_ = false;
  showing_result_ = true;
  QString shown = text;
  // A folder's path is the one part of a result that can be of any length; the rest is short and fixed.
  if (const qsizetype at = folder.isEmpty() ? -1 : shown.indexOf(folder); at >= 0) {
    QString message = shown;
    message.replace(at, folder.size(), QStringLiteral("%1"));
    const QFontMetrics metrics(label_->font());
    // When even the rest of the line is too long for one line (entries left out), the label wraps it anyway.
    const bool fits = RoomAt(message) >= metrics.horizontalAdvance(QStringLiteral("~/…/"));
    shown.replace(at, folder.size(), fits ? FitIntoLine(folder_shown, message) : folder_shown);
  }
  SetText(LabelLines(shown));
  announced_tenths_ = -1;
  // Heard whole: the shortening is for the eye.
  Announce(folder.isEmpty() ? text : QString(text).replace(folder, folder_shown));
}

void MessageLine::ClearResult() {
  if (!showing_result_) return;
  showing_result_ = false;
  SetText(QString());
}

// The offer stays on the line exactly as long as offer_ holds the search text it was made for.
void MessageLine::ShowOffer(const QString& text, const std::string& search_text) {
  timer_->stop();
  SetText(LabelLines(text));
  offer_ = search_text;
  Announce(text);
}

void MessageLine::WithdrawOffer() {
  if (!offer_) return;
  offer_.reset();
  SetText(QString());
}

void MessageLine::Announce(const QString& text) {
  // The line's breaks are for its width; a screen reader reads on.
  label_->Announce(LabelLines(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void MessageLine::AnnounceProgress(const QString& text) {
  // The share done is the number before the per cent sign, in any language the text is in.
  static const QRegularExpression kPercent(QStringLiteral("(\\d+)\\s*%"));
  const QRegularExpressionMatch match = kPercent.match(text);
  const int tenths = match.hasMatch() ? match.captured(1).toInt() / 10 : 0;
  if (tenths == announced_tenths_) return;
  announced_tenths_ = tenths;
  Announce(text);
}

QString MessageLine::FitIntoLine(const QString& text, const QString& message) const {
  return QFontMetrics(label_->font()).elidedText(text, Qt::ElideMiddle, std::max(RoomAt(message), 0));
}

int MessageLine::RoomAt(const QString& message) const {
  QString line_of_text;
  for (const QString& line : message.split(QLatin1Char('\r'))) {
    if (line.contains(QLatin1String("%1"))) line_of_text = line;
  }
  const QFontMetrics metrics(label_->font());
  return label_->width() - metrics.horizontalAdvance(QString(line_of_text).replace("%1", QString()));
}

}  // namespace qob
