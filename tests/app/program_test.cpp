/*
 * These tests check how RunProgram orders start-up, loading, graphics mode, the main loop and
 * shut-down. A recording Platform and fake services write each call into a shared log, and the
 * tests compare that log as a list of strings. PlatformRecord holds what the platform saw and what
 * it delivers, and it outlives the RecordingPlatform that the program owns. BeginPass queues keys
 * per pass, and reads come from the console queue or the graphics key queue, depending on the
 * mode. Harness wires the fakes into Services, offers knobs for failures and warnings, and stops
 * the loop on Esc or once the scripted passes run out. Other tests drive ShowBanner, RunMainLoop,
 * FrameTick and StartTimers directly, and two runs use the real back end and readers.
 */
#include "app/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "../support/temp_folder.h"
#include "model/files.h"

namespace kelvo {
namespace {

using Log = std::vector<std::string>;

// What the recording platform saw and what it is to deliver; it outlives the platform, which the
// program owns. Keys are typed per pass: pass n (from 1) gets the bytes of typed[n - 1]; the
// console queue stands for the terminal before graphics mode.
struct PlatformRecord {
  Log log;
  // Set by SetGraphicsMode and cleared by SetTextMode; it chooses which queue KeyWaiting and
  // ReadKey use.
  bool graphics = false;
  bool interactive = false;
  // Keys the terminal holds before graphics mode; the banner's wait reads from here.
  std::deque<uint8_t> console;
  std::deque<uint8_t> keys;
  // One entry per pass, appended to keys by BeginPass; an empty entry is a pass with no key.
  std::vector<std::vector<uint8_t>> typed;
  // Everything Print received, kept so it can be compared with BannerText.
  std::string printed;
  // When empty, Finish succeeds; otherwise Finish fails with this text, as when a screenshot
  // cannot be written.
  std::string finishError;
  // Milliseconds returns this fixed value, so every timer started in a run can be checked against
  // one reading.
  int32_t clock = 1234;
  // Counts BeginPass calls, starting from 0.
  int passes = 0;
  // The default of -1 never signals; 0 signals before the first pass, so the banner's wait sees
  // the signal too.
  int endSignalAfterPass = -1;  // from then on EndRequested() answers SIGTERM
};

class RecordingPlatform : public Platform {
 public:
  explicit RecordingPlatform(PlatformRecord& r) : r_(r) {}

  void SetGraphicsMode(const std::array<uint8_t, 768>&) override {
    r_.log.push_back("SetGraphicsMode");
    r_.graphics = true;
  }
  void ShowFrame(const uint8_t*) override {}
  void SetTextMode() override {
    r_.log.push_back("SetTextMode");
    r_.graphics = false;
  }
  // Answers for the queue of the current mode only.
  bool KeyWaiting() override { return !(r_.graphics ? r_.keys : r_.console).empty(); }
  uint8_t ReadKey() override {
    auto& queue = r_.graphics ? r_.keys : r_.console;
    // An empty queue answers with a space, which is the key that ends the banner's wait, so a wait
    // with nothing queued still ends.
    if (queue.empty()) return ' ';
    uint8_t c = queue.front();
    queue.pop_front();
    return c;
  }
  bool ShiftHeld() override { return false; }
  void ClearConsole() override { r_.log.push_back("ClearConsole"); }
  void Print(std::string_view text) override {
    r_.printed += text;
    // Only text starting with dashes logs "Banner", because the banner's first line is dashes;
    // other text is only collected.
    if (text.starts_with("---")) r_.log.push_back("Banner");
  }
  bool ConsoleIsInteractive() override { return r_.interactive; }
  void InstallBreakHook() override { r_.log.push_back("InstallBreakHook"); }
  int EndRequested() override {
    // Answers SIGTERM once the pass count reaches endSignalAfterPass, and 0 before that.
    return r_.endSignalAfterPass >= 0 && r_.passes >= r_.endSignalAfterPass ? SIGTERM : 0;
  }
  int32_t Milliseconds() override { return r_.clock; }
  void BeginPass() override {
    ++r_.passes;
    // Pass n (counting from 1) appends typed[n - 1]; passes beyond the list add nothing.
    if (r_.passes <= static_cast<int>(r_.typed.size())) {
      for (uint8_t c : r_.typed[r_.passes - 1]) r_.keys.push_back(c);
    }
  }
  bool Finish(std::string* error) override {
    if (r_.finishError.empty()) return true;
    *error = r_.finishError;
    return false;
  }

