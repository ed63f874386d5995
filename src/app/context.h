// Everything the running program holds, in one object passed explicitly: no hidden globals, so
// each test builds a fresh one.
#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "app/recovery.h"
#include "editor/editor_state.h"
#include "editor/history.h"
#include "editor/key_help.h"
#include "editor/watch.h"
#include "export/export.h"
#include "gfx/framebuffer.h"
#include "gfx/gfx.h"
#include "model/actor.h"
#include "model/files.h"
#include "platform/platform.h"
#include "render/render_actor.h"

namespace kelvo {

// Options of KELVO's own (the ones starting with "--").
struct Options {
  std::string pngDirectory;  // --png DIR: also write every exported tile as a PNG
  int views = 8;             // --views 5|7|8
  int jobs = 0;              // --jobs N: the export's drawing threads; 0: one per core
  // --atlas, --gif, --zoom N, --fps N (the editor's playback too)
  AnimationOutputs animations{};
};

struct Context {
  explicit Context(Platform& p) : platform(p) {}

  Platform& platform;
  Options options;
  std::ostream* out = &std::cout;     // what the run reports (the export's summary)
  std::ostream* errors = &std::cerr;  // warnings and what went wrong

  // Command line and run flags.
  std::string dataDirectory;  // empty, or the directory followed by '/'
  bool automakeMode = false;
  bool exportRequested = false;
  bool running = false;
  bool failed = false;  // a step failed: the process ends with status 2
  int endSignal = 0;    // the SIGTERM or SIGHUP the main loop ended on, 0 for none

  EditorState editor;
  History history;   // undo and redo of the Actor
  HelpState help;    // the key help, while it is up
  WatchState watch;  // playback, the onion skin and the info line
  Palette palette{};
  TextureBanks textures;
  bool texturesLoaded = false;  // false: tiles014.art could not be read, the textures are blank
  Actor actor;

  FrameBuffer frame;
  VideoState video;
  Gfx gfx;
  RenderWork render;
  TileWriter tiles;

  // The Actor as its files hold it, after the last load or save: the editor's changes are the
  // difference.
  std::unique_ptr<Actor> filesActor = std::make_unique<Actor>();
  // The model folder's files as last loaded or saved, and how to wait for another program's save.
  ModelFiles modelFiles;
  std::string title;  // the window's title as last set
  // The newest recovery copy this run kept and the model it holds: the same model again is not
  // copied again while that folder is there.
  std::unique_ptr<Actor> lastKept;
  RecoveryOutcome lastKeptOutcome;

  std::string DataPath(const char* name) const { return dataDirectory + name; }
  bool Unsaved() const { return !(actor == *filesActor); }
};

// The pieces of the context the lower layers take, and the program's export and editor screen on
// a context (context.cpp).
Drawing DrawingOf(Context& context);
ExportJob ExportJobOf(Context& context);
// The export's drawing threads for --jobs (0: one per core, at most kMaxExportJobs).
int ExportJobs(int requested);
bool ExportFromContext(Context& context, std::string* error);
void DrawEditorScreenOf(Context& context);

// Contexts are large (the Actor's tables); keep them on the heap.
inline std::unique_ptr<Context> MakeContext(Platform& platform) {
  auto context = std::make_unique<Context>(platform);
  context->gfx.target = &context->frame;
  return context;
}

}  // namespace kelvo
