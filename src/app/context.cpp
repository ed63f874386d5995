/*
 * Builds what the lower layers take from one Context and runs the program's export and editor
 * screen on it. ExportJobOf assembles a job from the context's actor, textures, options and
 * streams each time it is called, and ExportFromContext runs the export on that job.
 * DrawEditorScreenOf draws exactly one screen per call: the help first, then playback, otherwise
 * the editor.
 */
#include "app/context.h"

#include <algorithm>
#include <thread>

#include "editor/editor_screen.h"
#include "editor/help_screen.h"

namespace kelvo {

Drawing DrawingOf(Context& context) {
  return {context.frame, context.video, context.gfx, context.render};
}

// A positive request is used as given. Zero or a negative request uses the core count held to
// 1..kMaxExportJobs, so a hardware_concurrency of 0 (unknown) still gives one thread.
int ExportJobs(int requested) {
  if (requested > 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMaxExportJobs);
}

ExportJob ExportJobOf(Context& context) {
  return {.actor = context.actor,
          .textures = context.textures,
          .palette = context.palette,
          .framesPerObject = context.editor.framesPerObject,
          .pngDirectory = context.options.pngDirectory,
          .drawing = DrawingOf(context),
          .tiles = context.tiles,
          // The editor's export says where its file went on standard error, by its full path.
          .out = context.automakeMode ? *context.out : *context.errors,
          .errors = *context.errors,
          .printSummary = true,
          .summaryFullPath = !context.automakeMode,
          .modelView = &context.editor.modelView,
          .animations = context.options.animations,
          .dataDirectory = context.dataDirectory,
          .jobs = ExportJobs(context.options.jobs),
          .endSignal = [&platform = context.platform] { return platform.EndRequested(); }};
}

bool ExportFromContext(Context& context, std::string* error) {
  return ExportSprites(ExportJobOf(context), error);
}

void DrawEditorScreenOf(Context& context) {
  // Help outranks playback here as in HandleEditorKey, so the screen shown is the one that takes
  // the keys.
  if (context.help.open) {
    DrawHelpScreen(context.help, context.editor, context.actor, DrawingOf(context));
    return;
  }
  const int32_t now = context.platform.Milliseconds();
  if (context.watch.playing) {
    DrawPlaybackScreen(context.watch, context.editor, context.actor, context.textures, now,
                       context.options.animations.fps, DrawingOf(context));
    return;
  }
  DrawEditorScreen(context.editor, context.actor, context.textures, now, DrawingOf(context),
                   context.watch.aids);
}

}  // namespace kelvo