 protected:
  // Protected so that TypingConsole can refill the console queue.
  PlatformRecord& r_;
};

// Fake loaders and screen that write into the log; Esc (or the end of the typed keys) stops.
struct Harness {
  PlatformRecord record;
  Log& log = record.log;
  std::ostringstream out;
  std::ostringstream errors;
  Services services;
  int textures = 1;
  std::string texturesError;
  std::string paletteError;
  std::string exportError;
  std::vector<std::string> loadWarnings;
  // Each key the program handled, as its code paired with 1 for a plain key and 0 for an extended
  // one.
  std::vector<std::pair<uint16_t, uint16_t>> handled;
  // These three hold values read from the context at the latest DrawEditorScreen, and stay -1
  // until it runs.
  int framesPerObjectSeen = -1;
  int32_t messageStart = -1;
  int16_t currentMessage = -1;

  Harness() {
    // Each run gets a new RecordingPlatform on the same record, whatever platform choice was made.
    services.makePlatform = [this](const PlatformChoice&, std::string*) {
      return std::unique_ptr<Platform>(std::make_unique<RecordingPlatform>(record));
    };
    // Reports no problem, so the data directory is not checked unless a test restores
    // DataDirectoryProblem.
    services.dataDirectoryProblem = [](const CommandLine&) { return std::string(); };
    services.loadTextures = [this](TextureBanks&, const std::string& path, std::string* error) {
      log.push_back("LoadTextures " + path);
      *error = texturesError;
      // The returned count goes back to the program; setting it to 0 makes the program post the
      // textures error.
      return textures;
    };
    services.readPalette = [this](Palette&, const std::string& path, std::string* error) {
      log.push_back("ReadPalette " + path);
      if (paletteError.empty()) return true;
      *error = paletteError;
      return false;
    };
    services.loadActor = [this](Actor&, const TextureBanks&, const std::string& dir, std::string*,
                                std::vector<std::string>* warnings, ModelFiles*) {
      log.push_back("LoadActor " + dir);
      // Appends to the program's warning list rather than replacing it.
      warnings->insert(warnings->end(), loadWarnings.begin(), loadWarnings.end());
      return true;
    };
    services.buildTrigTables = [this](TrigTables&) { log.push_back("BuildTrigTables"); };
    services.exportSprites = [this](Context& c, std::string* error) {
      log.push_back("ExportSprites");
      PresentFrame(c.video);
      if (exportError.empty()) return true;
      *error = exportError;
      return false;
    };
    services.drawEditorScreen = [this](Context& c) {
      log.push_back("DrawEditorScreen");
      framesPerObjectSeen = c.editor.framesPerObject;
      messageStart = c.editor.timers.message.start;
      currentMessage = c.editor.currentMessage;
      // Once the pass count is past the typed list, the loop stops, so a run without Esc still
      // ends.
      if (record.passes > static_cast<int>(record.typed.size())) StopMainLoop(c);
    };
    services.handleKey = [this](Context& c, const KeyEvent& k) {
      const uint16_t key = k.code;
      const uint16_t plain = k.extended ? 0 : 1;
      log.push_back("HandleKey " + std::to_string(key) + "," + std::to_string(plain));
      handled.emplace_back(key, plain);
      // Only Esc as a plain key stops the loop.
      if (key == 27 && plain == 1) StopMainLoop(c);
    };
    services.out = &out;
    services.errors = &errors;
  }

