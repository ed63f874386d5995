// SIGTERM and SIGHUP (a `kill`, a closed terminal, a logout) ask the program to end as Esc does.
// Their handler only records which signal came; the main loop looks at the record once a pass
// and every wait looks at it while it waits. So a save in progress finishes first, and the
// program ends the way it always does: unsaved work kept, nothing half-written left behind.
#pragma once

namespace kelvo {

// Installs the handlers (once per process; the disposition is process-wide), and ignores SIGPIPE
// so that messages to a pipe that has gone away cannot end the program. With `interrupt`, Ctrl-C
// (SIGINT) is an end signal too, unless it was ignored when the program started: for the runs
// without an editor, which the break key need not spare.
void CatchEndSignals(bool interrupt = false);

// The first end signal caught (SIGTERM, SIGHUP or a caught SIGINT), 0 while none came.
int EndSignalCaught();

// "SIGTERM", "SIGHUP", "SIGINT", or "an end signal".
const char* EndSignalName(int signal);

// Waits until `fd` has something to read (or has hung up) or an end signal is caught, with no
// gap between looking at the record and starting to wait. True when `fd` is ready.
bool WaitForInputOrEndSignal(int fd);

}  // namespace kelvo
