/*
 * Serves the platform interface without a window. BeginPass drives the clock and the scripted
 * keyboard, typing at most one key per pass into a two-byte buffer that ReadKey drains, and only
 * in graphics mode. Frames are counted and, with a screenshot path, the last one is kept for
 * Finish to write as a PNG with the registers last set.
 */
#include "platform/headless_platform.h"

#include <cstring>

#include "platform/keys.h"
#include "platform/png_image.h"

namespace kelvo {

HeadlessPlatform::HeadlessPlatform(HeadlessConfig config)
    : config_(std::move(config)), start_(std::chrono::steady_clock::now()) {}

void HeadlessPlatform::SetGraphicsMode(const std::array<uint8_t, 768>& registers) {
  registers_ = registers;
  graphics_ = true;
}

void HeadlessPlatform::ShowFrame(const uint8_t* pixels) {
  if (!config_.screenshotPath.empty()) std::memcpy(lastFrame_.data(), pixels, lastFrame_.size());
  ++framesShown_;
}

void HeadlessPlatform::SetTextMode() {
  graphics_ = false;
}

int32_t HeadlessPlatform::Milliseconds() {
  // A negative step reads the real clock on each call; otherwise only BeginPass moves it.
  if (config_.clockStepMs < 0) {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    clock_ = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  }
  // The low 32 bits: a clock of 4294967396 ms reads as 100.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(clock_)));
}

void HeadlessPlatform::BeginPass() {
  // The first pass sees the clock the timers started from.
  if (config_.clockStepMs >= 0 && !firstPass_) clock_ += config_.clockStepMs;
  Milliseconds();
  const int64_t now = clock_;
  if (firstPass_) {
    lastTypedAt_ = now;
    firstPass_ = false;
  }
  // No new key is typed until the last one was fully read.
  if (!graphics_ || buffered_ > readAt_) return;

  // Type the next key once the pauses before it have passed; Esc once the script is done.
  while (next_ < config_.keys.size() && config_.keys[next_].kind == ScriptStep::kPause) {
    pendingPause_ += config_.keys[next_].pauseMs;
    ++next_;
  }
  // Pauses add up: "+1s +500ms" makes the next key wait 1500 ms after the previous one.
  if (now - lastTypedAt_ < pendingPause_) return;
  ScriptStep key;
  key.code = key::kEscape;
  if (next_ < config_.keys.size()) {
    key = config_.keys[next_];
    // Right*3 stays the current step for three passes, typing Right on each.
    if (++typedOfStep_ >= key.repeat) {
      typedOfStep_ = 0;
      ++next_;
    }
  }
  buffered_ = 0;
  readAt_ = 0;
  if (key.extended) buffer_[buffered_++] = key::kExtendedPrefix;
  buffer_[buffered_++] = key.code;
  bufferedShift_ = key.shift;
  lastTypedAt_ = now;
  pendingPause_ = 0;
}

bool HeadlessPlatform::KeyWaiting() {
  return graphics_ && buffered_ > readAt_;
}

uint8_t HeadlessPlatform::ReadKey() {
  if (buffered_ <= readAt_) return 0;
  shift_ = bufferedShift_;
  return buffer_[readAt_++];
}

bool HeadlessPlatform::Finish(std::string* error) {
  if (config_.screenshotPath.empty()) return true;
  if (framesShown_ == 0) {
    if (error != nullptr) *error = config_.screenshotPath + ": no frame was shown to capture";
    return false;
  }
  return WriteIndexedPng(config_.screenshotPath, kScreenWidth, kScreenHeight, lastFrame_.data(),
                         registers_, -1, error);
}

}  // namespace kelvo
