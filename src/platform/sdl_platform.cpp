/*
 * Shows the program's picture in an SDL2 window and turns window keys into bytes in a small
 * PC-style keyboard buffer, while text mode uses the terminal console. Open starts SDL video,
 * chooses a driver and a whole scale, and creates a hidden window, a renderer and one streaming
 * texture. SetGraphicsMode turns the palette into ARGB colours and shows the window; SetTextMode
 * hides it and drops pending events and keys. ShowFrame maps indices through that table, draws
 * them centred at a whole factor and paces each pass to one display period; BeginPass resets the
 * per-pass count it relies on. PumpEvents fills a ring buffer that KeyWaiting and ReadKey drain,
 * an extended key taking two bytes.
 */
#include "platform/sdl_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/keys.h"

namespace kelvo {

namespace {

// 16667 microseconds is one period of a 60 Hz display.
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

WindowKey Character(uint16_t code) {
  return {WindowKey::kCharacter, static_cast<uint8_t>(code), 0};
}
// `swallow` is the text-input character the same press also produces, so it is dropped rather than
// typed a second time.
WindowKey Extended(uint16_t scan, char swallow = 0) {
  return {WindowKey::kExtended, static_cast<uint8_t>(scan), swallow};
}

}  // namespace

WindowKey TranslateWindowKey(SDL_Scancode key, bool numLock, bool shift) {
  switch (key) {
    case SDL_SCANCODE_BACKSPACE:
      return Character(key::kBackspace);
    case SDL_SCANCODE_TAB:
      return Character(key::kTab);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
      return Character(key::kEnter);
    case SDL_SCANCODE_ESCAPE:
      return Character(key::kEscape);
    case SDL_SCANCODE_HOME:
      return Extended(key::kHome);
    case SDL_SCANCODE_UP:
      return Extended(key::kUp);
    case SDL_SCANCODE_PAGEUP:
      return Extended(key::kPageUp);
    case SDL_SCANCODE_KP_MINUS:
      return Extended(key::kGreyMinus, '-');
    case SDL_SCANCODE_LEFT:
      return Extended(key::kLeft);
    case SDL_SCANCODE_RIGHT:
      return Extended(key::kRight);
    case SDL_SCANCODE_KP_PLUS:
      return Extended(key::kGreyPlus, '+');
    case SDL_SCANCODE_END:
      return Extended(key::kEnd);
    case SDL_SCANCODE_DOWN:
      return Extended(key::kDown);
    case SDL_SCANCODE_PAGEDOWN:
      return Extended(key::kPageDown);
    case SDL_SCANCODE_INSERT:
      return Extended(key::kInsert);
    case SDL_SCANCODE_DELETE:
      return Extended(key::kDelete);
    default:
      break;
  }
  // Keypad minus and plus were handled above whatever the Num Lock state; the other keypad keys
  // give kNone here and arrive as SDL_TEXTINPUT digits instead.
  if (numLock && !shift) return {};  // the digit comes through text input
  switch (key) {
    case SDL_SCANCODE_KP_7:
      // With Num Lock off or Shift held the keypad acts as cursor keys; the digit is swallowed in
      // case the same press also delivers it as text.
      return Extended(key::kHome, '7');
    case SDL_SCANCODE_KP_8:
      return Extended(key::kUp, '8');
    case SDL_SCANCODE_KP_9:
      return Extended(key::kPageUp, '9');
    case SDL_SCANCODE_KP_4:
      return Extended(key::kLeft, '4');
    case SDL_SCANCODE_KP_5:
      return Extended(key::kPadCentre, '5');
    case SDL_SCANCODE_KP_6:
      return Extended(key::kRight, '6');
    case SDL_SCANCODE_KP_1:
      return Extended(key::kEnd, '1');
    case SDL_SCANCODE_KP_2:
      return Extended(key::kDown, '2');
    case SDL_SCANCODE_KP_3:
      return Extended(key::kPageDown, '3');
    case SDL_SCANCODE_KP_0:
      return Extended(key::kInsert, '0');
    case SDL_SCANCODE_KP_PERIOD:
      return Extended(key::kDelete, '.');
    default:
      return {};
  }
}

WindowKey TranslateProgramKey(SDL_Keycode symbol, uint16_t modifiers) {
  // Function keys are checked before the modifier test, so they count whatever modifiers are held.
  if (symbol == SDLK_F1) return Extended(key::kF1);
  if (symbol == SDLK_F2) return Extended(key::kF2);
  if (symbol == SDLK_F5) return Extended(key::kF5);
  if (symbol == SDLK_F6) return Extended(key::kF6);
  // Ctrl alone: Ctrl with Alt is AltGr on many layouts, which types characters.
  if ((modifiers & KMOD_CTRL) == 0 || (modifiers & KMOD_ALT) != 0) return {};
  if (symbol == SDLK_z) return Extended(key::kCtrlZ);
  if (symbol == SDLK_y) return Extended(key::kCtrlY);
  if (symbol == SDLK_PAGEDOWN) return Extended(key::kCtrlPageDown);
  if (symbol == SDLK_PAGEUP) return Extended(key::kCtrlPageUp);
  return {};
}

bool TogglesFullScreen(SDL_Keycode symbol, uint16_t modifiers) {
  if (symbol == SDLK_F11) return true;
  const bool enter = symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER;
  // Alt+Enter counts only without Ctrl, so Ctrl+Alt+Enter is not a toggle.
  return enter && (modifiers & KMOD_ALT) != 0 && (modifiers & KMOD_CTRL) == 0;
}

PictureRect FitPicture(int width, int height) {
  const int scale = FittingScale(width, height);
  const int w = kScreenWidth * scale;
  const int h = kScreenHeight * scale;
  // Example: a 1000 x 700 drawable with a 320 x 200 picture gives scale 3, a 960 x 600 rectangle
  // at (20, 50).
  return {(width - w) / 2, (height - h) / 2, w, h};
}

int FittingScale(int width, int height) {
  // Integer division rounds down, so a drawable smaller than the picture gives 0, raised to 1;
  // FitPicture's offsets then go negative, e.g. width 300 gives x = (300 - 320) / 2 = -10, still
  // centring the picture.
  int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  return scale < 1 ? 1 : scale;
}

// start_ is the zero point for Milliseconds.
SdlPlatform::SdlPlatform(int scale) : start_(std::chrono::steady_clock::now()), scale_(scale) {}

std::unique_ptr<SdlPlatform> SdlPlatform::Open(int scale, std::string* error) {
  // Ctrl-C is the program's to ignore, not a request to close the window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  // `chosen` means the user named a driver in SDL_VIDEODRIVER; only then are its raw SDL errors
  // reported and invisible drivers accepted.
  const bool chosen = requested != nullptr && *requested != '\0';
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without a Wayland session, asking Wayland only prints noise on the terminal.
  if (!chosen && (wayland == nullptr || *wayland == '\0')) {
    // Without Wayland and without a named driver, SDL is limited to X11 and then KMSDRM.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv("DISPLAY");
    if (error != nullptr) {
      if (chosen) {
        *error = SDL_GetError();
      } else if (display == nullptr || *display == '\0') {
        *error = "DISPLAY is not set";
      } else {
        *error = std::string("cannot open display ") + display + ": " + SDL_GetError();
      }
    }
    return nullptr;
  }
  // SDL falls back to drivers that show nothing; only take them when asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (!chosen && (driver == "offscreen" || driver == "dummy")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error != nullptr) *error = "no window system found";
    return nullptr;
  }
  // A scale of 0 or less is taken from the display's usable area, then its desktop mode, and 2
  // when neither can be read.
  if (scale <= 0) {
    SDL_Rect usable{};
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      scale = FittingScale(usable.w, usable.h);
    } else if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      scale = FittingScale(mode.w, mode.h);
    } else {
      scale = 2;
    }
  }
  std::unique_ptr<SdlPlatform> platform(new SdlPlatform(scale));
  // After this point a failure returns nullptr and the unique_ptr deletes the half-built platform,
  // whose destructor frees only what was created and shuts video down.
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  // The window starts hidden; SetGraphicsMode shows it.
  platform->window_ = SDL_CreateWindow("KELVO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kScreenWidth * scale, kScreenHeight * scale,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (platform->window_ == nullptr) return fail("cannot open a window");
  platform->renderer_ = SDL_CreateRenderer(platform->window_, -1, SDL_RENDERER_PRESENTVSYNC);
  // A renderer that cannot wait for the display is tried next, so vsync is optional.
  if (platform->renderer_ == nullptr)
    platform->renderer_ = SDL_CreateRenderer(platform->window_, -1, 0);
  if (platform->renderer_ == nullptr) return fail("cannot draw into the window");
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(platform->renderer_, &info) == 0) {
    // vsync_ is true only when the renderer reports it; Pace skips its own sleep after a present
    // that waited.
    platform->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  // Set before the texture is created, since SDL reads this hint when a texture is made; scaled
  // pixels stay sharp.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Never smaller than one whole picture, so it is never cropped.
  SDL_SetWindowMinimumSize(platform->window_, kScreenWidth, kScreenHeight);
  platform->texture_ = SDL_CreateTexture(platform->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (platform->texture_ == nullptr) return fail("cannot make the picture's texture");
  // Text input stays off until graphics mode, so typing at the terminal produces no window text
  // events.
  SDL_StopTextInput();
  return platform;
}

SdlPlatform::~SdlPlatform() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  // Texture, renderer and window are destroyed before video is shut down.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void SdlPlatform::SetGraphicsMode(const std::array<uint8_t, 768>& registers) {
  // The terminal leaves raw mode while the window takes the keys.
  console_.RestoreMode();
  for (int i = 0; i < 256; ++i) {
    const uint32_t red = Widen6(registers[3 * i]);
    const uint32_t green = Widen6(registers[3 * i + 1]);
    const uint32_t blue = Widen6(registers[3 * i + 2]);
    // Alpha is forced opaque and red, green and blue fill bits 16-23, 8-15 and 0-7, matching the
    // ARGB8888 texture.
    colours_[i] = 0xFF000000u | red << 16 | green << 8 | blue;
  }
  // Keys buffered before entering graphics mode are dropped.
  count_ = 0;
  graphics_ = true;
  // Clearing shownValid_ makes the first frame present even if it matches what was shown before.
  shownValid_ = false;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_StartTextInput();
  // Pacing starts from now, so the first pass is not shortened by time spent elsewhere.
  lastPresent_ = std::chrono::steady_clock::now();
}