  int Run(std::vector<const char*> words) {
    // The program name is put in front as argv[0].
    words.insert(words.begin(), "kelvo");
    return RunProgram(static_cast<int>(words.size()), words.data(), services);
  }
};

TEST(Program, InteractiveStartUpRunsInItsFixedOrder) {
  Harness h;
  // Pass 1 brings no key and pass 2 brings Esc, so the editor screen is drawn once before the key
  // and once after it.
  h.record.typed = {{}, {27}};
  EXPECT_EQ(h.Run({"DATA"}), 1);
  // The break hook comes before the banner: SIGTERM and SIGHUP end the banner's wait.
  const Log expected = {"InstallBreakHook",
                        "ClearConsole",
                        "Banner",
                        "LoadTextures DATA/tiles014.art",
                        "ReadPalette DATA/palette.dat",
                        "LoadActor DATA/",
                        "SetGraphicsMode",
                        "BuildTrigTables",
                        "DrawEditorScreen",
                        "HandleKey 27,1",
                        "DrawEditorScreen",
                        "SetTextMode",
                        "ClearConsole",
                        "Banner"};
  EXPECT_EQ(h.log, expected);
}

TEST(Program, AutomakeMakesOnePassWithNoBannerAndNoEditorScreen) {
  Harness h;
  // A key that happens to be waiting is handed over first.
  h.record.typed = {{'x'}};
  // The uppercase spelling still selects automake. The loaders get bare file names and an empty
  // directory, so they read from the current folder.
  EXPECT_EQ(h.Run({"-AUTOMAKE"}), 1);
  const Log expected = {
      "InstallBreakHook", "LoadTextures tiles014.art", "ReadPalette palette.dat", "LoadActor ",
      "SetGraphicsMode",  "BuildTrigTables",           "HandleKey 120,1",         "ExportSprites",
      "SetTextMode"};
  EXPECT_EQ(h.log, expected);
  // A single pass, with no closing banner and nothing printed.
  EXPECT_EQ(h.record.passes, 1);
  EXPECT_EQ(h.record.printed, "");
}

TEST(Program, StartsTheTimersFromOneClockReadingAndPostsTheTextureFailure) {
  Harness h;
  h.textures = 0;
  h.record.clock = 5000;
  // --views 5 shows up as framesPerObject 5, and the textures message started at the one clock
  // reading of 5000.
  EXPECT_EQ(h.Run({"--views", "5"}), 1);
  EXPECT_EQ(h.currentMessage, slot::kTexturesError);
  EXPECT_EQ(h.messageStart, 5000);
  EXPECT_EQ(h.framesPerObjectSeen, 5);
}

TEST(Program, AMissingDataFileStopsBeforeGraphicsModeWithStatus2) {
  Harness h;
  h.paletteError = "DATA/palette.dat: No such file or directory";
  EXPECT_EQ(h.Run({"DATA"}), 2);
  EXPECT_EQ(h.errors.str(), "kelvo: DATA/palette.dat: No such file or directory\n");
  // The palette failure ends the run before graphics mode.
  for (const std::string& entry : h.log) EXPECT_NE(entry, "SetGraphicsMode");
}

TEST(Program, WarningsOfTheLoadGoToStandardErrorAndTheRunGoesOn) {
  Harness h;
  h.loadWarnings = {"DATA/hair.dat:12: the polygon list ends at \"end\"",
                    "DATA/gun.dat:3: the polygon list ends at \"x\""};
  h.record.interactive = true;
  // An interactive console makes the banner wait; the queued space ends that wait.
  h.record.console = {' '};
  h.record.typed = {{27}};
  EXPECT_EQ(h.Run({"DATA"}), 1);
  EXPECT_EQ(h.errors.str(),
            "kelvo: warning: DATA/hair.dat:12: the polygon list ends at \"end\"\n"
            "kelvo: warning: DATA/gun.dat:3: the polygon list ends at \"x\"\n");
  // The banner's prompt line is ended before them.
  EXPECT_TRUE(h.record.printed.ends_with("continue)\n" + BannerText() + "\n")) << h.record.printed;
}

TEST(Program, AFailedExportEndsWithStatus2) {
  Harness h;
  h.exportError = "tiles020.art: Permission denied";
  EXPECT_EQ(h.Run({"-automake"}), 2);
  EXPECT_EQ(h.errors.str(), "kelvo: tiles020.art: Permission denied\n");
}

TEST(Program, AFailedExportInTheEditorIsReportedAndTheEditorCarriesOn) {
  Harness h;
  h.exportError = "tiles020.art: Permission denied";
  // This handler never stops the loop: 'E' only asks for an export, and the run ends when the
  // typed keys run out.
  h.services.handleKey = [](Context& c, const KeyEvent& k) {
    if (k.code == 'E') c.exportRequested = true;
  };
  h.record.typed = {{'E'}};
  // Status 2 even though the editor went on after the failed export.
  EXPECT_EQ(h.Run({}), 2);
  EXPECT_EQ(h.errors.str(), "kelvo: tiles020.art: Permission denied\n");
  // The export's pass draws no editor screen; the next one does.
  const Log tail(h.log.end() - 5, h.log.end() - 2);
  EXPECT_EQ(tail, (Log{"ExportSprites", "DrawEditorScreen", "SetTextMode"}));
}

TEST(Program, AScreenshotThatCannotBeWrittenEndsWithStatus2) {
  Harness h;
  h.record.finishError = "x.png: Permission denied";
  EXPECT_EQ(h.Run({"-automake"}), 2);
  EXPECT_EQ(h.errors.str(), "kelvo: x.png: Permission denied\n");
}

TEST(Program, UsageErrorsHelpAndVersion) {
  Harness h;
  EXPECT_EQ(h.Run({"--nope"}), 2);
  EXPECT_NE(h.errors.str().find("unknown option '--nope'"), std::string::npos);
  // A usage error makes no platform and calls no loader.
  EXPECT_TRUE(h.log.empty());
  // The same harness is reused; its out stream was still empty.
  EXPECT_EQ(h.Run({"--help"}), 0);
  EXPECT_NE(h.out.str().find("Usage: kelvo"), std::string::npos);
  EXPECT_NE(h.out.str().find("S+Up"), std::string::npos);

  Harness noDisplay;
  // A platform that cannot be made returns null and sets the error, and the run ends with status
  // 2.
  noDisplay.services.makePlatform = [](const PlatformChoice&, std::string* error) {
    *error = "no display available";
    return std::unique_ptr<Platform>();
  };
  EXPECT_EQ(noDisplay.Run({}), 2);
  EXPECT_EQ(noDisplay.errors.str(), "kelvo: no display available\n");
}

TEST(Program, ADataDirectoryThatIsNotThereIsNamedBeforeAnythingElse) {
  // These single-dash words are read as a data directory name rather than as options, so the real
  // DataDirectoryProblem reports them first.
  for (const char* word : {"-h", "-help", "-v"}) {
    Harness h;
    h.services.dataDirectoryProblem = DataDirectoryProblem;
    EXPECT_EQ(h.Run({word}), 2);
    EXPECT_EQ(h.errors.str(), std::string("kelvo: no such directory: ") + word + "; see --help\n");
    EXPECT_TRUE(h.log.empty()) << "no platform, banner or loader before it";
    EXPECT_EQ(h.out.str(), "");
  }
}

TEST(Program, IgnoredWordsAndTheTexturesErrorAreSaidOnStandardError) {
  Harness h;
  h.textures = 0;
  h.texturesError = "DATA/tiles014.art: cannot open: No such file or directory";
  h.record.typed = {{27}};
  // -automake after DATA is ignored with a warning, so this is an editor run and Esc ends it with
  // status 1.
  EXPECT_EQ(h.Run({"DATA", "-automake"}), 1);
  EXPECT_EQ(h.errors.str(),
            "kelvo: warning: '-automake' after the data directory is ignored, so this is no "
            "export; -automake comes first: kelvo -automake DATA\n"
            "kelvo: warning: error loading textures: DATA/tiles014.art: cannot open: No such file "
            "or directory; the textures stay blank\n");
  EXPECT_EQ(h.currentMessage, slot::kTexturesError) << "the status line still shows it";
  // The banner was shown first (it clears the screen), then the warnings.
  ASSERT_GE(h.log.size(), 2u);
  EXPECT_EQ(h.log[1], "ClearConsole");

  Harness automake;
  automake.textures = 0;
  automake.texturesError = "tiles014.art: cannot read: not a regular file (a FIFO)";
  // A textures error in an automake run is only a warning, so the status is still 1.
  EXPECT_EQ(automake.Run({"-automake"}), 1);
  EXPECT_EQ(automake.errors.str(),
            "kelvo: warning: error loading textures: tiles014.art: cannot read: not a regular file "
            "(a FIFO); the textures stay blank\n");
}

// SIGTERM (or SIGHUP) ends the editor between two passes as Esc would, says so, and ends the
// banner's wait; an automake run it stops before the export has failed.
TEST(Program, AnEndSignalEndsTheRunBetweenPasses) {
  Harness editor;
  editor.record.typed = {{'x'}, {'y'}, {'z'}};
  // The signal is seen once pass 1 has run, so only 'x' is handled.
  editor.record.endSignalAfterPass = 1;
  EXPECT_EQ(editor.Run({"DATA"}), 1);
  EXPECT_EQ(editor.handled, (std::vector<std::pair<uint16_t, uint16_t>>{{'x', 1}}));
  EXPECT_EQ(editor.errors.str(),
            "kelvo: SIGTERM: the editor ended as on Esc; the model had no unsaved changes\n");
  EXPECT_EQ(editor.log.back(), "Banner") << "the closing banner, which does not wait";

  Harness automake;
  // Already signalled before the first pass, so the export never starts and the status is 2.
  automake.record.endSignalAfterPass = 0;
  EXPECT_EQ(automake.Run({"-automake"}), 2);
  EXPECT_EQ(std::count(automake.log.begin(), automake.log.end(), "ExportSprites"), 0);
  EXPECT_EQ(automake.errors.str(),
            "kelvo: SIGTERM: ended before the export began; nothing exported\n");

  Harness banner;
  banner.record.interactive = true;
  // The signal ends the banner's wait, so nothing is loaded and the status is 1.
  banner.record.endSignalAfterPass = 0;
  EXPECT_EQ(banner.Run({"DATA"}), 1);
  EXPECT_EQ(banner.log, (Log{"InstallBreakHook", "ClearConsole", "Banner"}));
  EXPECT_EQ(banner.errors.str(),
            "kelvo: SIGTERM: ended at the banner, before the model was read; nothing to keep\n");
}

TEST(Program, ABannerThatDoesNotWaitShowsNoPrompt) {
  Harness h;
  h.record.typed = {{27}};
  h.loadWarnings = {"DATA/hair.dat:12: the polygon list ends at \"end\""};
  EXPECT_EQ(h.Run({"DATA"}), 1);
  // A console that is not interactive gets the banner without its prompt, both at start and at the
  // end, and the load warnings add no extra line end.
  EXPECT_EQ(h.record.printed, BannerText(false) + BannerText(false));
  EXPECT_TRUE(BannerText(false).ends_with(std::string(79, '-') + "\n"));
}

TEST(Banner, TextHasItsFixedShape) {
  const std::string text = BannerText();
  const std::string dashes(79, '-');
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 24 lines: dash lines at 0 and 21 frame twenty body lines of at most 79 characters, followed by
  // a blank line and the prompt.
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], dashes);
  EXPECT_EQ(lines[21], dashes);
  EXPECT_EQ(lines[22], "");
  EXPECT_EQ(lines[23], "(hit the space bar to continue)");
  EXPECT_TRUE(text.ends_with("continue)"));  // no line end after the prompt
  for (int i = 1; i <= 20; ++i) {
    EXPECT_LE(lines[i].size(), 79u) << i;
  }
}

