/*
 * Turns the program's arguments into a CommandLine and checks the result before anything runs.
 * ParseCommandLine reads options anywhere on the line, collects every other word as an argument,
 * then refuses combinations that make no sense. It finishes by handing the arguments to
 * ApplyArgumentTable, which picks the data directory and the -automake mode and keeps leftover
 * words for IgnoredWordWarnings. DataDirectoryProblem works on the parsed line, and UsageText
 * builds the help text.
 */
#include "app/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/new_actor.h"
#include "export/export.h"
#include "model/file_formats.h"
#include "platform/key_script.h"

namespace kelvo {

namespace {

// Only the unknown-option message shows this list, so it has to follow the option branches of
// ParseCommandLine by hand.
constexpr const char* kValidOptions =
    "--help, --version, --headless, --keys SCRIPT, --clock-step MS, --screenshot FILE, "
    "--scale N, --png DIR, --atlas, --gif, --zoom N, --fps N, --views 5|7|8, --jobs N, --new DIR, "
    "--export-gltf FILE, --import-mesh FILE, --limb NAME, --node NODE, --units S, --append, "
    "--local";

// Only ASCII A to Z are folded, and every other byte must match exactly, so "-AutoMake" matches
// "-automake". Words of different lengths never match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Refuses the text unless every character is part of one decimal int. "12x" stops at 'x', and " 3"
// and "+3" fail because from_chars takes neither spaces nor a plus sign. On refusal, value keeps
// what it held, so callers may pass their own field as the target.
bool ParseInt(std::string_view text, int lowest, int highest, int& value) {
  int parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < lowest || parsed > highest) return false;
  value = parsed;
  return true;
}

}  // namespace

// The trailing slash lets callers append a file name directly, e.g. "models" becomes "models/" and
// then "models/actor.dat". An empty word stays empty, so the paths become bare names in the
// current directory.
std::string DataDirectoryFrom(const std::string& argument) {
  if (argument.empty() || argument.back() == '/') return argument;
  return argument + '/';
}

// Both outputs are reset first. A first word of "-automake", in any case, switches the mode on and
// takes the second word, if any, as the directory; any other first word is the directory. Words
// beyond these are left for the caller.
void ApplyArgumentTable(const std::vector<std::string>& arguments, std::string& dataDirectory,
                        bool& automakeMode) {
  dataDirectory.clear();
  automakeMode = false;
  if (arguments.empty()) return;
  if (!EqualsIgnoringCase(arguments[0], "-automake")) {
    dataDirectory = DataDirectoryFrom(arguments[0]);
    return;
  }
  automakeMode = true;
  if (arguments.size() >= 2) dataDirectory = DataDirectoryFrom(arguments[1]);
}

