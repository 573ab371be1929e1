#pragma once

#include <atomic>
#include <string>

// Ctrl-C, a terminal closed and a polite kill (SIGINT, SIGHUP, SIGTERM) during a long subcommand: instead of ending
// the process where it stands, with a half-written file, the unzip child and its private folder left behind, the
// signal sets a cancel flag that the work checks between blocks; it then cleans up, says so and ends.
namespace qob {

class StopSignals {
 public:
  // Catches the three signals until destroyed; the actions they had come back then.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set once one of the signals has arrived; for InstallOptions::cancel.
  const std::atomic<bool>* Cancel() const;
  // The signal that arrived first, 0 when none.
  int Received() const;
};

// The name of one of the three signals ("SIGTERM"), for the closing message.
std::string SignalName(int signal);

}  // namespace qob
