#include "app/context.h"

#include <algorithm>
#include <thread>

#include "render/editor_screen.h"

namespace kelvo {

Drawing DrawingOf(Context& context) {
  return {context.frame, context.video, context.gfx, context.render};
}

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
          .out = *context.out,
          .errors = *context.errors,
          .printSummary = context.automakeMode,
          .modelView = &context.editor.modelView,
          .jobs = ExportJobs(context.options.jobs)};
}

bool ExportFromContext(Context& context, std::string* error) {
  return ExportSprites(ExportJobOf(context), error);
}

void DrawEditorScreenOf(Context& context) {
  DrawEditorScreen(context.editor, context.actor, context.textures, context.platform.Milliseconds(),
                   DrawingOf(context));
}

}  // namespace kelvo
