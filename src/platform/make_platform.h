// Chooses and starts the back end a run asked for.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace kelvo {

struct PlatformChoice {
  bool headless = false;
  std::string keyScript;       // headless: the --keys script
  int32_t clockStepMs = -1;    // headless: -1 for the real clock
  std::string screenshotPath;  // headless: empty for none
  int scale = 0;               // window: 0 picks the largest factor that fits the desktop
};

// nullptr with `error` set when the back end cannot start (no display, a bad key script).
std::unique_ptr<Platform> MakePlatform(const PlatformChoice& choice, std::string* error);

}  // namespace kelvo
