// The one loop of the program: one key at most and one frame tick per pass, never a wait.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "app/context.h"
#include "platform/keys.h"

namespace kelvo {

using FrameTickFn = std::function<void(Context&)>;
using HandleKeyFn = std::function<void(Context&, const KeyEvent& key)>;

// Starts all four timers at one clock reading.
void StartTimers(Timers& timers, int32_t now);

// Runs passes while context.running stays set and no end signal (SIGTERM, SIGHUP) came: one
// that did ends the loop before the next pass, and is kept in context.endSignal. A waiting key is
// read first; the 0 before an extended key is folded into one call with the scan code and plain 0.
void RunMainLoop(Context& context, const FrameTickFn& frameTick, const HandleKeyFn& handleKey);

// The editor's key handler on the program's state: runs the key's command, then carries out what
// the command asked of the main loop (stop, export, discard the keys typed ahead).
void HandleEditorKey(Context& context, const KeyEvent& key);

// Writes `actor` as a recovery copy (see recovery.h), unless the newest copy this run kept holds
// the same model and is still there: that one is named again (RecoveryOutcome::again).
RecoveryOutcome KeepInRecovery(Context& context, const Actor& actor);

// Writes `actor` as a recovery copy (KeepInRecovery) and says on the error stream, after
// "kelvo: " and `what`, where it went and how to open it; a copy that could not be kept anywhere
// marks the run as failed. False when it was not kept.
bool KeepUnsaved(Context& context, const Actor& actor, const std::string& what);

// Writes the Actor as a recovery copy now (a save refused to destroy another program's files)
// and says on the error stream where it went.
void KeepRecoveryCopy(Context& context);

// "KELVO - DIR", with " *" while the Actor has changes its files do not hold.
void RefreshTitle(Context& context);

// The loop ends after the pass in progress.
void StopMainLoop(Context& context);

using ExportFn = std::function<bool(Context&, std::string*)>;
using DrawScreenFn = std::function<void(Context&)>;

// One pass's work: the export (then stop) in automake mode; a requested export; otherwise the
// editor screen. A failed export is reported on `errors` at once and marks the run as failed;
// the editor carries on, so unsaved work is not lost.
void FrameTick(Context& context, const ExportFn& exportSprites, const DrawScreenFn& drawScreen,
               std::ostream& errors);

}  // namespace kelvo
