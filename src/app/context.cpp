#include "app/context.h"

#include "render/editor_screen.h"

namespace kelvo {

Drawing DrawingOf(Context& context) {
  return {context.frame, context.video, context.gfx, context.render};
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
          .animations = context.options.animations,
          .endSignal = [&platform = context.platform] { return platform.EndRequested(); }};
}

bool ExportFromContext(Context& context, std::string* error) {
  return ExportSprites(ExportJobOf(context), error);
}

void DrawEditorScreenOf(Context& context) {
  DrawEditorScreen(context.editor, context.actor, context.textures, context.platform.Milliseconds(),
                   DrawingOf(context));
}

}  // namespace kelvo