TEST(Banner, WaitsForTheSpaceBarAndDiscardsEverythingElse) {
  PlatformRecord r;
  RecordingPlatform p(r);
  r.interactive = true;
  r.console = {'q', 27, 'x', ' ', 'y', 'z'};
  // Everything already queued is discarded before printing, so the wait then reads an empty queue
  // and gets the space that ReadKey returns there.
  ShowBanner(p);
  // Keys typed before the banner are discarded before it is printed.
  EXPECT_TRUE(r.console.empty());

  r.interactive = false;  // nobody to answer: no wait
  ShowBanner(p);
  // Each call clears the console and prints the banner once.
  EXPECT_EQ(r.log, (Log{"ClearConsole", "Banner", "ClearConsole", "Banner"}));
}

// A console that delivers keys only after the banner is printed, as a person would type them.
class TypingConsole : public RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  void Print(std::string_view text) override {
    RecordingPlatform::Print(text);
    // Every Print refills the console, so keys arrive only once the banner is on screen.
    r_.console = {'a', 27, ' ', 'b', 'c'};
  }
  uint8_t ReadKey() override {
    read.push_back(RecordingPlatform::ReadKey());
    return read.back();
  }
  std::vector<uint8_t> read;
};

TEST(Banner, KeysAfterTheSpaceAreDiscardedToo) {
  PlatformRecord r;
  TypingConsole p(r);
  r.interactive = true;
  ShowBanner(p);
  // All five keys are read: 'a' and Esc are ignored, the space ends the wait, and 'b' and 'c' are
  // read and thrown away, leaving the console empty.
  EXPECT_EQ(p.read, (std::vector<uint8_t>{'a', 27, ' ', 'b', 'c'}));
  EXPECT_TRUE(r.console.empty());
}

