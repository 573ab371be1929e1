#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "install/install_plan.h"

namespace qob {

// Installs archives in this process, one after another, on a thread of its own, so the windows never wait.
// Its signals reach the object's thread (the windows') queued.
class BackgroundInstaller : public QObject {
  Q_OBJECT

 public:
  explicit BackgroundInstaller(QObject* parent = nullptr);
  ~BackgroundInstaller() override;  // stops as Stop() does

  // Installs the job's archive into its destination after the installations already waiting.
  void Enqueue(InstallJob job);
  // Whether an installation runs or waits.
  bool Busy() const;
  // Stops the running installation between two blocks (its unfinished file removed) and drops those waiting;
  // returns once the thread has ended, with the names of the archives cut short or never started.
  std::vector<std::string> Stop();

 signals:
  // "Instalando NOMBRE.ZIP… NN %", at most every 100 ms an installation.
  void Progress(const QString& message);
  // How an installation ended, as the message line says it; complete when every entry was installed. destination is
  // the folder as the message names it, for a window that shows it shorter.
  void Finished(const QString& message, bool complete, const QString& destination);

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<InstallJob> waiting_;
  std::string running_;  // the archive being installed, empty when none
  bool stopping_ = false;
  std::atomic<bool> cancel_ = false;
  std::thread thread_;
};

}  // namespace qob
