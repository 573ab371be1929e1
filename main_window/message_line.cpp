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
  SetText(FitResult(text, folder, folder_shown));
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

QString MessageLine::FitResult(const QString& text, const QString& folder, const QString& folder_shown) const {
  const QFontMetrics metrics(label_->font());
  const int width = label_->contentsRect().width();
  const int most_lines = std::max(1, label_->contentsRect().height() / metrics.lineSpacing());
  // The folder is one word, whatever spaces it holds; it is shortened as a whole.
  const QChar folder_mark(0xFFFC);
  QString marked = text;
  if (!folder.isEmpty()) marked.replace(folder, QString(folder_mark));
  const QStringList paragraphs = LabelLines(marked).split(QLatin1Char('\n'));
  const int folder_width = metrics.horizontalAdvance(folder_shown);

  // The lines of the result with the folder at most folder_room wide and every other word at most longest_word, as
  // the label breaks them at spaces; shown_paragraphs keeps the paragraphs so shortened, for the label to break.
  QStringList shown_paragraphs;
  const auto lay_out = [&](int folder_room, int longest_word) {
    QStringList lines;
    shown_paragraphs.clear();
    for (const QString& paragraph : paragraphs) {
      QStringList words;
      QString line;
      for (QString word : paragraph.split(QLatin1Char(' '))) {
        if (word.contains(folder_mark)) {
          word.replace(folder_mark, folder_width <= folder_room
                                        ? folder_shown
                                        : metrics.elidedText(folder_shown, Qt::ElideMiddle, folder_room));
        } else if (const int word_width = metrics.horizontalAdvance(word);
                   word_width > longest_word && word_width > width / 3) {
          word = metrics.elidedText(word, Qt::ElideMiddle, longest_word);
        }
        words << word;
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(joined) > width) {
          lines << line;
          line = word;
        } else {
          line = joined;
        }
      }
      lines << line;
      shown_paragraphs << words.join(QLatin1Char(' '));
    }
    return lines;
  };

  // A folder keeps at least a third of the line (or all of itself): shortened to a bare "…" it would say nothing.
  const int least_folder = std::min(folder_width, width / 3);
  QList<int> folder_rooms = {folder_width};
  for (const QString& paragraph : paragraphs) {
    // As wide as the rest of its line leaves it, so that the line stays one.
    if (paragraph.contains(folder_mark)) {
      folder_rooms << width - metrics.horizontalAdvance(QString(paragraph).remove(folder_mark));
    }
  }
  folder_rooms << width / 2 << width / 3;
  // Long words (an entry's path, longer than a third of the line) are shortened no more than the room needs; the
  // folder before them.
  for (const int longest_word : {width, width * 3 / 4, width / 2, width / 3, width / 4}) {
    for (const int room : folder_rooms) {
      const int folder_room = std::min(room, folder_width);
      if (folder_room < least_folder) continue;
      if (lay_out(folder_room, longest_word).size() <= most_lines) return shown_paragraphs.join(QLatin1Char('\n'));
    }
  }
  // Words of the message itself that need more lines than the room holds: shortened as far as tried, and the rest
  // left whole to the label, since a sentence cut short would say less than one that wraps.
  return shown_paragraphs.join(QLatin1Char('\n'));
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
