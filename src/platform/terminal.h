// The text console: the terminal the program was started from. The banner is printed here and
// its prompt is answered here, read in raw no-echo mode while the program waits for keys.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string_view>

namespace kelvo {

class TerminalConsole {
 public:
  TerminalConsole();
  ~TerminalConsole();  // gives the terminal its own settings back
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // True when standard input and output are a terminal: someone sees the prompt and can answer.
  bool Interactive() const { return interactive_; }

  // Never blocks. Nothing is ever waiting on a console that is not interactive.
  bool KeyWaiting();
  // Blocks until a byte arrives. A terminal that has gone away, and an end signal (SIGTERM,
  // SIGHUP) caught meanwhile, answer with a space, so a prompt waiting for the space bar cannot
  // hang.
  uint8_t ReadKey();

  // Clears the screen and homes the cursor (only when standard output is a terminal, so a
  // redirected log gets no control codes).
  void Clear();
  void Print(std::string_view text);

  // Back to the terminal's own line editing and echo (done before graphics mode and at exit).
  void RestoreMode();

 private:
  void EnterRawMode();

  bool interactive_ = false;
  bool clearable_ = false;
  bool raw_ = false;
  bool closed_ = false;
  termios saved_{};
};

// Makes Ctrl-C do nothing for the rest of the run.
void IgnoreConsoleBreak();

}  // namespace kelvo
