/*
 * Drives HeadlessPlatform, the back end with no display, through a parsed key script, a clock that
 * moves a fixed step per pass, and a screenshot written by Finish. Scripted builds a platform from
 * a script and a step, and Passes imitates the main loop: BeginPass, then drain every waiting key,
 * recording the clock and the codes read. Script keys reach only the graphics screen, so
 * SetGraphicsMode comes before any pass that expects keys, and once the script runs out each pass
 * types Esc. The screenshot is the last frame shown, with the palette widened from six bits, and a
 * failed write leaves an existing file as it was.
 */
#include "platform/headless_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../support/file_size_limit.h"
#include "../support/png_read.h"
#include "../support/temp_folder.h"

namespace kelvo {
namespace {

// A script that fails to parse fails the calling test through EXPECT, but a platform is still
// returned, built from whatever was parsed.
HeadlessPlatform Scripted(const char* script, int32_t step) {
  HeadlessConfig config;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, config.keys, &error)) << error;
  // The real-clock test passes -1 here.
  config.clockStepMs = step;
  return HeadlessPlatform(std::move(config));
}

// Runs passes as the main loop does and records, per pass, the clock and what was read.
std::vector<std::string> Passes(HeadlessPlatform& p, int count) {
  std::vector<std::string> seen;
  for (int i = 0; i < count; ++i) {
    // The clock reads 0 at the first BeginPass and moves one step at each later one, so a test
    // that called BeginPass once before Passes sees 10 first with a step of 10.
    p.BeginPass();
    std::string pass = std::to_string(p.Milliseconds()) + ":";
    // Extended keys come as two codes, 0 and then the scan code, and Shift is sampled at each
    // read, so "0S 72S" is a shifted Up.
    while (p.KeyWaiting()) {
      pass += " " + std::to_string(p.ReadKey());
      if (p.ShiftHeld()) pass += "S";
    }
    seen.push_back(pass);
  }
  return seen;
}

TEST(HeadlessPlatform, TypesOneKeyPerPassThenEsc) {
  // One script word per pass: 'r' gives 114, S+Up gives 0 and 72 with Shift, Left gives 0 and 75,
  // and then the finished script types Esc (27) on every pass.
  HeadlessPlatform p = Scripted("r S+Up Left", 10);
  EXPECT_FALSE(p.ConsoleIsInteractive());
  p.BeginPass();
  EXPECT_FALSE(p.KeyWaiting());  // the script is the graphics screen's keyboard only
  p.SetGraphicsMode({});
  EXPECT_EQ(Passes(p, 5),
            (std::vector<std::string>{"10: 114", "20: 0S 72S", "30: 0 75", "40: 27", "50: 27"}));
}

TEST(HeadlessPlatform, PausesLetTheClockRunWithNoKey) {
  // A bare number and "ms" are both milliseconds. The pause of 25 from clock 0 ends between 20 and
  // 30, so 'a' comes at 30. Pauses run from the pass that typed the previous key, so 20 and then
  // 10 more reach 60, where Esc begins.
  HeadlessPlatform p = Scripted("+25 a +20ms +10", 10);
  p.SetGraphicsMode({});
  EXPECT_EQ(Passes(p, 8), (std::vector<std::string>{"0:", "10:", "20:", "30: 97",
                                                    "40:", "50:", "60: 27", "70: 27"}));
}

TEST(HeadlessPlatform, RepeatsAreTypedOnePerPass) {
  // The repeat stays one step but types one 'a' per pass at 0, 10 and 20. The pause of 20 then
  // runs from 20 to 40, so the two shifted Ups come at 40 and 50.
  HeadlessPlatform p = Scripted("a*3 +20 S+Up*2", 10);
  p.SetGraphicsMode({});
  EXPECT_EQ(Passes(p, 8),
            (std::vector<std::string>{"0: 97", "10: 97", "20: 97", "30:", "40: 0S 72S",
                                      "50: 0S 72S", "60: 27", "70: 27"}));
}

// The script's timing runs on past 2^31 ms (about 25 days) while the clock the editor reads
// wraps as a 32-bit value: a large step, or long pauses, still reach the end of the script.
TEST(HeadlessPlatform, TheScriptGoesOnPastTwoToTheThirtyOneMilliseconds) {
  struct Case {
    std::string script;
    int32_t step;
    int lastKeyPass;  // the pass (from 0) that types the script's last key
  };
  std::string longPauses;
  for (int i = 0; i < 25; ++i) longPauses += "+86400s ";
  // 3000 keys at a step of 1000000 reach 2999000000 ms, past 2^31 (2147483648). Twenty-five days
  // of pauses are 2160000000 ms, so at that step the 'a' comes on pass 2160.
  const Case cases[] = {{"a*3000", 1000000, 2999}, {longPauses + "a", 1000000, 2160}};
  for (const Case& c : cases) {
    HeadlessPlatform p = Scripted(c.script.c_str(), c.step);
    p.SetGraphicsMode({});
    const std::vector<std::string> seen = Passes(p, c.lastKeyPass + 2);
    // The expected reading: pass times step in 64 bits, cut to 32 bits and read as signed. Pass
    // 2999 gives 2999000000, which reads as 2999000000 - 2^32 = -1295967296.
    const auto clockAt = [&](int pass) {
      return std::to_string(static_cast<int32_t>(
          static_cast<uint32_t>(static_cast<uint64_t>(pass) * static_cast<uint64_t>(c.step))));
    };
    EXPECT_EQ(seen[c.lastKeyPass], clockAt(c.lastKeyPass) + ": 97") << c.script.substr(0, 20);
    EXPECT_EQ(seen[c.lastKeyPass + 1], clockAt(c.lastKeyPass + 1) + ": 27")
        << c.script.substr(0, 20);
  }
}