TEST(MainLoop, OneKeyPerPassAndTheExtendedPrefixFolded) {
  PlatformRecord r;
  RecordingPlatform p(r);
  r.graphics = true;
  // Pass 1 finds two keys waiting: one is handled per pass. Pass 3 gets a lone 0 with nothing
  // after it (the call gets 0, plain 0).
  r.typed = {{'a', 0, 77}, {}, {0}, {0, 72}, {}};
  auto context = MakeContext(p);
  std::vector<std::string> calls;
  RunMainLoop(
      *context,
      [&](Context& c) {
        calls.push_back("tick");
        if (r.passes == 5) StopMainLoop(c);
      },
      [&](Context&, const KeyEvent& k) {
        calls.push_back(std::to_string(k.code) + "," + (k.extended ? "0" : "1"));
      });
  // Traced: in pass 1 'a' is handled and then ticked; pass 2 folds the queued 0 and 77 into
  // extended 77; pass 3's lone 0 gives "0,0"; pass 4 gives extended 72; pass 5 only ticks and
  // stops. The key always comes before the tick in its pass.
  EXPECT_EQ(calls, (std::vector<std::string>{"97,1", "tick", "77,0", "tick", "0,0", "tick", "72,0",
                                             "tick", "tick"}));
}

TEST(MainLoop, StopInTheKeyHandlerStillGetsTheFrameTick) {
  PlatformRecord r;
  RecordingPlatform p(r);
  r.graphics = true;
  r.typed = {{27}};
  auto context = MakeContext(p);
  int ticks = 0;
  RunMainLoop(
      *context, [&](Context&) { ++ticks; }, [&](Context& c, const KeyEvent&) { StopMainLoop(c); });
  // The tick still runs in the pass where the handler stopped the loop, and no further pass
  // follows.
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(context->running);
}

