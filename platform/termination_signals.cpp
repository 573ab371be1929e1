/*
 * Turns the three termination signals into a Qt signal through a non-blocking pipe. The handler
 * writes the signal's number to the pipe. A socket notifier on the read end then runs ReadPipe on
 * the windows' thread, which emits Received once for each byte waiting in the pipe.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace qob {
namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};
int pipe_fds[2] = {-1, -1};
struct sigaction previous[3];

extern "C" void WriteSignalToPipe(int signal) {
  // errno is saved and restored because the handler can interrupt code that is about to read
  // errno.
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal the windows have not read: this one adds nothing.
  [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], &number, 1);
  errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // When the pipe cannot be made, no handler is installed and notifier_ stays empty, which the
  // destructor checks for.
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_fds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
  struct sigaction action {};
  action.sa_handler = WriteSignalToPipe;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) ::sigaction(kTerminationSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
  if (!notifier_) return;
  // The previous actions are restored before the pipe is closed, so no handler can write to a
  // closed descriptor.
  for (int i = 0; i < 3; ++i) ::sigaction(kTerminationSignals[i], &previous[i], nullptr);
  notifier_.reset();
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  pipe_fds[0] = pipe_fds[1] = -1;
}

void TerminationSignals::ReadPipe() {
  unsigned char number = 0;
  while (::read(pipe_fds[0], &number, 1) == 1) emit Received(number);
}

}  // namespace qob