// Returns false with the reason in *error when error is not null. After a refusal, line may hold
// part of what was parsed.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string* error) {
  // Resets line, so no field from an earlier call survives.
  line = CommandLine{};
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  bool headless = false;
  bool zoomGiven = false;
  bool fpsGiven = false;
  // Stores the reason only when a target was given and always returns false, so each "return
  // fail(...)" ends the parse at the first problem.
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };

  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (optionsEnded || !word.starts_with("--")) {
      arguments.emplace_back(word);
      continue;
    }
    if (word == "--") {  // everything after is an argument, even if it starts with "--"
      optionsEnded = true;
      continue;
    }
    std::string name(word);
    std::string value;
    bool hasValue = false;
    // "--name=value" is split at the first '='. The value counts as given even when empty, so
    // "--png=" fails on its empty directory and "--help=" fails as taking a value.
    if (size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      hasValue = true;
    }
    // Without '=', this takes the next word whatever it looks like, so "--png --atlas" makes
    // "--atlas" the directory. Moving i on keeps the loop from reading that word again.
    auto takeValue = [&]() {
      if (hasValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      hasValue = true;
      return true;
    };
    auto noValue = [&]() { return !hasValue; };

    if (name == "--help") {
      if (!noValue()) return fail("--help takes no value");
      line.help = true;
    } else if (name == "--version") {
      if (!noValue()) return fail("--version takes no value");
      line.version = true;
    } else if (name == "--headless") {
      if (!noValue()) return fail("--headless takes no value");
      headless = true;
    } else if (name == "--keys") {
      // The script is parsed here only to refuse a bad one before anything starts. The steps are
      // thrown away and the raw text is stored.
      if (!takeValue()) return fail("--keys needs a key script, e.g. --keys \"r a Esc\"");
      std::vector<ScriptStep> steps;
      std::string why;
      if (!ParseKeyScript(value, steps, &why)) return fail("--keys: " + why);
      line.platform.keyScript = value;
      headless = true;
    } else if (name == "--clock-step") {
      int ms = 0;
      if (!takeValue()) return fail("--clock-step needs a number of milliseconds");
      // 0 is allowed here; the check after the loop refuses it when the script has pauses.
      if (!ParseInt(value, 0, 1000000, ms)) {
        return fail("--clock-step: '" + value +
                    "' is not a number of milliseconds from 0 to 1000000");
      }
      line.platform.clockStepMs = ms;
      headless = true;
    } else if (name == "--screenshot") {
      if (!takeValue() || value.empty()) return fail("--screenshot needs a file name");
      line.platform.screenshotPath = value;
      headless = true;
    } else if (name == "--scale") {
      int scale = 0;
      if (!takeValue()) return fail("--scale needs a whole factor, e.g. --scale 3");
      if (!ParseInt(value, 1, 16, scale)) {
        return fail("--scale: '" + value + "' is not a whole factor from 1 to 16");
      }
      line.platform.scale = scale;
    } else if (name == "--png") {
      if (!takeValue() || value.empty()) return fail("--png needs a directory");
      line.options.pngDirectory = value;
    } else if (name == "--atlas") {
      if (!noValue()) return fail("--atlas takes no value");
      line.options.animations.atlas = true;
    } else if (name == "--gif") {
      if (!noValue()) return fail("--gif takes no value");
      line.options.animations.gif = true;
    } else if (name == "--zoom") {
      if (!takeValue()) return fail("--zoom needs a whole factor, e.g. --zoom 3");
      if (!ParseInt(value, 1, kMaxAnimationZoom, line.options.animations.zoom)) {
        return fail("--zoom: '" + value + "' is not a whole factor from 1 to " +
                    std::to_string(kMaxAnimationZoom));
      }
      zoomGiven = true;
    } else if (name == "--fps") {
      if (!takeValue()) return fail("--fps needs a number of frames per second, e.g. --fps 12");
      if (!ParseInt(value, 1, kMaxAnimationFps, line.options.animations.fps)) {
        return fail("--fps: '" + value + "' is not a number of frames per second from 1 to " +
                    std::to_string(kMaxAnimationFps));
      }
      fpsGiven = true;
    } else if (name == "--views") {
      int views = 0;
      if (!takeValue()) return fail("--views needs 5, 7 or 8");
      // 6 lies inside 5..8, so it has to be refused on its own.
      if (!ParseInt(value, 5, 8, views) || views == 6) {
        return fail("--views: '" + value + "' is not 5, 7 or 8");
      }
      line.options.views = views;
    } else if (name == "--jobs") {
      int jobs = 0;
      if (!takeValue()) return fail("--jobs needs a number of threads, e.g. --jobs 2");
      if (!ParseInt(value, 1, kMaxExportJobs, jobs)) {
        return fail("--jobs: '" + value + "' is not a number of threads from 1 to " +
                    std::to_string(kMaxExportJobs));
      }
      line.options.jobs = jobs;
    } else if (name == "--new") {
      if (!takeValue() || value.empty()) return fail("--new needs the name of a folder");
      line.newDirectory = value;
    } else if (name == "--export-gltf" || name == "--import-mesh" || name == "--limb" ||
               name == "--node") {
      // The four string options share one branch, and the chained conditional picks which member
      // receives the value.
      if (!takeValue() || value.empty()) return fail(name + " needs a value; see --help");
      (name == "--export-gltf"   ? line.exportGltf
       : name == "--import-mesh" ? line.import.file
       : name == "--limb"        ? line.import.limb
                                 : line.import.node) = value;
    } else if (name == "--units") {
      double units = 0;
      if (!takeValue()) return fail("--units needs model units per file unit, e.g. --units 200");
      // An out-of-range result is let through here so that a number written in full but too large
      // or too small gets the "out of range" message rather than "not a number". The next check
      // then refuses it, along with zero, negatives and NaN, for which !(units > 0) is true.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), units);
      if (value.empty() || end != value.data() + value.size() ||
          (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return fail("--units: '" + value + "' is not a number; S " + UnitsRange());
      }
      if (ec != std::errc() || !(units > 0) || units > kMaxImportUnits) {
        return fail("--units: '" + value + "' is out of range: S " + UnitsRange());
      }
      line.import.units = units;
    } else if (name == "--append") {
      if (!noValue()) return fail("--append takes no value");
      line.import.append = true;
    } else if (name == "--local") {
      if (!noValue()) return fail("--local takes no value");
      line.import.local = true;
    } else {
      return fail("unknown option '" + name + "'; the options are: " + kValidOptions);
    }
  }

  // A stopped clock never lets a pause pass: such a run would never end.
  if (line.platform.clockStepMs == 0) {
    std::vector<ScriptStep> steps;
    // The script was already checked in the loop, so no error text is wanted here. Only a pause of
    // more than 0 ms is refused.
    ParseKeyScript(line.platform.keyScript, steps, nullptr);
    for (const ScriptStep& step : steps) {
      if (step.kind == ScriptStep::kPause && step.pauseMs > 0) {
        return fail(
            "--clock-step 0 stops the clock, so the pauses in --keys would never pass; "
            "use a step of 1 or more");
      }
    }
  }

  // Both shape the atlases and previews, and --fps the editor's playback too; where they would
  // shape nothing they would silently do nothing.
  const AnimationOutputs& animations = line.options.animations;
  // Neither --atlas nor --gif was asked for, so no atlas or GIF picture exists for --zoom or --fps
  // to shape.
  const bool shapesNothing = !animations.atlas && !animations.gif;
  // A run that opens the editor, meaning no --new, --export-gltf, --import-mesh or -automake, is
  // the only case where --fps still does something.
  const bool editorRun = line.newDirectory.empty() && line.exportGltf.empty() &&
                         line.import.file.empty() &&
                         (arguments.empty() || !EqualsIgnoringCase(arguments[0], "-automake"));
  // --zoom alone is always refused. --fps alone passes only for the editor, e.g. "kelvo --fps 12
  // dir" is accepted and "kelvo --fps 12 -automake dir" is refused. When both are given, the
  // message names --zoom.
  if ((zoomGiven && shapesNothing) || (fpsGiven && shapesNothing && !editorRun)) {
    return fail(std::string(zoomGiven ? "--zoom" : "--fps") +
                " shapes the pictures of --atlas and --gif; give one of them too" +
                (zoomGiven ? "" : " (or run the editor, whose playback it times)"));
  }

  // --new refuses every argument word, a data directory included.
  if (!line.newDirectory.empty() && !arguments.empty()) {
    return fail("--new DIR copies the sample and ends, so it takes no other argument ('" +
                arguments[0] + "')");
  }

  const MeshImportRequest& import = line.import;
  // units counts as given when it is nonzero, and a parsed --units always is, since it must be
  // above 0.
  if (import.file.empty() && (!import.limb.empty() || !import.node.empty() || import.units ||
                              import.append || import.local)) {
    return fail("--limb, --node, --units, --append and --local go with --import-mesh FILE");
  }
  if (!import.file.empty() && import.limb.empty()) {
    return fail("--import-mesh FILE needs --limb NAME: the limb whose mesh it replaces");
  }
  // Export and import each refuse --new, -automake and each other, but a plain DIR is allowed.
  if ((!line.exportGltf.empty() || !import.file.empty()) &&
      (!line.newDirectory.empty() || (!line.exportGltf.empty() && !import.file.empty()) ||
       (!arguments.empty() && EqualsIgnoringCase(arguments[0], "-automake")))) {
    return fail(
        "--export-gltf and --import-mesh each run alone, on the data directory: "
        "kelvo --export-gltf FILE DIR, kelvo --import-mesh FILE --limb NAME DIR");
  }

  ApplyArgumentTable(arguments, line.dataDirectory, line.automakeMode);
  // Counts the argument words the table consumed. With ["-automake", "out", "x"], taken is 2,
  // directoryWord is "out" as typed, without the added slash, and "x" becomes ignored. With
  // ["-automake"] alone, directoryWord stays empty.
  const size_t taken = line.automakeMode ? 2 : 1;
  if (arguments.size() >= taken) line.directoryWord = arguments[taken - 1];
  if (arguments.size() > taken) {
    line.ignoredWords.assign(arguments.begin() + static_cast<ptrdiff_t>(taken), arguments.end());
  }
  // -automake always runs without a window, whether or not a headless option was given.
  line.platform.headless = headless || line.automakeMode;
  return true;
}

