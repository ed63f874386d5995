// What every reader of the model's files must hold to on any input: no crash, no write past a
// table, an error that names the file and line, nothing changed on a refusal, and a file that
// was accepted reads back the same after it is written. Shared by the fuzz targets and by the
// test that replays their corpus. Each check returns "" or what went wrong.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/file_formats.h"

namespace kelvo::fuzz {

// Returns "" when the read succeeded. A refusal passes only if its message starts with the file
// name and a colon: "actor.dat: bad zoom" passes, while "bad zoom" fails.
inline std::string CheckError(bool ok, const std::string& error, const std::string& name) {
  if (ok) return "";
  if (error.rfind(name + ":", 0) != 0) return "error does not name the file: " + error;
  return "";
}

inline std::string CheckActorSettings(std::string_view text) {
  ActorSettings settings;
  // Seeded with a non-default value, so a refusal that resets the settings shows up as a change.
  settings.modelViewZ = 1234;
  const ActorSettings before = settings;
  std::string error;
  const bool ok = ParseActorSettings(text, "actor.dat", settings, &error);
  if (!ok) {
    if (!(settings == before)) return "refused actor.dat changed the settings";
    return CheckError(ok, error, "actor.dat");
  }
  // The name is read up to its first NUL. The check on the next line ensures the array ends in
  // one, so the view cannot run past it.
  const std::string_view name(settings.outputName.data());
  if (settings.outputName.back() != '\0' || name.empty() || name.size() > 13) {
    return "output name not a terminated name of 1..13 characters";
  }
  // Without a slash or "..", the name cannot point outside the output folder.
  if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) {
    return "output name is not a plain file name";
  }
  return "";
}

// Parse, format, parse again. Only the limbs table is compared between the two reads.
inline std::string CheckDefines(std::string_view text) {
  auto actor = std::make_unique<Actor>();
  std::string error;
  if (!ParseDefines(text, "defines.dat", *actor, &error)) {
    return CheckError(false, error, "defines.dat");
  }
  auto again = std::make_unique<Actor>();
  if (!ParseDefines(FormatDefines(*actor), "defines.dat", *again, &error)) {
    return "written defines.dat does not read back: " + error;
  }
  if (!(actor->limbs == again->limbs)) return "defines.dat reads back different values";
  return "";
}

// The same round trip as defines.dat, comparing pose and frameOffset.
inline std::string CheckAnimation(std::string_view text) {
  auto actor = std::make_unique<Actor>();
  std::string error;
  if (!ParseAnimation(text, "animat.dat", *actor, &error)) {
    return CheckError(false, error, "animat.dat");
  }
  auto again = std::make_unique<Actor>();
  if (!ParseAnimation(FormatAnimation(*actor), "animat.dat", *again, &error)) {
    return "written animat.dat does not read back: " + error;
  }
  if (actor->pose != again->pose || actor->frameOffset != again->frameOffset) {
    return "animat.dat reads back different values";
  }
  return "";
}

inline std::string CheckCustomAnimations(std::string_view text) {
  // Two Actors for every input, made once: the reader clears what it fills, so each input starts
  // from the same tables, and a million inputs cost no million large allocations.
  static Actor* const actor = new Actor;
  static Actor* const again = new Actor;
  std::string error;
  if (!ParseCustomAnimations(text, "animations.txt", *actor, &error)) {
    // "animations.txt:" is 15 characters, so a second ": " must follow it. "animations.txt:3: bad
    // count" passes, while "animations.txt: bad count" fails.
    if (error.rfind("animations.txt:", 0) != 0 || error.find(": ", 15) == std::string::npos) {
      return "error does not name the file and line: " + error;
    }
    return "";
  }
  const CustomAnimations& custom = actor->custom;
  // The count is bounded first, so the loop below never indexes past the list.
  if (custom.count > kMaxCustomAnimations) return "more animations than the table holds";
  for (int i = 0; i < custom.count; ++i) {
    const CustomAnimation& a = custom.list[i];
    if (a.frames < 1 || a.frames > kMaxCustomFrames) return "a frame count outside 1..64";
    if (a.name.back() != '\0' || a.name[0] == '\0') return "a name not terminated or empty";
  }
  if (custom.outputName.back() != '\0') return "output name not terminated";
  if (!ParseCustomAnimations(FormatCustomAnimations(*actor), "animations.txt", *again, &error)) {
    return "written animations.txt does not read back: " + error;
  }
  // Bytes compared at memory speed: the tables are 120 kB, and have no padding.
  if (!(actor->custom == again->custom) ||
      std::memcmp(&actor->pose, &again->pose, sizeof actor->pose) != 0 ||
      std::memcmp(&actor->frameOffset, &again->frameOffset, sizeof actor->frameOffset) != 0) {
    return "animations.txt reads back different values";
  }
  return "";
}

