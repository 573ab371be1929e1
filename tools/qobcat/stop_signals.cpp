#include "tools/qobcat/stop_signals.h"

#include <signal.h>

#include <csignal>
#include <string>

#include "text/translate.h"

namespace qob {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a handler may touch: lock-free atomics only.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<bool> stop_requested{false};
std::atomic<int> first_signal{0};
struct sigaction previous[3];

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  stop_requested.store(true);
}

}  // namespace

StopSignals::StopSignals() {
  stop_requested = false;
  first_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &previous[i], nullptr);
}

const std::atomic<bool>* StopSignals::Cancel() const {
  return &stop_requested;
}

int StopSignals::Received() const {
  return first_signal.load();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return Translate(QOB_TEXT("qobcat", "una señal"));
  }
}

}  // namespace qob
