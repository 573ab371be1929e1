/*
 * Runs queued install jobs one at a time on a worker thread that the first Enqueue starts. The
 * queue, the running archive's name and the stopping flag are shared under one mutex. The worker
 * reports progress and each outcome through signals. Stop, which the destructor also calls,
 * cancels through the atomic flag the extraction polls, joins the thread and names what was cut
 * short; a second Stop finds nothing left and returns an empty list.
 */
#include "platform/background_installer.h"

#include <chrono>
#include <iostream>

#include "install/extract.h"
#include "install/install_messages.h"

namespace qob {

BackgroundInstaller::BackgroundInstaller(QObject* parent) : QObject(parent) {}

BackgroundInstaller::~BackgroundInstaller() {
  Stop();
}

void BackgroundInstaller::Enqueue(InstallJob job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  waiting_.push_back(std::move(job));
  // The thread starts only with the first job and is never started again, since after Stop the
  // stopping_ check above turns new jobs away.
  if (!thread_.joinable()) thread_ = std::thread(&BackgroundInstaller::Run, this);
  wake_.notify_one();
}

bool BackgroundInstaller::Busy() const {
  std::lock_guard lock(mutex_);
  return !running_.empty() || !waiting_.empty();
}

std::vector<std::string> BackgroundInstaller::Stop() {
  std::vector<std::string> cut_short;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancel_ = true;
    if (!running_.empty()) cut_short.push_back(running_);
    for (const InstallJob& job : waiting_) cut_short.push_back(job.archive.file.name);
    waiting_.clear();
    wake_.notify_one();
  }
  // The join happens outside the lock because the worker needs the mutex to see stopping_ and
  // return.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  running_.clear();
  return cut_short;
}

void BackgroundInstaller::Run() {
  for (;;) {
    InstallJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = job.archive.file.name;
    }
    InstallOptions options;
    options.cancel = &cancel_;
    // Set one second back so the first progress report is emitted at once. After that, reports
    // closer together than 100 ms are dropped: reports at 0, 50 and 120 ms emit the first and the
    // last.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    options.on_progress = [&](const InstallProgress& progress) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last < std::chrono::milliseconds(100)) return;
      last = now;
      emit Progress(QString::fromStdString(InstallingMessage(job.archive.file.name, PercentDone(progress))));
    };
    const InstallResult result = InstallArchive(*job.archive.bytes, job.archive.file.name, job.destination, options);
    {
      std::lock_guard lock(mutex_);
      if (result.cancelled || stopping_) return;  // Stop() names it
      running_.clear();
    }
    // The message line names the first entry left out; standard error names every one, with its reason.
    for (const auto* issues : {&result.refused, &result.failed}) {
      for (const EntryIssue& issue : *issues) {
        std::cerr << "qobmenu: " << job.archive.file.name << ": " << issue.name << ": " << issue.reason << "\n";
      }
    }
    const std::string destination = job.destination.string();
    emit Finished(QString::fromStdString(InstallOutcomeMessage(result, job.archive.file.name, destination)),
                  result.Complete(), QString::fromStdString(destination));
  }
}

}  // namespace qob