TEST(MainLoop, FrameTickDispatch) {
  struct Case {
    bool automake;
    bool exportRequested;
    const char* calls;
    bool runningAfter;
  };
  // Automake always exports and then stops. A request in the editor exports and keeps running.
  // With neither, the editor screen is drawn.
  const Case cases[] = {
      {true, false, "export ", false},
      {true, true, "export ", false},  // automake wins; the request stays as it was
      {false, true, "export ", true},
      {false, false, "draw ", true},
  };
  for (const Case& c : cases) {
    PlatformRecord r;
    RecordingPlatform p(r);
    auto context = MakeContext(p);
    context->automakeMode = c.automake;
    context->exportRequested = c.exportRequested;
    context->running = true;
    std::string calls;
    std::ostringstream errors;
    FrameTick(
        *context,
        [&](Context&, std::string*) {
          calls += "export ";
          return true;
        },
        [&](Context&) { calls += "draw "; }, errors);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(context->running, c.runningAfter);
    // After an export, the editor's request is cleared; in automake it is left as it was.
    EXPECT_EQ(context->exportRequested, c.automake && c.exportRequested);
    EXPECT_FALSE(context->failed);
  }
}

TEST(MainLoop, StartTimersSetsOneStartStampAndKeepsThePeriods) {
  Timers timers;
  timers.blink.start = 1;
  timers.flash.period = 1234;  // a period of its own, which a restart must not reset either
  Timers expected = timers;
  for (Timer* t : {&expected.blink, &expected.message, &expected.texturePreview, &expected.flash}) {
    t->start = 777;
  }
  // All four timers get start 777. The old blink start of 1 is replaced, and flash keeps its own
  // period.
  StartTimers(timers, 777);
  EXPECT_EQ(timers, expected);
}

