#include "platform/end_signals.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kelvo {

namespace {

// A handler may only touch a lock-free atomic; the export's drawing threads and the main thread
// read it as well, which an atomic also makes safe.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Record(int signal) {
  int none = 0;
  caught.compare_exchange_strong(none, signal);  // the first signal is the one kept
}

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void CatchEndSignals(bool interrupt) {
  struct sigaction action {};
  action.sa_handler = Record;
  // Both are blocked while either is recorded; system calls other than the waits below go on
  // as if nothing happened (SA_RESTART), so no library sees a stray EINTR.
  action.sa_mask = EndSignalSet();
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A Ctrl-C its starter chose to ignore (a background job of a script, nohup) stays ignored.
  struct sigaction before {};
  if (interrupt && sigaction(SIGINT, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
    sigaction(SIGINT, &action, nullptr);
  }
  // After a hang-up the pipe the messages go to (`kelvo | tee log`) may be gone: a write there
  // fails instead of ending the program part of the way through its ending.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int EndSignalCaught() {
  return caught.load();
}

const char* EndSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "an end signal";
  }
}

bool WaitForInputOrEndSignal(int fd) {
  const sigset_t ends = EndSignalSet();
  for (;;) {
    // Held off between the look and the wait; ppoll lets them in only while it waits, so a
    // signal that comes in between ends the wait instead of being slept through.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ends, &before);
    if (caught.load() != 0) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return false;
    }
    sigset_t during = before;
    sigdelset(&during, SIGTERM);
    sigdelset(&during, SIGHUP);
    sigdelset(&during, SIGINT);  // ignored, unless caught as an end signal
    pollfd watched{fd, POLLIN, 0};
    const int ready = ppoll(&watched, 1, nullptr, &during);
    const int number = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (ready > 0) return true;
    if (ready < 0 && number != EINTR) return true;  // the read that follows says what is wrong
  }
}

}  // namespace kelvo