void SdlPlatform::ShowFrame(const uint8_t* pixels) {
  // A pass that shows many pictures (the export, one per view) is not held back: it shows them
  // as the display can follow and drops the ones in between.
  if (++framesThisPass_ > 1) {
    if (std::chrono::steady_clock::now() - lastPresent_ >= kFramePeriod) {
      Present(pixels);
      lastPresent_ = std::chrono::steady_clock::now();
    } else {
      repaint_ = true;  // the screen is behind: the next pass's picture goes out whatever it is
    }
    PumpEvents();
    return;
  }
  // An unchanged picture (the idle editor between blinks) is not sent again; the pass is still
  // held for one display period.
  const bool same =
      shownValid_ && !repaint_ && std::memcmp(shown_.data(), pixels, shown_.size()) == 0;
  if (!same) Present(pixels);
  // Pace treats the period as already waited only when a present happened and the renderer waits
  // for vsync.
  Pace(!same && vsync_);
  // Keeps the window answering while a long export shows view after view; keys typed meanwhile
  // wait in the buffer.
  PumpEvents();
}

void SdlPlatform::Present(const uint8_t* pixels) {
  // The copy is what the next ShowFrame compares with.
  std::memcpy(shown_.data(), pixels, shown_.size());
  shownValid_ = true;
  repaint_ = false;
  // Each palette index is looked up in the ARGB table built by SetGraphicsMode.
  for (int i = 0; i < kFrameBytes; ++i) rgb_[i] = colours_[pixels[i]];
  SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int width = kScreenWidth;
  int height = kScreenHeight;
  // The renderer's output size in pixels is used, so on full screen or a resized window the
  // picture is fitted to the real drawable.
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const PictureRect fit = FitPicture(width, height);
  const SDL_Rect target{fit.x, fit.y, fit.width, fit.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

// Holds each pass for one display period unless vsync already did, so the idle editor does not
// keep a core busy.
void SdlPlatform::Pace(bool presentWaited) {
  auto now = std::chrono::steady_clock::now();
  if (!presentWaited) {
    auto due = lastPresent_ + kFramePeriod;
    if (now < due) {
      // Example: 5 ms after the last present the pass sleeps about 11.7 ms, the rest of the
      // period.
      std::this_thread::sleep_for(due - now);
      now = due;
    }
  }
  // Updated even when vsync did the waiting, so the next pass is measured from here.
  lastPresent_ = now;
}

void SdlPlatform::ToggleFullScreen() {
  const Uint32 flags = fullScreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  // The full-screen flag flips only when SDL succeeds; a repaint is asked for either way.
  if (SDL_SetWindowFullscreen(window_, flags) == 0) fullScreen_ = !fullScreen_;
  repaint_ = true;
}

void SdlPlatform::SetTextMode() {
  graphics_ = false;
  SDL_StopTextInput();
  SDL_HideWindow(window_);
  SDL_PumpEvents();
  // Pumping first and then flushing discards whatever reached the window, so keys typed there do
  // not show up later in graphics mode; the buffer and any pending close request are cleared too.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  count_ = 0;
  closeRequested_ = false;
}

void SdlPlatform::Type(uint8_t code, bool shift) {
  // A full buffer silently drops the key. New bytes go count_ places after head_, wrapping at the
  // buffer size.
  if (count_ >= static_cast<int>(keys_.size())) return;
  keys_[(head_ + count_) % keys_.size()] = {code, shift};
  ++count_;
}

void SdlPlatform::TypeExtended(uint8_t scan, bool shift) {
  // Both bytes are checked for at once, so an extended prefix is never stored without its scan
  // code.
  if (count_ + 2 > static_cast<int>(keys_.size())) return;
  Type(key::kExtendedPrefix, shift);
  Type(scan, shift);
}

void SdlPlatform::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_KEYDOWN: {
        const uint16_t mod = event.key.keysym.mod;
        // Every key press records Shift, and the text-input character that follows it is typed
        // with that state.
        textShift_ = (mod & KMOD_SHIFT) != 0;
        if (TogglesFullScreen(event.key.keysym.sym, mod)) {
          // Key repeat is ignored, so holding F11 toggles only once.
          if (event.key.repeat == 0) ToggleFullScreen();
          break;
        }
        if (const WindowKey own = TranslateProgramKey(event.key.keysym.sym, mod);
            own.kind == WindowKey::kExtended) {
          // A swallow character left over from an earlier key is cleared, so it cannot eat text
          // after a program key.
          swallowText_ = 0;
          TypeExtended(own.code, textShift_);
          break;
        }
        WindowKey key =
            TranslateWindowKey(event.key.keysym.scancode, (mod & KMOD_NUM) != 0, textShift_);
        // Set on every other key press, usually to 0, so only text from the press that asked for
        // it is swallowed.
        swallowText_ = key.swallowText;
        if (key.kind == WindowKey::kCharacter) Type(key.code, textShift_);
        if (key.kind == WindowKey::kExtended) TypeExtended(key.code, textShift_);
        break;
      }
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          // These events mean the window's contents may be lost or resized; the next ShowFrame
          // presents even an unchanged picture.
          repaint_ = true;
        }
        break;
      case SDL_TEXTINPUT:
        for (const char* c = event.text.text; *c != '\0'; ++c) {
          // Only the first matching character is dropped, then swallowing ends.
          if (swallowText_ != 0 && *c == swallowText_) {
            swallowText_ = 0;
            continue;
          }
          auto code = static_cast<unsigned char>(*c);
          // Bytes outside kSpace..kLastCharacter are dropped.
          if (code >= key::kSpace && code <= key::kLastCharacter) Type(code, textShift_);
        }
        break;
      default:
        break;
    }
  }
  // Closing the window is Esc; it waits for room rather than being lost in a full buffer. Two of
  // them, so that it ends the editor even while the key help is up (the help's Esc only closes
  // it); when the first ends the editor, the second is never read.
  if (closeRequested_ && count_ + 2 <= static_cast<int>(keys_.size())) {
    Type(key::kEscape, false);
    Type(key::kEscape, false);
    closeRequested_ = false;
  }
}

