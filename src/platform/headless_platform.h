// A platform with no window: keys come from a script, the clock is real or advances a fixed step
// per pass, and the last frame shown can be kept as a PNG.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "platform/end_signals.h"
#include "platform/file_replace.h"
#include "platform/key_script.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace kelvo {

struct HeadlessConfig {
  std::vector<ScriptStep> keys;
  int32_t clockStepMs = -1;    // -1: the real clock
  std::string screenshotPath;  // empty: none
};

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(HeadlessConfig config);

  void SetGraphicsMode(const std::array<uint8_t, 768>& registers) override;
  void ShowFrame(const uint8_t* pixels) override;
  void SetTextMode() override;

  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  bool ShiftHeld() override { return shift_; }

  void ClearConsole() override { console_.Clear(); }
  void Print(std::string_view text) override { console_.Print(text); }
  // A scripted run answers no prompt.
  bool ConsoleIsInteractive() override { return false; }
  void InstallBreakHook() override {
    IgnoreConsoleBreak();
    IgnoreFileSizeSignal();
    CatchEndSignals();
  }
  int32_t Milliseconds() override;

  void BeginPass() override;
  bool Finish(std::string* error) override;

 private:
  HeadlessConfig config_;
  TerminalConsole console_;
  std::chrono::steady_clock::time_point start_;
  // The clock in 64 bits, so the script's timing never wraps (a long pause, a large step);
  // Milliseconds() hands out its low 32 bits, which wrap as the editor's timers expect.
  int64_t clock_ = 0;
  bool firstPass_ = true;

  bool graphics_ = false;
  size_t next_ = 0;           // next script step
  int32_t typedOfStep_ = 0;   // how many of its repeats were typed
  int64_t pendingPause_ = 0;  // pauses met since the last key was typed
  int64_t lastTypedAt_ = 0;

  // The keyboard buffer: at most one typed key (two bytes for an extended key).
  std::array<uint8_t, 2> buffer_{};
  int buffered_ = 0;
  int readAt_ = 0;
  bool bufferedShift_ = false;
  bool shift_ = false;

  std::array<uint8_t, 768> registers_{};
  std::array<uint8_t, 64000> lastFrame_{};
  int framesShown_ = 0;
};

}  // namespace kelvo
