/*
 * Checks the SDL back end in two layers. The pure parts come first: TranslateWindowKey maps scan
 * codes, with Num Lock and Shift, to keyboard codes; TranslateProgramKey and TogglesFullScreen
 * read layout symbols with modifiers; FitPicture and FittingScale scale the 320 x 200 picture by
 * whole factors. Then SdlPlatform runs on SDL's dummy video driver: events pushed with
 * SDL_PushEvent are read back in push order through KeyWaiting, ReadKey and ShiftHeld, extended
 * keys as 0 and a code, with a bounded key buffer and window close as Esc. Last come the terminal
 * console's handling of Ctrl+C and of input that is not a terminal.
 */
#include "platform/sdl_platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "../support/temp_folder.h"
#include "platform/terminal.h"

namespace kelvo {
namespace {

TEST(SdlPlatform, WindowKeysTranslateToTheKeyboardCodes) {
  struct Case {
    SDL_Scancode key;
    bool numLock;
    bool shift;
    WindowKey::Kind kind;
    uint8_t code;
    char swallow;
  };
  // swallow is the character a keypad key's own text event carries, which the platform drops so
  // the press is not typed twice. With Num Lock off, or with Shift held, keypad digits act as
  // cursor keys; with Num Lock on and no Shift, the translation is kNone and the digit comes as
  // text.
  const Case cases[] = {
      {SDL_SCANCODE_BACKSPACE, false, false, WindowKey::kCharacter, 8, 0},
      {SDL_SCANCODE_TAB, false, false, WindowKey::kCharacter, 9, 0},
      {SDL_SCANCODE_RETURN, false, false, WindowKey::kCharacter, 13, 0},
      {SDL_SCANCODE_KP_ENTER, true, false, WindowKey::kCharacter, 13, 0},
      {SDL_SCANCODE_ESCAPE, false, true, WindowKey::kCharacter, 27, 0},
      {SDL_SCANCODE_HOME, true, false, WindowKey::kExtended, 71, 0},
      {SDL_SCANCODE_UP, false, true, WindowKey::kExtended, 72, 0},
      {SDL_SCANCODE_PAGEUP, false, false, WindowKey::kExtended, 73, 0},
      {SDL_SCANCODE_KP_MINUS, true, false, WindowKey::kExtended, 74, '-'},
      {SDL_SCANCODE_LEFT, false, false, WindowKey::kExtended, 75, 0},
      {SDL_SCANCODE_KP_5, false, false, WindowKey::kExtended, 76, '5'},
      {SDL_SCANCODE_RIGHT, false, false, WindowKey::kExtended, 77, 0},
      {SDL_SCANCODE_KP_PLUS, false, false, WindowKey::kExtended, 78, '+'},
      {SDL_SCANCODE_END, false, false, WindowKey::kExtended, 79, 0},
      {SDL_SCANCODE_DOWN, false, false, WindowKey::kExtended, 80, 0},
      {SDL_SCANCODE_PAGEDOWN, false, false, WindowKey::kExtended, 81, 0},
      {SDL_SCANCODE_INSERT, false, false, WindowKey::kExtended, 82, 0},
      {SDL_SCANCODE_DELETE, false, false, WindowKey::kExtended, 83, 0},
      {SDL_SCANCODE_KP_8, false, false, WindowKey::kExtended, 72, '8'},
      {SDL_SCANCODE_KP_PERIOD, false, false, WindowKey::kExtended, 83, '.'},
      {SDL_SCANCODE_KP_8, true, true, WindowKey::kExtended, 72, '8'},  // Shift undoes Num Lock
      {SDL_SCANCODE_KP_8, true, false, WindowKey::kNone, 0, 0},        // the digit, as text
      {SDL_SCANCODE_A, false, true, WindowKey::kNone, 0, 0},           // letters come as text
      {SDL_SCANCODE_F1, false, false, WindowKey::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    WindowKey key = TranslateWindowKey(c.key, c.numLock, c.shift);
    EXPECT_EQ(key.kind, c.kind) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(key.code, c.code) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(key.swallowText, c.swallow) << SDL_GetScancodeName(c.key);
  }
}

TEST(SdlPlatform, ProgramKeysAndTheFullScreenToggle) {
  struct Case {
    SDL_Keycode symbol;
    uint16_t modifiers;
    WindowKey::Kind kind;
    uint8_t code;
    bool toggles;
  };
  // Ctrl+Z and Ctrl+Shift+Z share code 44, with Shift told apart by ShiftHeld; Ctrl with right Alt
  // (AltGr) is left for typing. F11 and Alt+Enter toggle full screen, but not Alt+Ctrl+Enter.
  // Ctrl+PgDn and Ctrl+PgUp get 118 and 132, while plain PgDn stays with the key map.
  const Case cases[] = {
      {SDLK_F1, KMOD_NONE, WindowKey::kExtended, 59, false},
      {SDLK_z, KMOD_LCTRL, WindowKey::kExtended, 44, false},
      {SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, WindowKey::kExtended, 44, false},  // Shift: redo
      {SDLK_y, KMOD_LCTRL, WindowKey::kExtended, 21, false},
      {SDLK_z, KMOD_NONE, WindowKey::kNone, 0, false},               // z itself comes as text
      {SDLK_z, KMOD_LCTRL | KMOD_RALT, WindowKey::kNone, 0, false},  // AltGr types
      {SDLK_x, KMOD_LCTRL, WindowKey::kNone, 0, false},
      {SDLK_F11, KMOD_NONE, WindowKey::kNone, 0, true},
      {SDLK_RETURN, KMOD_LALT, WindowKey::kNone, 0, true},
      {SDLK_KP_ENTER, KMOD_RALT, WindowKey::kNone, 0, true},
      {SDLK_RETURN, KMOD_NONE, WindowKey::kNone, 0, false},  // Enter stays Enter
      {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, WindowKey::kNone, 0, false},
      {SDLK_F2, KMOD_NONE, WindowKey::kExtended, 60, false},
      {SDLK_F5, KMOD_LSHIFT, WindowKey::kExtended, 63, false},
      {SDLK_F6, KMOD_NONE, WindowKey::kExtended, 64, false},
      {SDLK_PAGEDOWN, KMOD_RCTRL, WindowKey::kExtended, 118, false},
      {SDLK_PAGEUP, KMOD_LCTRL, WindowKey::kExtended, 132, false},
      {SDLK_PAGEDOWN, KMOD_NONE, WindowKey::kNone, 0, false},  // PgDn stays the key map's
      {SDLK_PAGEUP, KMOD_LCTRL | KMOD_RALT, WindowKey::kNone, 0, false},
  };
  for (const Case& c : cases) {
    const WindowKey key = TranslateProgramKey(c.symbol, c.modifiers);
    EXPECT_EQ(key.kind, c.kind) << c.symbol << " " << c.modifiers;
    EXPECT_EQ(key.code, c.code) << c.symbol << " " << c.modifiers;
    EXPECT_EQ(TogglesFullScreen(c.symbol, c.modifiers), c.toggles) << c.symbol;
  }
}

TEST(SdlPlatform, ThePictureIsScaledWholeAndCentredNeverCropped) {
  struct Case {
    int width, height;
    PictureRect rect;
  };
  // 1920 x 1080: the scale is min(1920/320, 1080/200) = min(6, 5) = 5, giving 1600 x 1000 at
  // ((1920-1600)/2, (1080-1000)/2) = (160, 40). For 640 x 401 the scale is 2, and the spare row
  // halves down to y = 0.
  const Case cases[] = {
      {320, 200, {0, 0, 320, 200}},        {1920, 1080, {160, 40, 1600, 1000}},
      {1366, 768, {203, 84, 960, 600}},    {640, 401, {0, 0, 640, 400}},
      {2560, 1440, {160, 20, 2240, 1400}}, {1000, 1000, {20, 200, 960, 600}},
  };
  for (const Case& c : cases) {
    const PictureRect r = FitPicture(c.width, c.height);
    EXPECT_EQ(r, c.rect) << c.width << " x " << c.height;
    EXPECT_EQ(r.width % 320, 0);
    EXPECT_EQ(r.width * 200, r.height * 320);
    EXPECT_LE(r.x + r.width, c.width);
    EXPECT_LE(r.y + r.height, c.height);
  }
}

TEST(SdlPlatform, ScaleIsTheLargestWholeFactorThatFits) {
  // The smaller of the width and height quotients, whole: 1280/320 = 4 beats 1024/200 = 5. The
  // scale is never below 1, even for 200 x 100, which cannot hold the picture.
  EXPECT_EQ(FittingScale(1920, 1050), 5);
  EXPECT_EQ(FittingScale(1280, 1024), 4);
  EXPECT_EQ(FittingScale(2560, 1000), 5);
  EXPECT_EQ(FittingScale(640, 399), 1);
  EXPECT_EQ(FittingScale(200, 100), 1);
}

// SDL_PushEvent takes a non-const pointer, hence the copy. An ASSERT inside a void helper ends
// only the helper, not the calling test.
void Push(const SDL_Event& event) {
  SDL_Event copy = event;
  ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

void PushKey(SDL_Scancode key, uint16_t mod, SDL_Keycode symbol = SDLK_UNKNOWN) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = key;
  event.key.keysym.sym = symbol;
  event.key.keysym.mod = mod;
  Push(event);
}

void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copying at most size - 1 bytes into the zeroed event keeps the text terminated.
  std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
  Push(event);
}

std::vector<int> ReadAll(SdlPlatform& p, std::vector<bool>* shifts = nullptr) {
  std::vector<int> codes;
  while (p.KeyWaiting()) {
    codes.push_back(p.ReadKey());
    if (shifts != nullptr) shifts->push_back(p.ShiftHeld());
  }
  return codes;
}

// The real back end on SDL's dummy video driver: no display needed.
TEST(SdlPlatform, OpensPresentsReadsKeysAndShutsDownOnTheDummyDriver) {
  // Set before Open so SDL chooses the dummy driver, with the earlier value put back when the
  // scope ends.
  const testing::ScopedEnvironment driver("SDL_VIDEODRIVER", "dummy");
  std::string error;
  auto p = SdlPlatform::Open(0, &error);
  ASSERT_NE(p, nullptr) << error;
  EXPECT_GE(p->scale(), 1);
  int w = 0, h = 0;
  SDL_GetWindowSize(p->window(), &w, &h);
  EXPECT_EQ(w, 320 * p->scale());
  EXPECT_EQ(h, 200 * p->scale());
  EXPECT_EQ(std::string(SDL_GetWindowTitle(p->window())), "KELVO");

  std::array<uint8_t, 768> registers{};
  registers[3] = 63;
  p->SetGraphicsMode(registers);
  std::vector<uint8_t> frame(64000, 1);
  for (int i = 0; i < 3; ++i) p->ShowFrame(frame.data());

  PushText("(");
  PushKey(SDL_SCANCODE_KP_MINUS, KMOD_NONE);
  PushText("-");  // the same press's character is not typed again
  PushText("-");
  PushKey(SDL_SCANCODE_RIGHT, KMOD_LSHIFT);
  PushKey(SDL_SCANCODE_ESCAPE, KMOD_NONE);
  std::vector<bool> shifts;
  // "(" arrives as text. KP- with Num Lock off gives 0 74 and drops the next '-' text, so only the
  // second '-' is typed. Shift+Right gives 0 77 with Shift on both reads, and Esc gives 27.
  EXPECT_EQ(ReadAll(*p, &shifts), (std::vector<int>{'(', 0, 74, '-', 0, 77, 27}));
  EXPECT_EQ(shifts, (std::vector<bool>{false, false, false, false, true, true, false}));

  // The program's own keys by the layout's symbol; the full-screen keys are the window's.
  PushKey(SDL_SCANCODE_F1, KMOD_NONE, SDLK_F1);
  PushKey(SDL_SCANCODE_Z, KMOD_LCTRL, SDLK_z);
  PushKey(SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT, SDLK_z);
  PushKey(SDL_SCANCODE_Y, KMOD_RCTRL, SDLK_y);
  PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, SDLK_RETURN);
  PushKey(SDL_SCANCODE_RETURN, KMOD_LALT, SDLK_RETURN);
  PushKey(SDL_SCANCODE_RETURN, KMOD_NONE, SDLK_RETURN);
  shifts.clear();
  // F1 gives 0 59, Ctrl+Z 0 44, Ctrl+Shift+Z 0 44 with Shift, and Ctrl+Y 0 21. The two Alt+Enter
  // presses toggle full screen on and off and type nothing, and plain Enter gives 13.
  EXPECT_EQ(ReadAll(*p, &shifts), (std::vector<int>{0, 59, 0, 44, 0, 44, 0, 21, 13}));
  EXPECT_EQ(shifts,
            (std::vector<bool>{false, false, false, false, true, true, false, false, false}));
  int minW = 0, minH = 0;
  // The window cannot shrink below the picture at scale 1.
  SDL_GetWindowMinimumSize(p->window(), &minW, &minH);
  EXPECT_EQ(minW, 320);
  EXPECT_EQ(minH, 200);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // Closing the window is Esc, twice: it ends the editor even while the key help takes one.
  EXPECT_EQ(ReadAll(*p), (std::vector<int>{27, 27}));

  // A full buffer drops keys, but closing the window still gets through once there is room.
  for (int i = 0; i < 40; ++i) PushText("a");
  Push(quit);
  std::vector<int> expected(32, 'a');
  expected.push_back(27);
  expected.push_back(27);
  EXPECT_EQ(ReadAll(*p), expected);

  p->SetTextMode();
  EXPECT_FALSE(p->ShiftHeld());
  p.reset();
}

TEST(Terminal, BreakIsIgnored) {
  // The earlier SIGINT action is saved and put back at the end, so later tests see it unchanged.
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  IgnoreConsoleBreak();
  // raise returns 0 and the test goes on, since SIGINT is now ignored.
  EXPECT_EQ(std::raise(SIGINT), 0);  // still here
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, &before, nullptr);
}

TEST(Terminal, ANonTerminalInputNeverHasKeysWaiting) {
  // Runs only when standard input is not a terminal, as under a test runner with redirected input.
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
  TerminalConsole console;
  EXPECT_FALSE(console.Interactive());
  EXPECT_FALSE(console.KeyWaiting());
}

}  // namespace
}  // namespace kelvo
