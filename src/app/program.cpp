#include "app/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/main_loop.h"
#include "app/new_actor.h"
#include "app/recovery.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "platform/end_signals.h"

namespace kelvo {

namespace {

// Set for kelvo-mesh to the place it was run from: a kelvo that finds it set was run by what
// stands in kelvo-mesh's place, and must not run it again.
constexpr const char* kMeshHandOff = "KELVO_MESH_HANDOFF";

constexpr const char* kNotice[20] = {
    "  KELVO " KELVO_VERSION " - actor builder and sprite exporter",
    "",
    "  KELVO builds one low-poly humanoid actor of seventeen limbs, poses it",
    "  through the fifty-two frames of its animations, and turns every frame,",
    "  seen from five, seven or eight sides, into sprite tiles of an ART file.",
    "",
    "  Every action is one key press: choose limbs, polygons, points and",
    "  frames, type or nudge their values, save or reload the model, and",
    "  export the sprites with E. Esc ends the editor without saving.",
    "",
    "  The model is read from the data directory named on the command line,",
    "  or from the current directory; the exported tiles are written to the",
    "  current directory.",
    "",
    "  F1 in the editor shows every key; Ctrl+Z undoes. The reference card is",
    "  share/doc/kelvo/docs/keys.md where KELVO is installed (docs/ in its sources),",
    "  beside guide.md, a first character. \"kelvo --help\" shows the options.",
    "",
    "  Copyright (c) 2026 The KELVO developers. Free software under the MIT",
    "  License: use, copy, change and share it; it comes with no warranty.",
};

void Report(const Services& services, const std::string& message) {
  if (services.errors == nullptr) return;
  *services.errors << "kelvo: " << message << '\n';
  services.errors->flush();
}

}  // namespace

Services DefaultServices() {
  Services services;
  services.dataDirectoryProblem = DataDirectoryProblem;
  services.makePlatform = MakePlatform;
  services.loadTextures = LoadTextures;
  services.readPalette = ReadPalette;
  services.loadActor = LoadActor;
  services.buildTrigTables = BuildTrigTables;
  services.exportSprites = ExportFromContext;
  services.drawEditorScreen = DrawEditorScreenOf;
  services.handleKey = HandleEditorKey;
  services.meshCommand = [](const char* const* argv, const CommandLine&, std::ostream*,
                            std::ostream* errors) { return RunMeshProgram(argv, errors); };
  services.out = &std::cout;
  services.errors = &std::cerr;
  return services;
}

int RunMeshProgram(const char* const* argv, std::ostream* errors) {
  namespace fs = std::filesystem;
  std::cout.flush();
  std::error_code code;
  const fs::path program = fs::read_symlink("/proc/self/exe", code);
  std::string reason;
  if (code) {
    reason = "cannot tell where the program is (/proc/self/exe): " + code.message();
  } else {
    const fs::path places[] = {
        program.parent_path() / "kelvo-mesh",
        program.parent_path().parent_path() / "lib" / "kelvo" / "kelvo-mesh"};
    struct stat self {};
    const bool known = ::stat("/proc/self/exe", &self) == 0;
    std::string dangling;
    for (const fs::path& place : places) {
      // A copy of kelvo in kelvo-mesh's place would hand the run to itself for ever.
      struct stat info {};
      if (known && ::stat(place.c_str(), &info) == 0 && info.st_dev == self.st_dev &&
          info.st_ino == self.st_ino) {
        reason = place.string() + ": is kelvo itself, not kelvo-mesh";
        break;
      }
      if (const char* before = std::getenv(kMeshHandOff); before != nullptr) {
        // kelvo-mesh's place holds something that ran kelvo again (a wrapper script): handing
        // the run on once more would go round for ever.
        reason = std::string(before) +
                 " ran kelvo again instead of the mesh commands; the install is broken: put the "
                 "kelvo-mesh built with this kelvo there (reinstall KELVO)";
        break;
      }
      ::setenv(kMeshHandOff, place.c_str(), 1);
      ::execv(place.c_str(), const_cast<char* const*>(argv));
      const int number = errno;
      ::unsetenv(kMeshHandOff);
      if (number != ENOENT) {
        reason = place.string() + ": " + std::strerror(number);
        break;
      }
      const fs::path target = fs::read_symlink(place, code);
      if (!code && dangling.empty()) {
        dangling = place.string() + " is a link to " + target.string() +
                   ", which is not there; reinstall KELVO or mend the link";
      }
    }
    if (reason.empty()) {
      reason = !dangling.empty()
                   ? dangling
                   : "it is neither at " + places[0].string() + " nor at " + places[1].string();
    }
  }
  if (errors != nullptr) {
    *errors << "kelvo: cannot run kelvo-mesh, the program that runs --export-gltf and "
               "--import-mesh: "
            << reason << '\n';
    errors->flush();
  }
  return kExitFailure;
}

std::string BannerText(bool prompt) {
  const std::string dashes(79, '-');
  std::string text = dashes + "\n";
  for (const char* line : kNotice) text += std::string(line) + "\n";
  text += dashes + "\n";
  if (prompt) text += "\n(hit the space bar to continue)";
  return text;
}

void ShowBanner(Platform& platform) {
  while (platform.KeyWaiting()) platform.ReadKey();
  platform.ClearConsole();
  // A prompt nobody can answer is not shown: a log or a pipe gets whole lines only.
  const bool waits = platform.ConsoleIsInteractive();
  platform.Print(BannerText(waits));
  if (waits) {
    // SIGTERM or SIGHUP ends the wait too (the console's read gives up on them).
    while (platform.EndRequested() == 0 && platform.ReadKey() != ' ') {
    }
  }
  while (platform.KeyWaiting()) platform.ReadKey();
}

int RunProgram(int argc, const char* const* argv, const Services& services) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, &error)) {
    Report(services, error + "\n(kelvo --help shows the command line)");
    return kExitFailure;
  }
  if (line.help || line.version) {
    if (services.out != nullptr) {
      *services.out << (line.help ? UsageText() : "kelvo " KELVO_VERSION "\n");
      services.out->flush();
    }
    return 0;
  }
  if (!line.newDirectory.empty()) {
    return RunNewActor(line.newDirectory, services.out, services.errors);
  }
  // Before anything else: "kelvo -h" names a data directory that is not there.
  if (const std::string problem = services.dataDirectoryProblem(line); !problem.empty()) {
    Report(services, problem);
    return kExitFailure;
  }
  if (!line.exportGltf.empty() || !line.import.file.empty()) {
    return services.meshCommand(argv, line, services.out, services.errors);
  }

  std::unique_ptr<Platform> platform = services.makePlatform(line.platform, &error);
  if (platform == nullptr) {
    Report(services, error);
    return kExitFailure;
  }
  std::unique_ptr<Context> context = MakeContext(*platform);
  context->dataDirectory = line.dataDirectory;
  context->automakeMode = line.automakeMode;
  context->options = line.options;
  context->editor.framesPerObject = static_cast<uint8_t>(line.options.views);
  if (services.out != nullptr) context->out = services.out;
  if (services.errors != nullptr) context->errors = services.errors;
  context->modelFiles.wait.notices = context->errors;
  context->modelFiles.wait.endSignal = [&ends = *platform] { return ends.EndRequested(); };

  // The banner's prompt, where it is shown, leaves the cursor at the end of its line.
  const bool prompted = !context->automakeMode && platform->ConsoleIsInteractive();
  bool promptLineOpen = false;
  auto endPromptLine = [&] {
    if (promptLineOpen) platform->Print("\n");
    promptLineOpen = false;
  };

  // Before the banner waits: SIGTERM and SIGHUP end its wait, and the terminal gets its own
  // settings back.
  platform->InstallBreakHook();
  // Whatever is printed from here on (warnings, errors, where unsaved work went) starts on a
  // line of its own.
  if (!context->automakeMode) {
    ShowBanner(*platform);
    promptLineOpen = prompted;
    endPromptLine();
    if (const int signal = platform->EndRequested(); signal != 0) {
      Report(services, std::string(EndSignalName(signal)) +
                           ": ended at the banner, before the model was read; nothing to keep");
      return kExitNormal;
    }
  }
  const std::vector<std::string> ignored = IgnoredWordWarnings(line);
  for (const std::string& warning : ignored) Report(services, "warning: " + warning);
  StartTimers(context->editor.timers, platform->Milliseconds());
  std::string texturesError;
  context->texturesLoaded =
      services.loadTextures(context->textures, context->DataPath(kTextureFile), &texturesError) !=
      0;
  if (!context->texturesLoaded) {
    PostMessage(context->editor, slot::kTexturesError, platform->Milliseconds());
    Report(services, "warning: error loading textures: " +
                         (texturesError.empty() ? std::string("the texture file was refused")
                                                : texturesError) +
                         "; the textures stay blank");
  }
  // A model that cannot be read stops the run here, still in text mode.
  std::vector<std::string> warnings;
  if (!services.readPalette(context->palette, context->DataPath(kPaletteFile), &error) ||
      !services.loadActor(context->actor, context->textures, context->dataDirectory, &error,
                          &warnings, &context->modelFiles)) {
    Report(services, error);
    return kExitFailure;
  }
  for (const std::string& warning : warnings) Report(services, "warning: " + warning);
  // The editor shows the first on its status line too.
  if (!warnings.empty()) {
    SetMessageText(
        context->editor, slot::kFileError,
        ("mesh ends early: " + FileAndLineOf(warnings.front(), context->dataDirectory)).c_str());
    PostMessage(context->editor, slot::kFileError, platform->Milliseconds());
  }
  // The view's height and distance come with the model.
  context->editor.modelView.y = context->actor.settings.modelViewY;
  context->editor.modelView.z = context->actor.settings.modelViewZ;
  *context->filesActor = context->actor;
  EnterGraphicsMode(context->video, *platform, context->palette, context->frame);
  if (!context->automakeMode) RefreshTitle(*context);
  services.buildTrigTables(context->gfx.trig);

  std::ostream& errors = services.errors != nullptr ? *services.errors : std::cerr;
  RunMainLoop(
      *context,
      [&](Context& c) { FrameTick(c, services.exportSprites, services.drawEditorScreen, errors); },
      services.handleKey);

  LeaveGraphicsMode(context->video);
  // Esc never asks and never touches the data files; unsaved work goes where it can be found.
  // Said after the closing banner, which clears the screen, so that it stays in sight. SIGTERM
  // and SIGHUP end the editor the same way, and say so.
  std::string recoveryNotice;
  if (context->endSignal != 0) {
    recoveryNotice = std::string(EndSignalName(context->endSignal)) +
                     (context->automakeMode ? ": ended before the export began; nothing exported"
                                            : ": the editor ended as on Esc");
    if (!context->automakeMode && !context->Unsaved()) {
      recoveryNotice += "; the model had no unsaved changes";
    }
  }
  if (!context->automakeMode && context->Unsaved()) {
    const RecoveryOutcome outcome = KeepInRecovery(*context, context->actor);
    if (!outcome.kept) context->failed = true;
    if (!recoveryNotice.empty()) recoveryNotice += "\nkelvo: ";
    recoveryNotice += RecoveryNotice("the model had unsaved changes", outcome);
  }
  if (!platform->Finish(&error)) {
    context->failed = true;
    Report(services, error);
  }
  if (!context->automakeMode) {
    ShowBanner(*platform);  // clears the screen on a terminal: the line before needs no end
    promptLineOpen = prompted;
    endPromptLine();
  }
  if (!recoveryNotice.empty()) Report(services, recoveryNotice);
  return context->failed ? kExitFailure : kExitNormal;
}

}  // namespace kelvo