// Gives one warning per ignored word. A "-automake" that comes after the directory gets a hint
// with the right order, e.g. "kelvo dir -automake" suggests "kelvo -automake dir", with the
// directory quoted by ShellWord.
std::vector<std::string> IgnoredWordWarnings(const CommandLine& line) {
  std::vector<std::string> warnings;
  for (const std::string& word : line.ignoredWords) {
    if (!line.automakeMode && EqualsIgnoringCase(word, "-automake")) {
      warnings.push_back("'" + word +
                         "' after the data directory is ignored, so this is no export; "
                         "-automake comes first: kelvo -automake " +
                         ShellWord(line.directoryWord));
    } else {
      warnings.push_back("'" + word + "' is ignored: only one data directory is taken");
    }
  }
  return warnings;
}

// An empty dataDirectory is the current directory and skips the stat. Because dataDirectory ends
// in '/', a word naming an ordinary file fails with ENOTDIR.
std::string DataDirectoryProblem(const CommandLine& line) {
  struct stat info {};
  if (!line.dataDirectory.empty() && ::stat(line.dataDirectory.c_str(), &info) != 0) {
    const int number = errno;
    if (number == ENOENT) return "no such directory: " + line.directoryWord + "; see --help";
    if (number == ENOTDIR) return "not a directory: " + line.directoryWord + "; see --help";
    return line.directoryWord + ": " + std::strerror(number);
  }
  // A folder with no model at all gets the way to start one, not the first file it misses; one
  // with part of a model gets the file it misses from the loaders.
  bool none = true;
  // The folder counts as empty only when every one of the five files gives ENOENT. A dangling
  // link, seen through lstat, or any other error counts as present, so the loaders report it
  // instead. Once one file counts as present, the && stops further lstat calls.
  for (const char* name : {kActorFile, kDefinesFile, kAnimationFile, kPaletteFile, kTextureFile}) {
    const std::string path = line.dataDirectory + name;
    none = none && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
  }
  if (none) {
    if (line.dataDirectory.empty()) {
      return std::string("no model in the current directory (it has no ") + kActorFile +
             "); start one with: kelvo --new mysoldier, then: kelvo mysoldier";
    }
    const std::string dir = ShellWord(line.directoryWord);
    return "no model in " + line.directoryWord + " (it has no " + kActorFile +
           "); start one with: kelvo --new " + dir + ", then: kelvo " + dir;
  }
  return "";
}

