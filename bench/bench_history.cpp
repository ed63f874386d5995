// What the undo history holds after a long session: 1000 random edits of the sample (every kind
// of change the keys make, a load among them, with random moves between them), counted in the
// bytes of its steps and with its one working copy of the actor. Also the time one key takes
// with the history kept, against the key map alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/key_map.h"
#include "model/files.h"
#include "platform/key_script.h"

namespace kelvo {
namespace {

const std::string kSample = std::string(KELVO_SOURCE_DIR) + "/data/sample/";

// Keys that change the model (in the modes the moves leave it in) and keys that move about.
const char* const kChanges[] = {
    "Del 1 2", "Del 3 4 0", "D", "N", "M", "m", "j",       "T",      "q",     "Q",     "w",
    "W",       "i",         "I", "X", "x", "Y", "S+Right", "S+Up*3", "S+Ins", "S+End", "}",
    "{",       "/",         "O", "U", "u", "#", "'",       ":",      "~",     "L",
};
const char* const kMoves[] = {">", "<", ".", ",", "a", "A", "Tab", "Down", "r", "R", "]"};

std::vector<KeyEvent> Keys(const char* script) {
  std::vector<ScriptStep> steps;
  std::string error;
  ParseKeyScript(script, steps, &error);
  std::vector<KeyEvent> keys;
  for (const ScriptStep& step : steps) {
    for (int32_t i = 0; i < step.repeat; ++i)
      keys.push_back({step.code, step.extended, step.shift});
  }
  return keys;
}

struct Sample {
  std::unique_ptr<Actor> actor = std::make_unique<Actor>();
  std::unique_ptr<TextureBanks> textures = std::make_unique<TextureBanks>();
  bool Load(std::string* error) {
    LoadTextures(*textures, kSample + "tiles014.art");
    return LoadActor(*actor, *textures, kSample, error);
  }
};

void BM_HistoryAfter1000Edits(benchmark::State& state) {
  Sample sample;
  std::string error;
  if (!sample.Load(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t bytes = 0;
  size_t memory = 0;
  size_t steps = 0;
  size_t keys = 0;
  for (auto _ : state) {
    Actor actor = *sample.actor;
    EditorState editor;
    History history;
    std::mt19937 random(19);
    int32_t now = 0;
    keys = 0;
    auto press = [&](const char* script) {
      for (const KeyEvent& key : Keys(script)) {
        Session session{actor, editor, *sample.textures, kSample, now += 10, nullptr, {}};
        HandleKeyWithHistory(session, history, key);
        ++keys;
      }
    };
    while (history.done < 1000) {
      press(kMoves[random() % std::size(kMoves)]);
      press(kChanges[random() % std::size(kChanges)]);
    }
    bytes = history.bytes;
    memory = HistoryMemory(history);
    steps = history.steps.size();
    benchmark::DoNotOptimize(history);
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["step_bytes"] = static_cast<double>(bytes);
  state.counters["history_bytes"] = static_cast<double>(memory);
  state.counters["bytes_per_step"] = static_cast<double>(bytes) / static_cast<double>(steps);
  state.counters["under_1MiB"] = memory < (size_t{1} << 20) ? 1 : 0;
}
BENCHMARK(BM_HistoryAfter1000Edits)->Unit(benchmark::kMillisecond);

// One positioning key, through the history and through the key map alone.
void BM_KeyWithHistory(benchmark::State& state) {
  Sample sample;
  std::string error;
  if (!sample.Load(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  EditorState editor;
  editor.editMode = kPositionPoint;
  History history;
  const KeyEvent key{key::kRight, true, true};
  int32_t now = 0;
  const bool withHistory = state.range(0) != 0;
  for (auto _ : state) {
    Session session{*sample.actor, editor, *sample.textures, kSample, now += 10, nullptr, {}};
    if (withHistory) {
      HandleKeyWithHistory(session, history, key);
    } else {
      HandleKey(session, key);
    }
  }
}
BENCHMARK(BM_KeyWithHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvo
