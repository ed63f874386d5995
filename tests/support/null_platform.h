// A platform with no keyboard, console or screen, for tests that run the program's logic.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kelvo::testing {

class NullPlatform : public Platform {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
  bool ShiftHeld() override { return false; }
  void ClearConsole() override {}
  void Print(std::string_view text) override { printed += text; }
  bool ConsoleIsInteractive() override { return false; }
  void InstallBreakHook() override {}
  int32_t Milliseconds() override { return 0; }
  void SetGraphicsMode(const std::array<uint8_t, 768>&) override {}
  void ShowFrame(const uint8_t*) override { ++framesShown; }
  void SetTextMode() override {}

  std::string printed;
  int framesShown = 0;
};

}  // namespace kelvo::testing