// The text is built in three parts, with the key script help between the options and the exit
// status.
std::string UsageText() {
  std::string text =
      "Usage: kelvo [OPTIONS] [DIR]\n"
      "       kelvo [OPTIONS] -automake [DIR]\n"
      "       kelvo --new DIR\n"
      "       kelvo --export-gltf FILE [DIR]\n"
      "       kelvo --import-mesh FILE --limb NAME [--node NODE] [--units S] [--append]\n"
      "                          [--local] [DIR]\n"
      "\n"
      "Builds and animates one low-poly humanoid actor and exports its animation as sprite\n"
      "tiles into an ART tile file.\n"
      "\n"
      "  DIR          the data directory (palette.dat, tiles014.art, actor.dat, defines.dat,\n"
      "               animat.dat and the 17 limb mesh files); default: the current directory\n"
      "  -automake    no banner and no editor: load the actor, export the sprites into the\n"
      "               current directory (tiles000.ar_, then the ART file), and end\n"
      "\n"
      "Options (anywhere on the command line; \"--\" ends them):\n"
      "  --help             show this text\n"
      "  --version          show the version\n"
      "  --headless         run the editor without a window (-automake always does)\n"
      "  --keys SCRIPT      headless keyboard: the keys to type (implies --headless)\n"
      "  --clock-step MS    headless clock: advance MS milliseconds per pass of the main loop\n"
      "                     instead of following the real clock (implies --headless)\n"
      "  --screenshot FILE  headless: write the last frame shown as an indexed PNG\n"
      "                     (implies --headless)\n"
      "  --scale N          window: show each pixel N x N (default: the largest that fits)\n"
      "  --png DIR          export: also write every exported tile as a PNG, a contact\n"
      "                     sheet (sheet.png) and a tile listing (tiles.tsv) into DIR\n"
      "  --atlas            export: also write per named animation a sprite atlas (rows the\n"
      "                     views, columns the frames) and its JSON into atlas/ beside the\n"
      "                     ART file: atlas/walking.png, atlas/walking.json, ...\n"
      "  --gif              export: also write per named animation and view a looping\n"
      "                     animated GIF into gif/ beside the ART file: gif/walking-3.gif\n"
      "  --zoom N           enlarge the atlases and GIFs N times, 1 to 8 (default 1)\n"
      "  --fps N            frames per second of the atlases and GIFs, 1 to 50 (default 10)\n"
      "  --views N          views per frame at start, 5, 7 or 8 (default 8)\n"
      "  --jobs N           export: draw the pictures on N threads, 1 to 64 (default: one per\n"
      "                     core); the files are the same whatever N\n"
      "  --new DIR          start an actor of your own: copy the sample actor into DIR (a new\n"
      "                     folder or one without model files) and end; then run: kelvo DIR\n"
      "  --export-gltf FILE write the actor of DIR, meshes, textures and animations, as glTF\n"
      "                     2.0 (FILE.glb binary, FILE.gltf text), then end\n"
      "  --import-mesh FILE replace the mesh of the --limb in DIR with the mesh of FILE (OBJ,\n"
      "                     glTF/GLB, FBX, Collada, PLY, STL), then end\n"
      "  --limb NAME        import: the limb, by name, file label or mesh file, in any case\n"
      "  --node NODE        import: the node of FILE whose mesh is taken (a name, or #N as the\n"
      "                     refusal numbers them), when it has several\n"
      "  --units S          import: model units per metre of FILE (default 200)\n"
      "  --append           import: add to the limb's polygons instead of replacing them\n"
      "  --local            import: the node's own coordinates, without its placement\n"
      "\n";
  text +=
      "In the editor every action is one key; F1 shows them all (any other key closes the\n"
      "help), Ctrl+Z undoes and Ctrl+Y redoes; F5 plays the animation. The full reference\n"
      "card is PREFIX/share/doc/kelvo/docs/keys.md where KELVO is installed (docs/keys.md\n"
      "in its sources); guide.md beside it walks through a first character.\n"
      "\n";
  text += KeyScriptHelp();
  text +=
      "\n"
      "Exit status: 1 when the run ends normally (in both modes), 2 when it fails (a data\n"
      "file cannot be read, the export cannot write its file, a save or load of the editor\n"
      "failed, unsaved changes could not be kept anywhere, a bad option, no display, a\n"
      "--new that cannot copy, a mesh that cannot be exported or imported). --help,\n"
      "--version, a --new that copied and a mesh export or import that wrote end with 0.\n"
      "SIGTERM and SIGHUP end the editor as Esc does: unsaved changes are kept in a new\n"
      "folder under $XDG_STATE_HOME/kelvo (else ~/.local/state/kelvo; else beside the model\n"
      "folder, in the current folder or in the temporary folder), and the program says where.\n";
  return text;
}

}  // namespace kelvo
