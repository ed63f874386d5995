// The program's export on its context: what the job is built from.
#include "app/context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../support/actor_builders.h"
#include "../support/null_platform.h"
#include "app/main_loop.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ContextExport, TakesTheViewsAndStreamsOfTheRunButNotTheEditorsDisplay) {
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("kelvo-context-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  testing::NullPlatform platform;
  auto context = MakeContext(platform);
  std::ostringstream out, errors;
  context->out = &out;
  context->errors = &errors;
  BuildTrigTables(context->gfx.trig);
  EnterGraphicsMode(context->video, platform, context->palette, context->frame);
  testing::AddSquare(context->actor, 0, 0, -60, 0, 30, 20);
  testing::AddSquare(context->actor, 4, -15, 40, 0, 12, 40);
  context->actor.settings.endExportFrame = 2;
  std::string error;

  ASSERT_TRUE(ExportFromContext(*context, &error)) << error;
  const std::string all = Read("tiles020.art");
  EXPECT_EQ(platform.framesShown, 16);
  EXPECT_EQ(out.str(), "") << "the editor's export keeps standard output clean";
  // It says what it wrote on standard error, naming the file by its full path.
  const std::string full = (fs::canonical(dir) / "tiles020.art").string();
  EXPECT_TRUE(errors.str().starts_with("kelvo: wrote ")) << errors.str();
  EXPECT_TRUE(errors.str().ends_with(") to " + full + "\n")) << errors.str();

  // Limbs hidden or left out in the editor are still exported.
  context->editor.limbHidden.fill(1);
  context->editor.currentLimbOnly = 1;
  ASSERT_TRUE(ExportFromContext(*context, &error)) << error;
  EXPECT_EQ(Read("tiles020.art"), all);

  context->editor.framesPerObject = 5;
  context->automakeMode = true;
  context->actor.settings.endExportFrame = 60;
  errors.str("");
  ASSERT_TRUE(ExportFromContext(*context, &error)) << error;
  EXPECT_EQ(platform.framesShown, 16 + 16 + 52 * 5);
  EXPECT_TRUE(out.str().starts_with("kelvo: wrote ")) << out.str();
  EXPECT_TRUE(errors.str().starts_with("kelvo: warning: End export frame 60")) << errors.str();

  fs::current_path(old);
  fs::remove_all(dir);
}

// The title's "*" follows the model through undo and redo: back at what the files hold, no "*".
// The help takes keys without touching the model or the title.
TEST(ContextKeys, TitleFollowsUndoAndRedo) {
  testing::NullPlatform platform;
  auto context = MakeContext(platform);
  context->dataDirectory = "model/";
  testing::AddSquare(context->actor, 0, 0, -60, 0, 30, 20);
  *context->filesActor = context->actor;
  RefreshTitle(*context);
  EXPECT_EQ(context->title, "KELVO - model/");
  const KeyEvent undo{key::kCtrlZ, true, false};
  const KeyEvent redo{key::kCtrlZ, true, true};
  const KeyEvent help{key::kF1, true, false};
  HandleEditorKey(*context, {'N', false, false});
  EXPECT_EQ(context->title, "KELVO - model/ *");
  HandleEditorKey(*context, undo);
  EXPECT_EQ(context->title, "KELVO - model/");
  EXPECT_FALSE(context->Unsaved());
  HandleEditorKey(*context, redo);
  EXPECT_EQ(context->title, "KELVO - model/ *");
  HandleEditorKey(*context, help);
  EXPECT_TRUE(context->help.open);
  HandleEditorKey(*context, undo);  // closes the help, undoes nothing
  EXPECT_FALSE(context->help.open);
  EXPECT_EQ(context->title, "KELVO - model/ *");
  HandleEditorKey(*context, {key::kCtrlY, true, false});
  EXPECT_EQ(context->editor.status.slots[context->editor.currentMessage].text.data(),
            std::string("nothing to redo"));
}

}  // namespace
}  // namespace kelvo