void SdlPlatform::BeginPass() {
  framesThisPass_ = 0;
}

bool SdlPlatform::KeyWaiting() {
  if (!graphics_) return console_.KeyWaiting();
  // Events are read only when the buffer is empty, so buffered keys are answered without touching
  // SDL.
  if (count_ == 0) PumpEvents();
  return count_ > 0;
}

uint8_t SdlPlatform::ReadKey() {
  if (!graphics_) return console_.ReadKey();
  // 0 stands for nothing buffered.
  if (count_ == 0) return 0;
  TypedByte typed = keys_[head_];
  head_ = (head_ + 1) % static_cast<int>(keys_.size());
  --count_;
  // The Shift of the byte just read is kept for ShiftHeld.
  shift_ = typed.shift;
  return typed.code;
}

bool SdlPlatform::ShiftHeld() {
  // In text mode Shift is always reported as not held.
  return graphics_ && shift_;
}

int32_t SdlPlatform::Milliseconds() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Truncated to the low 32 bits, so the count wraps after about 49.7 days and turns negative
  // after about 24.9 days.
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void SdlPlatform::SetTitle(std::string_view title) {
  // A std::string copy is made because a string_view need not end in a null character.
  if (window_ != nullptr) SDL_SetWindowTitle(window_, std::string(title).c_str());
}

}  // namespace kelvo
