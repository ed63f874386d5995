// The model's file formats on bytes in memory: the readers take the whole content of a file and
// the writers give it back, so the file functions (files.h) only open, read and write. `name` is
// how the file is called in error messages (its path). A reader that fails leaves its output
// partly written: callers read into scratch copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/framebuffer.h"
#include "model/actor.h"

namespace kelvo {

// Labels and names of the model's files in the data directory.
constexpr const char* kActorFile = "actor.dat";
constexpr const char* kDefinesFile = "defines.dat";
constexpr const char* kAnimationFile = "animat.dat";
constexpr const char* kPaletteFile = "palette.dat";
constexpr const char* kTextureFile = "tiles014.art";
// The model's own animations; optional, none without it.
constexpr const char* kCustomAnimationFile = "animations.txt";

// actor.dat: six label-and-number pairs, then a label and the output file name.
bool ParseActorSettings(std::string_view text, const std::string& name, ActorSettings& settings,
                        std::string* error);
// defines.dat: one line per Limb into the Limbs' joints and carried values.
bool ParseDefines(std::string_view text, const std::string& name, Actor& actor, std::string* error);
// animat.dat: per frame, the frame offset and the pose of every Limb.
bool ParseAnimation(std::string_view text, const std::string& name, Actor& actor,
                    std::string* error);
// A Limb's mesh file into its polygon count, kinds, polygons and descriptors. The list ends at
// the end of the file, at a point count of 0, or at a header that is not a number; the last is
// how hand-edited files end (a trailing "end" line). Since everything after the end is ignored,
// an end before the end of the file adds a line to `warnings` naming the file and the line.
bool ParseMesh(std::string_view text, const std::string& name, int limb, Actor& actor,
               std::string* error, std::vector<std::string>* warnings = nullptr);

// animations.txt into actor.custom and the frames after frame 51, which it clears first; the
// same with an empty text when the file is missing (no custom animations). A malformed line is
// refused with the file, the line and what was wrong.
bool ParseCustomAnimations(std::string_view text, const std::string& name, Actor& actor,
                           std::string* error);
// The text the reader reads back as actor.custom and its frames.
std::string FormatCustomAnimations(const Actor& actor);
// Whether a save writes animations.txt: when the model has custom animations or settings for
// them, or the file was there when it was read.
bool HasCustomAnimationFile(const Actor& actor);

std::string FormatDefines(const Actor& actor);
std::string FormatAnimation(const Actor& actor);
// Fails (with `error`) on a Limb the reader could not read back the same: a polygon count above
// 127 or a point count outside 1..4.
bool FormatMesh(const Actor& actor, int limb, std::string* out, std::string* error);

// actor.dat as the reader reads it back: the six label-and-number lines and Output_file.
std::string FormatActorSettings(const ActorSettings& settings);

// A model's name for the file of a save and what goes into it.
struct NamedContent {
  std::string name;  // kDefinesFile, kAnimationFile or a mesh file
  std::string content;
};
// The files a save writes, in the order it writes them: defines.dat, animat.dat, the 17
// meshes and, when HasCustomAnimationFile, animations.txt. Fails (with `error`) as FormatMesh does.
bool FormatSavedFiles(const Actor& actor, std::vector<NamedContent>* files, std::string* error);

// Reads `size` bytes at `offset` of a file into `out`; `got` is smaller only at its end. False
// (with `error`) when the file cannot be read.
using ReadBytesAt = std::function<bool(uint64_t offset, uint8_t* out, size_t size, size_t* got,
                                       std::string* error)>;

// The texture tiles of an ART file: 1 when the header was accepted, 0 (textures untouched)
// otherwise, with `error` saying why. Only the header and tiles 0..19 are read, so the size of
// the tiles skipped does not matter.
int ParseTextures(const ReadBytesAt& readAt, const std::string& name, TextureBanks& textures,
                  std::string* error);
// The same on a file's bytes in memory.
int ParseTextures(std::string_view bytes, TextureBanks& textures);

// An ART file of 256 tiles the texture reader reads back as `textures`: tiles 0..9 the small
// textures, 10..19 the large ones, the rest empty.
std::string FormatTextures(const TextureBanks& textures);

// The bytes of a palette that are used: red, green, blue for each of the 256 colours.
constexpr size_t kPaletteBytes = 768;

// 768 bytes of red, green, blue per colour; anything beyond is ignored.
bool ParsePalette(std::string_view bytes, const std::string& name, Palette& palette,
                  std::string* error);
// The 768 bytes the reader read the palette from (the low byte of each value).
std::string FormatPalette(const Palette& palette);

}  // namespace kelvo
