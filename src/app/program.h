// The whole run: command line, banner, start-up in its fixed order, the main loop, shut-down.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/context.h"
#include "app/main_loop.h"
#include "platform/make_platform.h"

namespace kelvo {

constexpr int kExitNormal = 1;  // the program's status for a run that ends normally
constexpr int kExitFailure = 2;

// The operations the run calls, so a test can stand in for any of them.
struct Services {
  // Empty when the data directory is there, else what is wrong with it (checked before all else).
  std::function<std::string(const CommandLine&)> dataDirectoryProblem = DataDirectoryProblem;
  std::function<std::unique_ptr<Platform>(const PlatformChoice&, std::string*)> makePlatform =
      MakePlatform;
  std::function<int(TextureBanks&, const std::string&, std::string*)> loadTextures;
  std::function<bool(Palette&, const std::string&, std::string*)> readPalette;
  std::function<bool(Actor&, const TextureBanks&, const std::string&, std::string*,
                     std::vector<std::string>*, ModelFiles*)>
      loadActor;
  std::function<void(TrigTables&)> buildTrigTables;
  ExportFn exportSprites;
  DrawScreenFn drawEditorScreen;
  HandleKeyFn handleKey;
  // --export-gltf and --import-mesh once the data directory is checked, given the run's own
  // arguments. kelvo hands the whole run to the kelvo-mesh program (RunMeshProgram), so that no
  // other run loads the mesh libraries; kelvo-mesh and the tests run RunMeshCommand itself.
  std::function<int(const char* const* argv, const CommandLine&, std::ostream* out,
                    std::ostream* errors)>
      meshCommand;
  std::ostream* out = nullptr;     // --help, --version
  std::ostream* errors = nullptr;  // what went wrong
};

// The program's own operations and streams.
Services DefaultServices();

// Replaces this process with kelvo-mesh, run with `argv`: the one beside the running program,
// else the installed one in ../lib/kelvo/. Returns only when neither runs: 2, with the reason
// on `errors`.
int RunMeshProgram(const char* const* argv, std::ostream* errors);

// Discards waiting keys, prints the banner, waits for the space bar (only on a console someone
// can answer), discards waiting keys again. A banner that does not wait has no prompt.
void ShowBanner(Platform& platform);
// The banner's text: with the prompt (no line end after it), or without it, ending its last line.
std::string BannerText(bool prompt = true);

int RunProgram(int argc, const char* const* argv, const Services& services);

}  // namespace kelvo
