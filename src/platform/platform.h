// What the program needs from the machine: keyboard, text console, break hook, clock and the
// 320 x 200 x 256 video mode. Back ends: SDL2 (a window) and headless (scripted keys).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/end_signals.h"
#include "platform/video.h"

namespace kelvo {

class Platform : public VideoOut {
 public:
  // Keyboard. A key is read only when one is waiting; an extended key reads as
  // key::kExtendedPrefix and then its scan code (key::kFirstExtended..kLastExtended). Before
  // graphics mode the keys come from the text console.
  virtual bool KeyWaiting() = 0;
  virtual uint8_t ReadKey() = 0;
  virtual bool ShiftHeld() = 0;

  // Text console.
  virtual void ClearConsole() = 0;
  virtual void Print(std::string_view text) = 0;
  // False when nobody can answer a prompt (standard input or output is not a terminal).
  virtual bool ConsoleIsInteractive() = 0;

  // Makes a console break (Ctrl-C) do nothing, a write past the file-size limit an error
  // instead of the end of the program, and SIGTERM and SIGHUP a request to end as Esc does
  // (EndRequested).
  virtual void InstallBreakHook() = 0;

  // The end signal (SIGTERM, SIGHUP) caught since InstallBreakHook, 0 for none. The main loop
  // ends on it; a wait gives up on it.
  virtual int EndRequested() { return EndSignalCaught(); }

  // Milliseconds since program start.
  virtual int32_t Milliseconds() = 0;

  // Called by the main loop at the start of every pass: a scripted keyboard types its next key
  // and a stepped clock advances here. Never waits.
  virtual void BeginPass() {}

  // The window's title, where there is a window.
  virtual void SetTitle(std::string_view /*title*/) {}

  // Called once at shut-down, after graphics mode was left: writes whatever the back end was
  // asked to keep (the headless screenshot). False with `error` set when that failed.
  virtual bool Finish(std::string* /*error*/) { return true; }
};

}  // namespace kelvo