TEST(HeadlessPlatform, RealClockRuns) {
  HeadlessPlatform p = Scripted("", -1);
  int32_t first = p.Milliseconds();
  EXPECT_GE(first, 0);
  p.BeginPass();
  EXPECT_GE(p.Milliseconds(), first);
}

TEST(HeadlessPlatform, ScreenshotKeepsTheLastFrameWithTheExpandedPalette) {
  const testing::TempFolder temp("shot");
  const std::string path = temp.Path("shot.png");
  HeadlessConfig config;
  config.screenshotPath = path;
  HeadlessPlatform p(config);
  std::array<uint8_t, 768> registers{};
  registers[0] = 63;                  // colour 0 bright red
  registers[3 * 7 + 1] = 32;          // colour 7 half green
  registers[3 * 255 + 2] = 0x40 | 1;  // only the low six bits count
  // Each register keeps only its low six bits and is widened to 0..255 by the factor 255/63,
  // rounded: 63 becomes 255, 32 becomes 130 (not 128), and 1 becomes 4.
  p.SetGraphicsMode(registers);
  std::vector<uint8_t> frame(64000, 3);
  p.ShowFrame(frame.data());
  frame[0] = 7;
  frame[63999] = 255;
  // Only the last frame shown counts; changing the buffer after the first ShowFrame still shows up
  // in the picture.
  p.ShowFrame(frame.data());
  // Going back to text mode before Finish does not lose the frame that was shown.
  p.SetTextMode();
  std::string error;
  ASSERT_TRUE(p.Finish(&error)) << error;

  const testing::PngPicture png = testing::ReadPng(path);
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bitDepth, 8);
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[0].red, 255);
  EXPECT_EQ(png.palette[7].green, 130);
  EXPECT_EQ(png.palette[255].blue, 4);
  ASSERT_EQ(png.indices.size(), 64000u);
  EXPECT_EQ(png.indices[0], 7);
  EXPECT_EQ(png.indices[1], 3);
  EXPECT_EQ(png.indices[63999], 255);
}

TEST(HeadlessPlatform, ScreenshotFailuresAreReported) {
  HeadlessConfig config;
  const testing::TempFolder temp("shot");
  config.screenshotPath = temp.Path("never.png");
  HeadlessPlatform nothingShown(config);
  std::string error;
  // Finish fails when no frame was ever shown and writes no picture.
  EXPECT_FALSE(nothingShown.Finish(&error));
  EXPECT_NE(error.find("no frame was shown"), std::string::npos);

  config.screenshotPath = "/nonexistent-kelvo-dir/shot.png";
  HeadlessPlatform unwritable(config);
  std::vector<uint8_t> frame(64000, 0);
  unwritable.ShowFrame(frame.data());
  // The failed write's message starts with the path it tried.
  EXPECT_FALSE(unwritable.Finish(&error));
  EXPECT_NE(error.find("/nonexistent-kelvo-dir/shot.png: "), std::string::npos) << error;
}

TEST(HeadlessPlatform, AFailedScreenshotLeavesTheOldPicture) {
  const testing::TempFolder temp("pngdir");
  const std::filesystem::path& dir = temp.path();
  const auto path = dir / "keep.png";
  { std::ofstream(path) << "old"; }
  HeadlessConfig config;
  config.screenshotPath = path.string();
  HeadlessPlatform p(config);
  std::vector<uint8_t> frame(64000, 0);
  p.ShowFrame(frame.data());
  std::string error;
  {
    // Too small a file-size limit for the picture: the write fails even for root.
    testing::ScopedFileSizeLimit limit(16);
    EXPECT_FALSE(p.Finish(&error));
  }
  std::ifstream in(path);
  std::string content;
  in >> content;
  // The failed write neither replaced nor truncated the old file, and it left no other file in the
  // folder.
  EXPECT_EQ(content, "old");
  EXPECT_TRUE(error.starts_with(path.string() + ": ")) << error;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary left";
}

}  // namespace
}  // namespace kelvo
