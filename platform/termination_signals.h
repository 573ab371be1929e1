#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qob {

// SIGINT, SIGTERM and SIGHUP (Ctrl-C in the starting terminal, a closed session, a polite kill) brought to the
// windows' thread as a Qt signal, so the menu leaves as it does on Esc (stopping an installation and removing its
// unfinished file) instead of ending where it stands. The handler only writes the signal's number into a pipe.
// One at a time: it takes the three signals over while it lives and gives back their previous actions.
class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 signals:
  void Received(int signal);

 private:
  void ReadPipe();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qob
