/*
 * Drives the text console in the terminal: text goes to stdout, and single key bytes are read from
 * stdin in raw mode. The constructor decides once whether the screen can be cleared and whether
 * input is interactive. KeyWaiting and ReadKey enter raw mode on first use, saving the terminal's
 * settings, and RestoreMode, which the destructor also runs, puts them back. IgnoreConsoleBreak
 * makes SIGINT ignored for the whole process.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/end_signals.h"

namespace kelvo {

TerminalConsole::TerminalConsole() : clearable_(isatty(STDOUT_FILENO) != 0) {
  // A prompt nobody can see is not waited on either.
  interactive_ = isatty(STDIN_FILENO) != 0 && clearable_;
}

TerminalConsole::~TerminalConsole() {
  RestoreMode();
}

void TerminalConsole::EnterRawMode() {
  // Raw mode is entered at most once until RestoreMode, and never for a non-interactive console.
  if (raw_ || !interactive_) return;
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
    // Without readable settings, input counts as non-interactive, so later reads return at once.
    interactive_ = false;
    return;
  }
  termios raw = saved_;
  // No line editing, no echo, and Ctrl-C / Ctrl-Z arrive as plain bytes: the prompt ignores them.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  // IXON off lets Ctrl-S and Ctrl-Q through as bytes; ICRNL off keeps Enter as a carriage return
  // instead of a newline.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // VMIN 1 and VTIME 0 make each read wait for at least one byte, with no timeout.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) raw_ = true;
}

void TerminalConsole::RestoreMode() {
  if (!raw_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  raw_ = false;
}

bool TerminalConsole::KeyWaiting() {
  if (!interactive_ || closed_) return false;
  EnterRawMode();
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  // A zero timeout polls without waiting; a hang-up counts as waiting input, so the next ReadKey
  // sees the end of input and marks the console closed.
  return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP)) != 0;
}

uint8_t TerminalConsole::ReadKey() {
  if (!interactive_ || closed_) return ' ';
  EnterRawMode();
  unsigned char byte = 0;
  for (;;) {
    // When the wait gives up, the read is abandoned and a space is returned as the key.
    if (!WaitForInputOrEndSignal(STDIN_FILENO)) return ' ';
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    // End of input (a read of 0) or any error other than EINTR closes the console for good; every
    // later call returns a space without reading.
    closed_ = true;
    return ' ';
  }
}

void TerminalConsole::Clear() {
  // ANSI sequences: cursor to the top left, then erase the whole screen.
  if (clearable_) Print("\x1b[H\x1b[2J");
}

void TerminalConsole::Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void IgnoreConsoleBreak() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by this signal resume.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace kelvo
