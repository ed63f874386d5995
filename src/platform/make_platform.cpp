/*
 * Builds the back end a run asked for: a headless platform from the parsed key script, clock step
 * and screenshot path, or an SDL window, whose failure to open becomes a message pointing to the
 * windowless ways to run.
 */
#include "platform/make_platform.h"

#include "platform/headless_platform.h"
#include "platform/sdl_platform.h"

namespace kelvo {

std::unique_ptr<Platform> MakePlatform(const PlatformChoice& choice, std::string* error) {
  if (choice.headless) {
    HeadlessConfig config;
    if (!ParseKeyScript(choice.keyScript, config.keys, error)) return nullptr;
    config.clockStepMs = choice.clockStepMs;
    config.screenshotPath = choice.screenshotPath;
    return std::make_unique<HeadlessPlatform>(std::move(config));
  }
  std::string why;
  auto window = SdlPlatform::Open(choice.scale, &why);
  if (window == nullptr) {
    if (error != nullptr) {
      *error = "no display available (" + why +
               ").\nRun the editor without a window with --headless (keys from --keys), or "
               "export the sprites with -automake.";
    }
    return nullptr;
  }
  return window;
}

}  // namespace kelvo
