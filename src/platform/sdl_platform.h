// The windowed platform: the 320 x 200 picture scaled up by a whole factor in an SDL2 window,
// keys from the window (characters as the user's layout types them), the text console in the
// terminal.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "platform/end_signals.h"
#include "platform/file_replace.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace kelvo {

// What one key press in the window gives the program, before any text-input character.
struct WindowKey {
  enum Kind : uint8_t { kNone, kCharacter, kExtended };
  Kind kind = kNone;
  uint8_t code = 0;
  // The text-input character the same press also produces, which must not be typed twice
  // (keypad minus and plus); 0 for none.
  char swallowText = 0;
};

// Keys that do not come through text input: Backspace, Tab, Enter, Esc and the extended keys.
// Keypad digits and the keypad point are extended keys when Num Lock is off or Shift is held
// (as on the PC, where Shift turns the number pad back into cursor keys).
WindowKey TranslateWindowKey(SDL_Scancode key, bool numLock, bool shift);

// The program's own keys, by the key the layout names (so Ctrl+Z is where the layout has Z):
// F1, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z as the extended keys key::kF1, kCtrlZ (Shift for redo) and
// kCtrlY; F2, F5, F6, Ctrl+PgDn and Ctrl+PgUp (of the cursor block) as kF2, kF5, kF6,
// kCtrlPageDown and kCtrlPageUp. Every other key gives kNone and goes through TranslateWindowKey
// as before.
WindowKey TranslateProgramKey(SDL_Keycode symbol, uint16_t modifiers);

// F11 and Alt+Enter switch the window between full screen and a window; they belong to the
// window and are never typed.
bool TogglesFullScreen(SDL_Keycode symbol, uint16_t modifiers);

// The largest whole factor at which 320 x 200 fits into `width` x `height` (at least 1).
int FittingScale(int width, int height);

// Where the picture goes in a drawable area: scaled by the largest whole factor that fits and
// centred, the rest left black.
struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(int width, int height);

class SdlPlatform : public Platform {
 public:
  // Starts SDL's video; on failure returns nullptr with `error` saying why.
  // `scale` 0 picks the largest factor that fits the desktop.
  static std::unique_ptr<SdlPlatform> Open(int scale, std::string* error);
  ~SdlPlatform() override;

  void SetGraphicsMode(const std::array<uint8_t, 768>& registers) override;
  void ShowFrame(const uint8_t* pixels) override;
  void SetTextMode() override;

  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  bool ShiftHeld() override;

  void ClearConsole() override { console_.Clear(); }
  void Print(std::string_view text) override { console_.Print(text); }
  bool ConsoleIsInteractive() override { return console_.Interactive(); }
  void InstallBreakHook() override {
    IgnoreConsoleBreak();
    IgnoreFileSizeSignal();
    CatchEndSignals();
  }
  int32_t Milliseconds() override;
  void BeginPass() override;
  void SetTitle(std::string_view title) override;

  int scale() const { return scale_; }
  SDL_Window* window() const { return window_; }

 private:
  explicit SdlPlatform(int scale);
  void PumpEvents();
  void Type(uint8_t code, bool shift);
  void TypeExtended(uint8_t scan, bool shift);
  void Present(const uint8_t* pixels);
  void ToggleFullScreen();
  void Pace(bool presentWaited);

  TerminalConsole console_;
  std::chrono::steady_clock::time_point start_;
  int scale_ = 1;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool vsync_ = false;
  bool graphics_ = false;
  std::chrono::steady_clock::time_point lastPresent_;
  std::array<uint32_t, 256> colours_{};
  std::array<uint32_t, 64000> rgb_{};
  std::array<uint8_t, 64000> shown_{};  // the picture on screen
  bool shownValid_ = false;
  bool repaint_ = false;  // the window needs the picture again
  int framesThisPass_ = 0;

  // The keyboard buffer, as small as the PC's: a full buffer drops further keys. Each byte keeps
  // the Shift state of its key press, so a key handled a little later (after an export's
  // pictures) still sees the Shift it was typed with.
  struct TypedByte {
    uint8_t code = 0;
    bool shift = false;
  };
  std::array<TypedByte, 32> keys_{};
  bool shift_ = false;  // of the byte read last
  int head_ = 0;
  int count_ = 0;
  char swallowText_ = 0;
  bool textShift_ = false;  // Shift at the last key press, for its text-input character
  bool closeRequested_ = false;
  bool fullScreen_ = false;
};

}  // namespace kelvo
