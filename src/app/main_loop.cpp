/*
 * Drives the editor. RunMainLoop repeats passes: it checks for an end signal, hands at most one
 * waiting key to a key handler, then calls a frame tick. HandleEditorKey sends each key to the
 * help, playback, watch, undo, redo or history commands, then carries out what the command asked
 * for through its session's flags. KeepInRecovery remembers the last model it kept in the context,
 * so an unchanged model is not written twice. The handler, the tick and the loop share state only
 * through the Context's running, failed and exportRequested flags.
 */
#include "app/main_loop.h"

#include <filesystem>
#include <system_error>

#include "app/new_actor.h"
#include "app/recovery.h"
#include "editor/history.h"
#include "editor/key_help.h"

namespace kelvo {

void StartTimers(Timers& timers, int32_t now) {
  // Every timer gets the same reading, so all four count from one moment.
  for (Timer* timer : {&timers.blink, &timers.message, &timers.texturePreview, &timers.flash}) {
    timer->start = now;
  }
}

void RunMainLoop(Context& context, const FrameTickFn& frameTick, const HandleKeyFn& handleKey) {
  Platform& platform = context.platform;
  context.running = true;
  while (context.running) {
    // SIGTERM and SIGHUP end the editor as Esc does, between two passes: a save in progress
    // has finished. In an automake run the export has not begun, so it failed.
    if (const int signal = platform.EndRequested(); signal != 0) {
      context.endSignal = signal;
      if (context.automakeMode) context.failed = true;
      break;
    }
    platform.BeginPass();
    if (platform.KeyWaiting()) {
      uint8_t c = platform.ReadKey();
      // When a lone prefix has nothing waiting after it, c stays the prefix with extended set, and
      // that pair is what the handler gets.
      const bool extended = c == key::kExtendedPrefix;
      while (c == key::kExtendedPrefix && platform.KeyWaiting()) c = platform.ReadKey();
      handleKey(context, KeyEvent{c, extended, platform.ShiftHeld()});
    }
    // The tick runs on every pass, key or not, so an export the key handler requested runs in this
    // same pass.
    frameTick(context);
  }
}

void HandleEditorKey(Context& context, const KeyEvent& key) {
  // The help takes every key while it is up; none reaches the editor.
  if (context.help.open) {
    HandleHelpKey(context.help, key);
    return;
  }
  // So does playback: any key ends it and does nothing else.
  if (context.watch.playing) {
    StopPlayback(context.watch);
    return;
  }
  if (IsHelpKey(key)) {
    context.help = {.open = true, .page = 0};
    context.history.typingOpen = false;
    return;
  }
  // A fresh session is built for each key, with the clock read once. The command answers through
  // the session's flags, which are applied after it returns.
  Session session{context.actor,
                  context.editor,
                  context.textures,
                  context.dataDirectory,
                  context.platform.Milliseconds(),
                  context.errors,
                  {},
                  false,
                  &context.modelFiles};
  session.unsaved = context.Unsaved();
  // The model L is about to replace goes to recovery, and the command is told whether it was kept.
  session.keepReplaced = [&context](const Actor& replaced) {
    return KeepUnsaved(context, replaced, "the model had unsaved changes before L read its files");
  };
  if (IsWatchKey(key)) {
    context.history.typingOpen = false;
    HandleWatchKey(context.watch, session, key);
  } else if (IsUndoKey(key)) {
    Undo(session, context.history);
  } else if (IsRedoKey(key)) {
    Redo(session, context.history);
  } else {
    HandleKeyWithHistory(session, context.history, key);
  }
  if (session.fileFailed) context.failed = true;
  // This comes before RefreshTitle, so the " *" reflects a load or save this key made.
  if (session.matchesFiles) *context.filesActor = context.actor;
  if (session.requests.keepRecovery) KeepRecoveryCopy(context);
  RefreshTitle(context);
  // Keys typed ahead while the command ran are dropped rather than applied to its result.
  if (session.requests.discardWaitingKeys) {
    while (context.platform.KeyWaiting()) context.platform.ReadKey();
  }
  if (session.requests.runExport) context.exportRequested = true;
  // The stop comes last and only clears running, so this pass's frame tick still runs.
  if (session.requests.stop) StopMainLoop(context);
}

RecoveryOutcome KeepInRecovery(Context& context, const Actor& actor) {
  std::error_code failed;
  // The earlier copy is reused only if the same model was kept and its folder is still a
  // directory. An is_directory error counts as gone, so the copy is written again.
  if (context.lastKept != nullptr && *context.lastKept == actor &&
      std::filesystem::is_directory(context.lastKeptOutcome.folder, failed)) {
    RecoveryOutcome outcome = context.lastKeptOutcome;
    // The old refusals described the earlier write, so they are dropped before the outcome is
    // named again.
    outcome.refusals.clear();
    outcome.again = true;
    return outcome;
  }
  const RecoveryModel model{actor, context.textures, context.palette, context.texturesLoaded,
                            context.dataDirectory};
  RecoveryOutcome outcome = WriteRecovery(model, RecoveryPlaces(context.dataDirectory));
  // Only a kept copy is remembered, so a failed write is tried again on the next call.
  if (outcome.kept) {
    context.lastKept = std::make_unique<Actor>(actor);
    context.lastKeptOutcome = outcome;
  }
  return outcome;
}

bool KeepUnsaved(Context& context, const Actor& actor, const std::string& what) {
  const RecoveryOutcome outcome = KeepInRecovery(context, actor);
  *context.errors << "kelvo: " << RecoveryNotice(what, outcome) << '\n';
  context.errors->flush();
  // A copy kept nowhere fails the run; the result lets the caller decide whether to go on
  // replacing the model.
  if (!outcome.kept) context.failed = true;
  return outcome.kept;
}

void KeepRecoveryCopy(Context& context) {
  const RecoveryOutcome outcome = KeepInRecovery(context, context.actor);
  std::ostream& errors = *context.errors;
  if (outcome.kept) {
    // With no refusals the line reads "kept in FOLDER". Otherwise it reads "kept PLACE, in
    // FOLDER", followed by one indented line per refusal.
    errors << "kelvo: this editor's model is kept "
           << (outcome.refusals.empty() ? "in " : outcome.place + ", in ") << outcome.folder;
    if (outcome.again) errors << ", as kept before (unchanged since)";
    for (const std::string& refusal : outcome.refusals) errors << "\n  " << refusal;
    // ShellWord quotes the folder so the printed command can be pasted into a shell.
    errors << "\n  open it with: kelvo " << ShellWord(outcome.folder) << '\n';
  } else {
    context.failed = true;
    errors << "kelvo: " << RecoveryNotice("this editor's model was not saved", outcome) << '\n';
  }
  errors.flush();
}

void RefreshTitle(Context& context) {
  // Example: a data directory of "mods/" with changes gives "KELVO - mods/ *"; an empty one shows
  // as ".".
  std::string title = "KELVO - " + (context.dataDirectory.empty() ? "." : context.dataDirectory);
  if (context.Unsaved()) title += " *";
  // This runs after every key, so the platform is told only when the title actually changes.
  if (title == context.title) return;
  context.title = title;
  context.platform.SetTitle(title);
}

void StopMainLoop(Context& context) {
  context.running = false;
}

void FrameTick(Context& context, const ExportFn& exportSprites, const DrawScreenFn& drawScreen,
               std::ostream& errors) {
  auto exportOnce = [&] {
    std::string error;
    if (!exportSprites(context, &error)) {
      context.failed = true;
      // An export that failed without a message still gets a generic reason.
      errors << "kelvo: " << (error.empty() ? "the export failed" : error) << '\n';
      errors.flush();
    }
  };
  if (context.automakeMode) {
    // Automake exports once and then stops whatever the result; a failure shows only in
    // context.failed.
    exportOnce();
    StopMainLoop(context);
  } else if (context.exportRequested) {
    // The flag is cleared before exporting, so a failed export is not retried on every pass.
    context.exportRequested = false;
    exportOnce();
  } else {
    // Drawing happens only on passes without an export, so an export pass shows no new frame.
    drawScreen(context);
  }
}

}  // namespace kelvo