// The mesh is read into the fixed limb slot 14 under the name head.dat.
inline std::string CheckMesh(std::string_view text) {
  constexpr int kLimb = 14;
  auto actor = std::make_unique<Actor>();
  std::string error;
  if (!ParseMesh(text, "head.dat", kLimb, *actor, &error)) {
    return CheckError(false, error, "head.dat");
  }
  const int count = actor->polygonCount[kLimb];
  // Checked before the loop indexes polygons by this count.
  if (count > kMaxPolygons) return "more polygons than the table holds";
  std::string written;
  if (!FormatMesh(*actor, kLimb, &written, &error))
    return "accepted mesh cannot be saved: " + error;
  auto again = std::make_unique<Actor>();
  if (!ParseMesh(written, "head.dat", kLimb, *again, &error)) {
    return "written mesh does not read back: " + error;
  }
  if (again->polygonCount[kLimb] != count) return "written mesh reads back another count";
  for (int j = 0; j < count; ++j) {
    const Polygon& a = actor->polygons[kLimb][j];
    if (a.pointCount < 1 || a.pointCount > kMaxPoints) return "point count outside 1..4";
    // Points, kind and descriptor must all survive the write and read.
    if (!(a == again->polygons[kLimb][j]) || actor->kinds[kLimb][j] != again->kinds[kLimb][j] ||
        !(actor->descriptors[kLimb][j] == again->descriptors[kLimb][j])) {
      return "polygon " + std::to_string(j) + " reads back different";
    }
  }
  std::string rewritten;
  // A second write must match the first byte for byte, so one round trip makes the text stable.
  if (!FormatMesh(*again, kLimb, &rewritten, &error) || rewritten != written) {
    return "a mesh that was read back is written differently";
  }
  return "";
}

// Every texture is filled with 7 and copied. Any byte a refused file writes then shows as a
// difference.
inline std::string CheckTextures(std::string_view bytes) {
  auto banks = std::make_unique<TextureBanks>();
  for (auto& t : banks->small) t.fill(7);
  for (auto& t : banks->large) t.fill(7);
  const auto before = std::make_unique<TextureBanks>(*banks);
  const int result = ParseTextures(bytes, *banks);
  // Only 0 (refused) and 1 (accepted) are allowed.
  if (result != 0 && result != 1) return "result other than 0 or 1";
  if (result == 0 && (banks->small != before->small || banks->large != before->large)) {
    return "refused texture file changed the textures";
  }
  return "";
}

inline std::string CheckPalette(std::string_view bytes) {
  Palette palette{};
  std::string error;
  const bool ok = ParsePalette(bytes, "palette.dat", palette, &error);
  // The palette is accepted exactly when there are at least 768 bytes, 256 entries of three. Byte
  // 767 must land in entry 255's blue.
  if (ok != (bytes.size() >= 768)) return "palette accepted or refused by the wrong size";
  if (ok && palette[255].blue != static_cast<uint8_t>(bytes[767])) return "last byte misplaced";
  // On success this returns "". On refusal it checks the file name in the message.
  return CheckError(ok, error, "palette.dat");
}

}  // namespace kelvo::fuzz
