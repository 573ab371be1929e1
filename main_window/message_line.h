#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>

class QTimer;
class QWidget;

namespace qob {

class ZoneLabel;

// The main window's message line: the label lblMessages and its timer TimerMessages (3000 ms). It shows three
// kinds of text, which take the line in this order of precedence:
// - a posted message, which the timer clears;
// - an installation's result, which stays until the next message;
// - an installation's progress, which yields to a posted message and comes back when the timer clears it.
// It also keeps the offer of the search without accents, which stays until it is answered or withdrawn.
class MessageLine : public QObject {
  Q_OBJECT

 public:
  // Creates the label, empty, as a child of window, and the timer, running as the window is created.
  explicit MessageLine(QWidget& window);

  // Posts a message: arms the timer, then shows the text (its lines joined by carriage returns).
  void Show(const QString& text);
  // Arms the timer and leaves the text as it is: whatever the line holds when it ticks is cleared.
  void ArmTimer();
  // The tick: empties the line and stops the timer. An installation's result stays, and a running one's progress
  // comes back in place of the message that ends.
  void Tick();
  // Stops the timer and empties the line, as the window's load step leaves it.
  void Clear();

  // The progress of the installation that runs; kept back while a posted message is on the line.
  void ShowProgress(const QString& text);
  // How an installation ended. It stays until the next message, or until the result no longer concerns the
  // selected title (ClearResult). When text names folder, folder_shown takes its place, shortened in the middle as
  // far as its line needs to fit the message line.
  void ShowResult(const QString& text, const QString& folder = QString(), const QString& folder_shown = QString());
  // Empties the line if it shows an installation's result.
  void ClearResult();

  // The offer of the search without accents for search_text (the search box's catalog bytes). The timer stops: the
  // offer asks for a key, and reading it takes longer than three seconds.
  void ShowOffer(const QString& text, const std::string& search_text);
  // Takes a standing offer back and empties the line; nothing when there is none.
  void WithdrawOffer();
  // The search text of the offer on the line, if one stands.
  const std::optional<std::string>& Offer() const { return offer_; }

  // A result laid out in the line's room, on as many lines as the line's height holds: broken at spaces, the folder
  // (text's folder, shown as folder_shown) and any word too long for a line (an entry's path) shortened in the
  // middle only as far as the room needs, the folder never below a third of the line. The label breaks the lines
  // itself; the whole text is what a screen reader hears.
  QString FitResult(const QString& text, const QString& folder, const QString& folder_shown) const;

  // text shortened in the middle so that the line of message that holds it, at "%1", fits the message line.
  QString FitIntoLine(const QString& text, const QString& message) const;

  // Whether a panel in the help panel's place is shown. Such a panel reaches over the top of the line, so the line
  // stays in front of it, on a dark ground while it holds a text; an empty line leaves the panel its pointer.
  void SetOverPanels(bool over);

 signals:
  // TimerMessages ticked.
  void TimerTicked();

 private:
  // The width left for the text at "%1" on the line of message that holds it.
  int RoomAt(const QString& message) const;
  // Sets the label's text and, over a panel, its ground.
  void SetText(const QString& text);
  // What a screen reader hears of the line: every message and result, and an installation's progress once per
  // tenth done, not at every step the line shows.
  void Announce(const QString& text);
  void AnnounceProgress(const QString& text);

  ZoneLabel* label_ = nullptr;
  QTimer* timer_ = nullptr;
  QString progress_;  // empty when no installation runs
  bool showing_message_ = false;
  bool showing_result_ = false;
  std::optional<std::string> offer_;
  bool over_panels_ = false;
  int announced_tenths_ = -1;  // of the running installation's progress, -1 before its first
};

}  // namespace qob