// The headless options reach the real back end: scripted keys, stepped clock, screenshot.
TEST(Program, HeadlessRunWithTheRealBackEnd) {
  Services services = DefaultServices();
  // The loaders succeed without reading anything; the palette fake only sets entry 0.
  services.loadTextures = [](TextureBanks&, const std::string&, std::string*) { return 1; };
  services.readPalette = [](Palette& palette, const std::string&, std::string*) {
    palette[0] = {63, 0, 0};
    return true;
  };
  services.loadActor = [](Actor&, const TextureBanks&, const std::string&, std::string*,
                          std::vector<std::string>*, ModelFiles*) { return true; };
  // The loaders above stand for a model in the current folder.
  services.dataDirectoryProblem = [](const CommandLine&) { return std::string(); };
  int keys = 0;
  services.handleKey = [&](Context& c, const KeyEvent& k) {
    ++keys;
    // Counts the key, then hands it to the real editor key handler.
    HandleEditorKey(c, k);
  };
  std::ostringstream out, errors;
  services.out = &out;
  services.errors = &errors;
  const testing::TempFolder temp("program");
  // The keys may change the actor: a recovery copy must never land in the user's home.
  const testing::ScopedEnvironment state("XDG_STATE_HOME", temp.path().string());
  const std::string shotPath = temp.Path("shot.png");
  const char* words[] = {"kelvo", "--keys",       "a S+Up +30",    "--clock-step",
                         "10",    "--screenshot", shotPath.c_str()};
  EXPECT_EQ(RunProgram(7, words, services), 1) << errors.str();
  EXPECT_EQ(keys, 3);  // 'a', Shift+Up, then the Esc that ends the script
  EXPECT_TRUE(std::filesystem::exists(shotPath));
}

// With the real readers: a data directory without a model says how to start one; one with part
// of a model stops the run with the missing file named; one that does not exist is named before
// anything else is tried.
TEST(Program, RealReadersNameTheMissingFile) {
  const testing::TempFolder empty("empty");
  Services services = DefaultServices();
  std::ostringstream errors;
  services.errors = &errors;
  const std::string dir = empty.path().string();
  const char* words[] = {"kelvo", "-automake", dir.c_str()};
  EXPECT_EQ(RunProgram(3, words, services), 2);
  // An empty folder has no actor.dat, so the message says how to start a model with --new and how
  // to open it.
  EXPECT_EQ(errors.str(), "kelvo: no model in " + dir + " (it has no actor.dat); start one with: " +
                              "kelvo --new " + dir + ", then: kelvo " + dir + "\n");

  // Any file of a model makes it a model with a file missing.
  for (const char* part : {"actor.dat", "tiles014.art"}) {
    errors.str("");
    const testing::TempFolder partial("partial");
    const std::string partDir = partial.path().string();
    // One empty model file makes the folder a partial model, so the read stops at palette.dat,
    // which is missing.
    std::ofstream(partial.Path(part)) << "";
    const char* partWords[] = {"kelvo", "-automake", partDir.c_str()};
    EXPECT_EQ(RunProgram(3, partWords, services), 2);
    EXPECT_NE(errors.str().find(partDir + "/palette.dat: cannot open"), std::string::npos)
        << part << ": " << errors.str();
  }

  errors.str("");
  const char* missing[] = {"kelvo", "-automake", "/nonexistent-kelvo-dir"};
  EXPECT_EQ(RunProgram(3, missing, services), 2);
  // A directory that does not exist is named with a pointer to --help, before any loading is
  // tried.
  EXPECT_EQ(errors.str(), "kelvo: no such directory: /nonexistent-kelvo-dir; see --help\n");
}

}  // namespace
}  // namespace kelvo
