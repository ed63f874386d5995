// The layer check (tools/check_layers, run by ctest as LayerOrder) on small source trees: it must
// catch every include that reaches up or sideways past the declared uses, and only those.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the check on a tree holding one file, src/<folder>/file.h, with the given line, against the
// build's own layer list or, when `layers` is given, a list of that text.
Outcome CheckTree(const std::string& folder, const std::string& line,
                  const char* layers = nullptr) {
  const testing::TempFolder temp("layers");
  const fs::path root = temp.path() / "src";
  fs::create_directories(root / folder);
  // another folder, holding nothing to complain about
  fs::create_directories(root / (layers == nullptr ? "gfx" : "a"));
  std::ofstream(root / folder / "file.h") << "// A file.\n#pragma once\n\n" << line << "\n";

  std::string layersArgument;
  if (layers != nullptr) {
    std::ofstream(temp.path() / "Layers.cmake") << layers;
    layersArgument = " '" + (temp.path() / "Layers.cmake").string() + "'";
  }

  Outcome outcome;
  const std::string command = "bash '" KELVO_SOURCE_DIR "/tools/check_layers' '" + root.string() +
                              "'" + layersArgument + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    outcome.output += buffer;
  }
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(CheckLayers, CatchesEveryIncludeThatReachesUpAndNothingElse) {
  struct Case {
    const char* folder;
    const char* line;
    const char* complaint;  // nullptr: the tree passes
  };
  const Case cases[] = {
      {"platform", "#include \"platform/keys.h\"", nullptr},
      {"platform", "#include <SDL.h>", nullptr},
      {"platform", "#include \"gfx/framebuffer.h\"",
       "file.h:4: platform may not include \"gfx/framebuffer.h\" (platform uses no other folder)"},
      {"gfx", "#include \"platform/video.h\"", nullptr},
      {"gfx", "#include \"model/actor.h\"",
       "gfx may not include \"model/actor.h\" (gfx uses only platform)"},
      {"model", "#include \"gfx/descriptor.h\"", nullptr},
      {"editor", "#include \"render/render_actor.h\"", nullptr},
      {"render", "#include \"editor/editor_state.h\"",
       "render may not include \"editor/editor_state.h\" (render uses only platform, gfx, model)"},
      {"export", "#include \"editor/editor_screen.h\"", "export may not include \"editor/"},
      // Below, but not used: the editor draws with the renderer and never exports.
      {"editor", "#include \"export/export.h\"",
       "editor may not include \"export/export.h\" (editor uses only platform, gfx, model, "
       "render)"},
      {"editor", "#include <interchange/interchange.h>",
       "editor may not include <interchange/interchange.h>"},
      {"interchange", "#include \"export/export.h\"", "interchange may not include \"export/"},
      {"interchange", "#include \"model/actor.h\"", nullptr},
      // The angle form of a project header is held to the same order; system headers pass.
      {"gfx", "#include <model/actor.h>", "gfx may not include <model/actor.h>"},
      {"gfx", "#include <platform/keys.h>", nullptr},
      {"gfx", "#include <sys/stat.h>", nullptr},
      {"export", "#include \"app/context.h\"", "export may not include \"app/context.h\""},
      {"export", "  #  include \"app/context.h\"", "export may not include \"app/context.h\""},
      {"app", "#include \"export/export.h\"", nullptr},
      {"app", "#include \"scanner.h\"", nullptr},  // its own folder
      {"model", "#include \"../app/context.h\"", "reaches out of its folder by a relative path"},
      {"model", "#include \"third_party/x.h\"", "is from no folder of the layer order"},
      {"render", "#include <SDL.h>", "file.h:4: SDL is the platform's alone"},
      {"render", "#include <SDL2/SDL.h>", "file.h:4: SDL is the platform's alone"},
      {"plugins", "#include <cstdint>", "plugins/: a folder with no place in the layer order"},
      {"gfx", "// #include \"app/context.h\" is how it was done before", nullptr},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CheckTree(c.folder, c.line);
    if (c.complaint == nullptr) {
      EXPECT_EQ(outcome.status, 0) << c.folder << ": " << c.line << "\n" << outcome.output;
    } else {
      EXPECT_EQ(outcome.status, 1) << c.folder << ": " << c.line << "\n" << outcome.output;
      EXPECT_NE(outcome.output.find(c.complaint), std::string::npos)
          << c.folder << ": " << c.line << "\n"
          << outcome.output;
      EXPECT_NE(outcome.output.find("check_layers: 1 include(s) break the declared uses"),
                std::string::npos)
          << outcome.output;
    }
  }
}

// A made-up list, so the reading of the uses is tried apart from the build's own: d uses b and c,
// b uses a, c uses nothing.
TEST(CheckLayers, ReadsTheDeclaredUsesAndWhatTheyUse) {
  const char* layers =
      "set(KELVO_LAYERS a b c d)\nset(KELVO_USES_a)\nset(KELVO_USES_b a)\n"
      "set(KELVO_USES_c)\nset(KELVO_USES_d b c)\n";
  struct Case {
    const char* folder;
    const char* line;
    const char* complaint;  // nullptr: the tree passes
  };
  const Case cases[] = {
      {"d", "#include \"a/x.h\"", nullptr},  // through b
      {"d", "#include \"c/x.h\"", nullptr},
      {"b", "#include \"a/x.h\"", nullptr},
      {"c", "#include \"a/x.h\"", "c may not include \"a/x.h\" (c uses no other folder)"},
      {"c", "#include \"b/x.h\"", "c may not include \"b/x.h\" (c uses no other folder)"},
      {"b", "#include \"d/x.h\"", "b may not include \"d/x.h\" (b uses only a)"},
      {"d", "#include \"gfx/x.h\"", "is from no folder of the layer order"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CheckTree(c.folder, c.line, layers);
    if (c.complaint == nullptr) {
      EXPECT_EQ(outcome.status, 0) << c.folder << ": " << c.line << "\n" << outcome.output;
    } else {
      EXPECT_EQ(outcome.status, 1) << c.folder << ": " << c.line << "\n" << outcome.output;
      EXPECT_NE(outcome.output.find(c.complaint), std::string::npos)
          << c.folder << ": " << c.line << "\n"
          << outcome.output;
    }
  }
}

// A list the check cannot hold the tree to stops it, rather than passing every include.
TEST(CheckLayers, RefusesAListItCannotRead) {
  struct Case {
    const char* layers;
    const char* complaint;
  };
  const Case cases[] = {
      {"", "no layer list"},
      {"set(KELVO_LAYERS a b)\nset(KELVO_USES_a)\n", "declares no uses for b"},
      {"set(KELVO_LAYERS a b)\nset(KELVO_USES_a)\nset(KELVO_USES_b z)\n",
       "b uses z, which is not in the layer order"},
      {"set(KELVO_LAYERS a b)\nset(KELVO_USES_a b)\nset(KELVO_USES_b)\n",
       "a uses b, which is not below it"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CheckTree("a", "#include <cstdint>", c.layers);
    EXPECT_EQ(outcome.status, 2) << c.layers << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find(c.complaint), std::string::npos) << outcome.output;
  }
}

}  // namespace
}  // namespace kelvo
