/*
 * Reads and writes the actor's files: the settings, limb definitions, built-in animation, one
 * polygon list per limb and an optional custom animations file as text, the textures as an ART
 * file and the palette as raw bytes. Each Parse function reads a whole file through a Scanner or a
 * CustomReader and, on failure, returns false (0 for textures) and puts a message in *error when
 * error is non-null. ParseActorSettings and ParseTextures change nothing on failure, while the
 * other parsers write into the actor as they go. Each Format function writes the layout its parser
 * reads, and FormatSavedFiles gathers the text files in a fixed order.
 */
#include "model/file_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "gfx/fixed.h"
#include "model/animations.h"
#include "model/scanner.h"

namespace kelvo {

using fixed::Wrap16;

namespace {

// Keeps only the low 8 bits, so 300 is stored as 44 and -1 as 255.
uint8_t Low8(int32_t value) {
  return static_cast<uint8_t>(value);
}

// Copies the scanner's message out and returns false, so a parser can end with `return Fail(s,
// error);`.
bool Fail(const Scanner& scanner, std::string* error) {
  if (error != nullptr) *error = scanner.error();
  return false;
}

// Reads "%i%*c%i%*c%i": three numbers with one character consumed after each of the first two.
// `suffix()` completes the field names in a message ("of Right Hand in frame 3"); it is only
// called when a read fails.
template <typename Suffix>
bool ReadTriple(Scanner& s, const std::array<const char*, 3>& names, const Suffix& suffix,
                std::array<int32_t, 3>& v) {
  for (int i = 0; i < 3; ++i) {
    // One character is consumed between the numbers: the comma that the Format functions write
    // after each of the first two.
    if (i > 0 && !s.SkipChar()) {
      return s.Expected(std::string("a separator before the ") + names[i] + suffix());
    }
    if (!s.ReadInt(&v[i]))
      return s.Expected(std::string("a number for the ") + names[i] + suffix());
  }
  return true;
}

bool IsPlainFileName(const std::string& name) {
  // Rejects "." and any name containing "..", even "a..b", in addition to the separators and
  // control characters checked below.
  if (name == "." || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Formats one output line into a 96-byte buffer, then appends the number of characters snprintf
// reports.
void Append(std::string& out, const char* format, auto... values) {
  char line[96];
  const int length = std::snprintf(line, sizeof line, format, values...);
  out.append(line, static_cast<size_t>(length));
}

}  // namespace

bool ParseActorSettings(std::string_view text, const std::string& name, ActorSettings& settings,
                        std::string* error) {
  // The six numbers come in this fixed order, each after a label word. These names are used only
  // in messages.
  static constexpr const char* kFields[6] = {"ModelView z",        "ModelView y",
                                             "first export frame", "end export frame",
                                             "first tile number",  "first tile slot"};
  Scanner s(text, name);
  // Values are read into a copy that is assigned only at the end, so a file that fails leaves the
  // settings as they were.
  ActorSettings read = settings;
  int16_t* targets[6] = {&read.modelViewZ,     &read.modelViewY,      &read.firstExportFrame,
                         &read.endExportFrame, &read.firstTileNumber, &read.firstTileSlot};
  for (int i = 0; i < 6; ++i) {
    const std::string field = kFields[i];
    int32_t value = 0;
    if (!s.SkipWord()) {
      s.Expected("the label of the " + field);
      return Fail(s, error);
    }
    if (!s.ReadIntField(&value)) {
      s.Expected("a number after the label of the " + field);
      return Fail(s, error);
    }
    *targets[i] = Wrap16(value);
  }
  std::string output;
  if (!s.SkipWord()) {
    s.Expected("the label of the output file name");
    return Fail(s, error);
  }
  if (!s.ReadWord(&output)) {
    s.Expected("the output file name after its label");
    return Fail(s, error);
  }
  // The length is checked before the plain-name test, so an overlong name gets the length message.
  if (output.size() > static_cast<size_t>(kOutputNameMax)) {
    s.Problem("output file name \"" + output + "\" is longer than " +
              std::to_string(kOutputNameMax) + " characters");
    return Fail(s, error);
  }
  if (!IsPlainFileName(output)) {
    s.Problem("output file name \"" + output +
              "\" must be a plain file name (no path separator, \"..\" or control character)");
    return Fail(s, error);
  }
  // Cleared first, so a shorter name leaves none of the old name's characters after it.
  read.outputName.fill('\0');
  output.copy(read.outputName.data(), output.size());
  settings = read;
  return true;
}

bool ParseDefines(std::string_view text, const std::string& name, Actor& actor,
                  std::string* error) {
  Scanner s(text, name);
  // One line per limb, in kLimbTable order: a label, three joint values, a separator and three
  // carried values, matching what FormatDefines writes.
  for (int limb = 0; limb < kLimbCount; ++limb) {
    auto of = [limb] { return std::string(" of ") + kLimbTable[limb].displayName; };
    if (!s.SkipWord()) {
      s.Expected("the line" + of());
      return Fail(s, error);
    }
    std::array<int32_t, 3> joint{};
    std::array<int32_t, 3> carried{};
    if (!ReadTriple(s, {"JointOffset x", "JointOffset y", "JointOffset z"}, of, joint)) {
      return Fail(s, error);
    }
    if (!s.SkipChar()) {
      s.Expected("a separator before the first carried value" + of());
      return Fail(s, error);
    }
    if (!ReadTriple(s, {"first carried value", "second carried value", "third carried value"}, of,
                    carried)) {
      return Fail(s, error);
    }
    LimbDefinition& d = actor.limbs[limb];
    // Joint values go through Wrap16 into 16-bit fields, while carried values keep only their low
    // 8 bits.
    d.joint = {Wrap16(joint[0]), Wrap16(joint[1]), Wrap16(joint[2])};
    d.carried = {Low8(carried[0]), Low8(carried[1]), Low8(carried[2])};
  }
  return true;
}

bool ParseAnimation(std::string_view text, const std::string& name, Actor& actor,
                    std::string* error) {
  Scanner s(text, name);
  // Reads only the built-in frames 0 to kFrameCount - 1. Each frame is a line with its offset,
  // then one line of angles per limb in kLimbTable order. Values are stored as they are read, so a
  // failure leaves the earlier frames changed.
  for (int frame = 0; frame < kFrameCount; ++frame) {
    auto in = [frame] { return " in frame " + std::to_string(frame); };
    if (!s.SkipWord()) {
      s.Expected("the line of frame " + std::to_string(frame));
      return Fail(s, error);
    }
    std::array<int32_t, 3> v{};
    if (!ReadTriple(s, {"FrameOffset x", "FrameOffset y", "FrameOffset z"}, in, v)) {
      return Fail(s, error);
    }
    actor.frameOffset[frame] = {Wrap16(v[0]), Wrap16(v[1]), Wrap16(v[2])};
    for (int limb = 0; limb < kLimbCount; ++limb) {
      auto of = [&] { return std::string(" of ") + kLimbTable[limb].displayName + in(); };
      if (!s.SkipWord()) {
        s.Expected("the line" + of());
        return Fail(s, error);
      }
      if (!ReadTriple(s, {"alp", "bet", "gam"}, of, v)) return Fail(s, error);
      // Angles keep only their low 8 bits, so 256 reads as 0.
      actor.pose[limb][frame] = {Low8(v[0]), Low8(v[1]), Low8(v[2])};
    }
  }
  return true;
}

bool ParseMesh(std::string_view text, const std::string& name, int limb, Actor& actor,
               std::string* error, std::vector<std::string>* warnings) {
  Scanner s(text, name);
  // count is the index of the polygon being read. It becomes polygonCount only after the loop, so
  // on failure the old count stays.
  int count = 0;
  for (;;) {
    // The end of input ends the list cleanly, with no warning.
    if (s.AtEnd()) break;
    int32_t n = 0;
    // A word that is not a number ends the list with a warning. Any other failed read is an error.
    if (!s.ReadIntField(&n)) {
      if (!s.NotANumber()) {  // a number too large is a damaged header, not an end marker
        s.Expected("the point count of a polygon (a number), or the end of the file");
        return Fail(s, error);
      }
      if (warnings != nullptr) {
        warnings->push_back(name + ":" + std::to_string(s.Line()) +
                            ": the polygon list ends at \"" + s.FoundWord() +
                            "\", which is not a number; the rest of the file is ignored");
      }
      break;
    }
    if (n == 0) {
      // An explicit end of the list. Whatever follows is not read, which a user should hear of.
      const int line = s.Line();
      if (!s.AtEnd() && warnings != nullptr) {
        warnings->push_back(name + ":" + std::to_string(line) +
                            ": the polygon list ends at a point count of 0; the rest of the file "
                            "is ignored");
      }
      break;
    }
    auto which = [count] { return " of polygon " + std::to_string(count); };
    // n is checked here before it indexes the points and the descriptor entries below.
    if (n < 1 || n > kMaxPoints) {
      s.Problem("point count " + std::to_string(n) + which() + " is outside 1..4");
      return Fail(s, error);
    }
    // When count equals kMaxPolygons the arrays are full, so one more polygon is refused.
    if (count == kMaxPolygons) {
      s.Problem("more than " + std::to_string(kMaxPolygons) + " polygons");
      return Fail(s, error);
    }
    int32_t kind = 0;
    int32_t textureNumber = 0;
    int32_t scale = 0;
    if (!s.ReadIntField(&kind)) {
      s.Expected("the kind" + which());
      return Fail(s, error);
    }
    if (!s.ReadIntField(&textureNumber)) {
      s.Expected("the texture number" + which());
      return Fail(s, error);
    }
    // The kind is compared after being cut to 8 bits, the width it is stored in.
    const uint8_t storedKind = Low8(kind);
    const bool textured = storedKind == kTextured16 || storedKind == kTextured32;
    // The texture number is range-checked only for textured kinds. Other kinds read it and then
    // drop it.
    if (textured && (textureNumber < 0 || textureNumber >= kTextureCount)) {
      s.Problem("texture number " + std::to_string(textureNumber) + which() + " is outside 0..9");
      return Fail(s, error);
    }
    if (!s.ReadIntField(&scale)) {
      s.Expected("the texture scale" + which());
      return Fail(s, error);
    }
    Polygon& polygon = actor.polygons[limb][count];
    RenderDescriptor descriptor;
    // A 16-texel kind uses the small bank and a 32-texel kind the large one, and
    // TexturedDescriptor builds the rest of the descriptor.
    if (textured) {
      const TextureRef ref{storedKind == kTextured16 ? TextureBank::kSmall : TextureBank::kLarge,
                           static_cast<uint8_t>(textureNumber)};
      descriptor = TexturedDescriptor(static_cast<PolygonKind>(storedKind), ref);
    } else {
      descriptor.kind = kShadedFill;
      descriptor.vertexCount = static_cast<int16_t>(n);
    }
    polygon.textureScale = Low8(scale);
    polygon.pointCount = static_cast<int8_t>(n);
    for (int k = 0; k < n; ++k) {
      auto point = [&] { return " of point " + std::to_string(k) + which(); };
      std::array<int32_t, 3> xyz{};
      if (!ReadTriple(s, {"x", "y", "z"}, point, xyz)) return Fail(s, error);
      int32_t colour = 0;
      // Two characters are consumed before the colour: the TAB and the C that FormatMesh writes as
      // "\tC".
      if (!s.SkipChar() || !s.SkipChar()) {
        s.Expected("the TAB and C before the colour" + point());
        return Fail(s, error);
      }
      if (!s.ReadInt(&colour)) {
        s.Expected("a number for the colour" + point());
        return Fail(s, error);
      }
      polygon.points[k] = {Wrap16(xyz[0]), Wrap16(xyz[1]), Wrap16(xyz[2])};
      if (!textured) {
        descriptor.entries[2 * k] = static_cast<int16_t>(3 * k);
        descriptor.entries[2 * k + 1] = Wrap16(colour);
      }
    }
    // Closes the shaded list with a pair that repeats the first point. For a triangle with colours
    // 5, 6 and 7 the entries become 0,5, 3,6, 6,7, 0,5.
    if (!textured) {
      descriptor.entries[2 * n] = 0;
      descriptor.entries[2 * n + 1] = descriptor.entries[1];
    }
    std::array<int32_t, 3> angles{};
    if (!ReadTriple(s, {"alp", "bet", "gam"}, which, angles)) {
      return Fail(s, error);
    }
    polygon.alp = Low8(angles[0]);
    polygon.bet = Low8(angles[1]);
    polygon.gam = Low8(angles[2]);
    // The kind and descriptor are stored only after the polygon's angle line has been read.
    actor.kinds[limb][count] = storedKind;
    actor.descriptors[limb][count] = descriptor;
    ++count;
  }
  actor.polygonCount[limb] = static_cast<uint8_t>(count);
  return true;
}

std::string FormatDefines(const Actor& actor) {
  std::string out;
  for (int limb = 0; limb < kLimbCount; ++limb) {
    const LimbDefinition& d = actor.limbs[limb];
    // Each triple is separated by commas and TABs, matching what ParseDefines consumes.
    Append(out, "%s\t%i,\t%i,\t%i\t%i,\t%i,\t%i\n", kLimbTable[limb].fileLabel, d.joint.x,
           d.joint.y, d.joint.z, d.carried[0], d.carried[1], d.carried[2]);
  }
  return out;
}

std::string FormatAnimation(const Actor& actor) {
  std::string out;
  // Reserves about 24 characters per line: one offset line plus kLimbCount angle lines for each
  // frame.
  out.reserve(kFrameCount * (kLimbCount + 1) * 24);
  for (int frame = 0; frame < kFrameCount; ++frame) {
    const Vec3& o = actor.frameOffset[frame];
    // Frames are written as anim_0, anim_1 and so on, in the same order ParseAnimation reads them.
    Append(out, "anim_%i\t%i,\t%i,\t%i\n", frame, o.x, o.y, o.z);
    for (int limb = 0; limb < kLimbCount; ++limb) {
      const Angles& a = actor.pose[limb][frame];
      Append(out, "%s\t%i,\t%i,\t%i\n", kLimbTable[limb].fileLabel, a.alp, a.bet, a.gam);
    }
  }
  return out;
}

std::string FormatActorSettings(const ActorSettings& settings) {
  std::string out;
  Append(out, "ModelView_z\t%i\nModelView_y\t%i\n", settings.modelViewZ, settings.modelViewY);
  Append(out, "First_export_frame\t%i\nEnd_export_frame\t%i\n", settings.firstExportFrame,
         settings.endExportFrame);
  Append(out, "First_tile_number\t%i\nFirst_tile_slot\t%i\n", settings.firstTileNumber,
         settings.firstTileSlot);
  out += "Output_file\t";
  out += settings.outputName.data();
  out += '\n';
  return out;
}

bool FormatSavedFiles(const Actor& actor, std::vector<NamedContent>* files, std::string* error) {
  // The list is cleared first. If a mesh cannot be formatted, false is returned and the files
  // gathered so far stay in the list.
  files->clear();
  files->push_back({kDefinesFile, FormatDefines(actor)});
  files->push_back({kAnimationFile, FormatAnimation(actor)});
  for (int limb = 0; limb < kLimbCount; ++limb) {
    NamedContent mesh{kLimbTable[limb].meshFile, {}};
    if (!FormatMesh(actor, limb, &mesh.content, error)) return false;
    files->push_back(std::move(mesh));
  }
  // The custom file is added only when HasCustomAnimationFile finds it has content or was read.
  if (HasCustomAnimationFile(actor)) {
    files->push_back({kCustomAnimationFile, FormatCustomAnimations(actor)});
  }
  return true;
}

namespace {

constexpr const char* kCustomOutputLabel = "Output_file";
constexpr const char* kCustomTileLabel = "First_tile_number";
constexpr const char* kAnimationLabel = "animation";
constexpr const char* kFrameLabelPrefix = "frame_";

// One line of animations.txt as words: white space separates them, and so does a comma, so
// "1,\t2,\t3" and "1 2 3" read alike.
struct CustomLine {
  int number = 0;
  std::vector<std::string_view> words;
};

class CustomReader {
 public:
  CustomReader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

  // The next line with words on it (a line starting with '#' has none); false at the end.
  bool Next(CustomLine& line) {
    // Lines are cut at '\n'. A '\r' before it counts as a separator, so CRLF files read the same.
    while (at_ < text_.size()) {
      const size_t end = std::min(text_.find('\n', at_), text_.size());
      const std::string_view raw = text_.substr(at_, end - at_);
      // Steps past the newline. After a last line with no newline, at_ passes the end of the text
      // and the loop stops.
      at_ = end + 1;
      // Every line is counted, skipped ones too, so the numbers in messages match the file.
      ++lineNumber_;
      line.number = lineNumber_;
      line.words.clear();
      size_t i = 0;
      while (i < raw.size()) {
        while (i < raw.size() && IsSeparator(raw[i])) ++i;
        const size_t start = i;
        while (i < raw.size() && !IsSeparator(raw[i])) ++i;
        if (i > start) line.words.push_back(raw.substr(start, i - start));
      }
      // Blank lines and lines whose first word starts with '#' are skipped. A '#' later in a line
      // is an ordinary character.
      if (!line.words.empty() && line.words[0].front() != '#') return true;
    }
    return false;
  }

  // Builds "name:line: problem" and returns false, so callers can write `return
  // reader.Refuse(...)`.
  bool Refuse(int line, const std::string& problem, std::string* error) const {
    if (error != nullptr) *error = name_ + ":" + std::to_string(line) + ": " + problem;
    return false;
  }
  int LastLine() const { return lineNumber_; }

 private:
  static bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == '\v' || c == '\f';
  }
  std::string_view text_;
  // Held by reference, so the name passed in must outlive the reader.
  const std::string& name_;
  size_t at_ = 0;
  int lineNumber_ = 0;
};

// A plain decimal number in [low, high].
bool ReadDecimal(std::string_view word, int32_t low, int32_t high, int32_t* value) {
  const bool negative = !word.empty() && word[0] == '-';
  size_t i = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  // At most 9 digits are allowed after the sign, so n stays below 10^9 and fits int32_t.
  // "1234567890" is refused even where the range would allow it, and a lone sign is refused too.
  if (i == word.size() || word.size() - i > 9) return false;
  int32_t n = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    n = n * 10 + (word[i] - '0');
  }
  // The digits are accumulated first and the sign applied afterwards, so "-42" builds 42 and then
  // gives -42.
  if (negative) n = -n;
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

std::string Quoted(std::string_view word) {
  std::string shown;
  // Shows at most 24 characters, with control characters as '?', and adds "..." when the word was
  // longer.
  for (const char c : word.substr(0, 24)) {
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return "\"" + shown + (word.size() > 24 ? "...\"" : "\"");
}

// Three numbers after the label: the frame's offset or a limb's angles.
bool ReadThree(const CustomReader& reader, const CustomLine& line, int32_t low, int32_t high,
               const std::string& what, std::array<int32_t, 3>& values, std::string* error) {
  // The line must be exactly a label and three numbers. The caller checks the label itself.
  if (line.words.size() != 4) {
    return reader.Refuse(line.number,
                         "expected " + what + ": a label and three numbers, found " +
                             std::to_string(line.words.size()) + " words",
                         error);
  }
  for (size_t k = 0; k < 3; ++k) {
    if (!ReadDecimal(line.words[k + 1], low, high, &values[k])) {
      return reader.Refuse(line.number,
                           Quoted(line.words[k + 1]) + " in " + what +
                               " is not a whole number in " + std::to_string(low) + ".." +
                               std::to_string(high),
                           error);
    }
  }
  return true;
}

}  // namespace

bool HasCustomAnimationFile(const Actor& actor) {
  const CustomAnimations& c = actor.custom;
  // A negative firstTileNumber means it is unset. A file that was read counts even if it held
  // nothing, so it is written back on save.
  return c.count > 0 || c.fileRead || c.outputName[0] != '\0' || c.firstTileNumber >= 0;
}

bool ParseCustomAnimations(std::string_view text, const std::string& name, Actor& actor,
                           std::string* error) {
  // Everything the file can set is reset before reading. A failure partway through leaves the
  // reset and whatever was read before it.
  actor.custom = {};
  // Every frame after the built-in ones is cleared: memset, as these are plain bytes.
  constexpr size_t kCustomFrames = kMaxFrames - kFrameCount;
  for (auto& limbPose : actor.pose) {
    std::memset(static_cast<void*>(&limbPose[kFrameCount]), 0, sizeof(Angles) * kCustomFrames);
  }
  std::memset(static_cast<void*>(&actor.frameOffset[kFrameCount]), 0, sizeof(Vec3) * kCustomFrames);
  CustomAnimations& custom = actor.custom;
  CustomReader reader(text, name);
  CustomLine line;
  int frame = kFrameCount;  // the next frame to fill
  while (reader.Next(line)) {
    const std::string_view label = line.words[0];
    // Output_file and First_tile_number are the only settings. Each must come before the first
    // animation and may appear only once.
    if (label == kCustomOutputLabel || label == kCustomTileLabel) {
      if (custom.count > 0) {
        return reader.Refuse(line.number,
                             std::string(label) + " must come before the first animation", error);
      }
      if (line.words.size() != 2) {
        return reader.Refuse(line.number, std::string(label) + " takes one value", error);
      }
      const std::string_view value = line.words[1];
      if (label == kCustomTileLabel) {
        if (custom.firstTileNumber >= 0) {
          return reader.Refuse(line.number, std::string(label) + " is set twice", error);
        }
        int32_t number = 0;
        // The 0 to 32767 range keeps a set number non-negative, so it cannot read as unset.
        if (!ReadDecimal(value, 0, 32767, &number)) {
          return reader.Refuse(line.number, Quoted(value) + " is not a tile number in 0..32767",
                               error);
        }
        custom.firstTileNumber = number;
        continue;
      }
      if (custom.outputName[0] != '\0') {
        return reader.Refuse(line.number, std::string(label) + " is set twice", error);
      }
      const std::string output(value);
      if (output.size() > static_cast<size_t>(kOutputNameMax)) {
        return reader.Refuse(line.number,
                             "output file name " + Quoted(value) + " is longer than " +
                                 std::to_string(kOutputNameMax) + " characters",
                             error);
      }
      if (!IsPlainFileName(output)) {
        return reader.Refuse(line.number,
                             "output file name " + Quoted(value) +
                                 " must be a plain file name (no path separator, \"..\" or "
                                 "control character)",
                             error);
      }
      output.copy(custom.outputName.data(), output.size());
      continue;
    }
    if (label != kAnimationLabel) {
      return reader.Refuse(line.number,
                           "expected \"animation\", \"Output_file\" or \"First_tile_number\", "
                           "found " +
                               Quoted(label),
                           error);
    }
    if (line.words.size() != 3) {
      return reader.Refuse(line.number, "expected \"animation\", a name and a frame count", error);
    }
    if (custom.count >= kMaxCustomAnimations) {
      return reader.Refuse(
          line.number, "more than " + std::to_string(kMaxCustomAnimations) + " animations", error);
    }
    const std::string_view animationName = line.words[1];
    if (const std::string problem = CustomNameProblem(animationName); !problem.empty()) {
      return reader.Refuse(line.number, problem, error);
    }
    // Each name is compared with the earlier ones as a C string, so a name may appear only once.
    for (int i = 0; i < custom.count; ++i) {
      if (animationName == custom.list[i].name.data()) {
        return reader.Refuse(line.number, "animation " + Quoted(animationName) + " is named twice",
                             error);
      }
    }
    int32_t frames = 0;
    if (!ReadDecimal(line.words[2], 1, kMaxCustomFrames, &frames)) {
      return reader.Refuse(line.number,
                           "frame count " + Quoted(line.words[2]) + " is not in 1.." +
                               std::to_string(kMaxCustomFrames),
                           error);
    }
    // The animation is recorded before its frames are read. Frames take the next free slots after
    // the built-in ones, so if the first animation has 3 frames, the second starts at kFrameCount
    // + 3.
    CustomAnimation& animation = custom.list[custom.count];
    std::string(animationName).copy(animation.name.data(), animationName.size());
    animation.frames = static_cast<uint8_t>(frames);
    ++custom.count;
    const std::string of = " of " + std::string(animationName);
    for (int k = 1; k <= frames; ++k, ++frame) {
      // Frame labels count from 1 within each animation (frame_1, frame_2 and so on), and each is
      // followed by one line per limb in kLimbTable order.
      const std::string frameLabel = kFrameLabelPrefix + std::to_string(k);
      const std::string where = " in frame " + std::to_string(k) + of;
      // When the file ends early, the message uses the number of the last line read.
      if (!reader.Next(line)) {
        return reader.Refuse(reader.LastLine(), "the file ends before \"" + frameLabel + "\"" + of,
                             error);
      }
      if (line.words[0] != frameLabel) {
        return reader.Refuse(
            line.number,
            "expected \"" + frameLabel + "\"" + of + ", found " + Quoted(line.words[0]), error);
      }
      std::array<int32_t, 3> v{};
      // Offsets must fit int16_t, so the casts below keep each value unchanged.
      if (!ReadThree(reader, line, -32768, 32767, "the offset" + where, v, error)) return false;
      actor.frameOffset[frame] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                                  static_cast<int16_t>(v[2])};
      for (int limb = 0; limb < kLimbCount; ++limb) {
        const char* limbLabel = kLimbTable[limb].fileLabel;
        if (!reader.Next(line)) {
          return reader.Refuse(reader.LastLine(),
                               std::string("the file ends before \"") + limbLabel + "\"" + where,
                               error);
        }
        if (line.words[0] != limbLabel) {
          return reader.Refuse(line.number,
                               std::string("expected \"") + limbLabel + "\"" + where + ", found " +
                                   Quoted(line.words[0]),
                               error);
        }
        // Angles must be 0 to 255, the range that Low8 keeps unchanged.
        if (!ReadThree(reader, line, 0, 255,
                       std::string("the angles of ") + kLimbTable[limb].displayName + where, v,
                       error)) {
          return false;
        }
        actor.pose[limb][frame] = {Low8(v[0]), Low8(v[1]), Low8(v[2])};
      }
    }
  }
  // Set only once the whole file has been read.
  custom.fileRead = true;
  return true;
}

std::string FormatCustomAnimations(const Actor& actor) {
  const CustomAnimations& custom = actor.custom;
  std::string out;
  if (custom.outputName[0] != '\0') {
    out += kCustomOutputLabel;
    out += '\t';
    out += custom.outputName.data();
    out += '\n';
  }
  if (custom.firstTileNumber >= 0) {
    Append(out, "%s\t%i\n", kCustomTileLabel, static_cast<int>(custom.firstTileNumber));
  }
  // Frames are written from kFrameCount on, in the order the parser assigned them. The loop bounds
  // keep reads inside the arrays even when count or the frame counts are larger.
  int frame = kFrameCount;
  for (int i = 0; i < custom.count && i < kMaxCustomAnimations; ++i) {
    const CustomAnimation& animation = custom.list[i];
    Append(out, "%s\t%s\t%i\n", kAnimationLabel, animation.name.data(), int{animation.frames});
    for (int k = 1; k <= animation.frames && frame < kMaxFrames; ++k, ++frame) {
      const Vec3& o = actor.frameOffset[frame];
      Append(out, "%s%i\t%i,\t%i,\t%i\n", kFrameLabelPrefix, k, o.x, o.y, o.z);
      for (int limb = 0; limb < kLimbCount; ++limb) {
        const Angles& a = actor.pose[limb][frame];
        Append(out, "%s\t%i,\t%i,\t%i\n", kLimbTable[limb].fileLabel, a.alp, a.bet, a.gam);
      }
    }
  }
  return out;
}

bool FormatMesh(const Actor& actor, int limb, std::string* out, std::string* error) {
  // Where a shaded polygon keeps its colours, the textured layout has these words.
  static constexpr int kTexturedColumn[kMaxPoints] = {0, 3, 64, 64};
  out->clear();
  const int count = actor.polygonCount[limb];
  const std::string mesh = kLimbTable[limb].meshFile;
  // A count above kMaxPolygons is refused rather than cut.
  if (count > kMaxPolygons) {
    if (error != nullptr) {
      *error = mesh + ": " + std::to_string(count) + " polygons, at most 127 can be saved";
    }
    return false;
  }
  for (int j = 0; j < count; ++j) {
    const Polygon& p = actor.polygons[limb][j];
    const RenderDescriptor& d = actor.descriptors[limb][j];
    const uint8_t kind = actor.kinds[limb][j];
    if (p.pointCount < 1 || p.pointCount > kMaxPoints) {
      if (error != nullptr) {
        *error = mesh + ": polygon " + std::to_string(j) + " has " + std::to_string(p.pointCount) +
                 " points, it cannot be saved";
      }
      return false;
    }
    const bool textured = kind == kTextured16 || kind == kTextured32;
    // The index is written only when the descriptor has a bank and the index is in range;
    // otherwise 0 is written.
    const int textureNumber =
        d.texture.bank != TextureBank::kNone && d.texture.index < kTextureCount ? d.texture.index
                                                                                : 0;
    // Header line: point count, kind, texture number and texture scale, in the order ParseMesh
    // reads them.
    Append(*out, "%i %i %i %i\n", p.pointCount, kind, textureNumber, p.textureScale);
    for (int k = 0; k < p.pointCount; ++k) {
      // Textured polygons write the fixed kTexturedColumn values, while shaded ones write each
      // point's colour from the descriptor's odd entries.
      const int colour = textured ? kTexturedColumn[k] : d.entries[2 * k + 1];
      Append(*out, "%i\t%i\t%i\tC%i\n", p.points[k][0], p.points[k][1], p.points[k][2], colour);
    }
    Append(*out, "%i\t%i\t%i\n", p.alp, p.bet, p.gam);
  }
  return true;
}

int ParseTextures(const ReadBytesAt& readAt, const std::string& name, TextureBanks& textures,
                  std::string* error) {
  // Header layout: words at 0 (version), 8 and 12 (first and last tile numbers), then 256 16-bit
  // widths at 16, 256 heights at 528, 1024 bytes of per-tile animation words, and the pixels from
  // 2064 on.
  constexpr size_t kWidths = 16;
  constexpr size_t kHeights = kWidths + 512;
  constexpr size_t kPixels = kHeights + 512 + 1024;
  std::array<uint8_t, kPixels> head{};
  size_t got = 0;
  // The whole header is read in one call, and got reports how many bytes were available.
  if (!readAt(0, head.data(), head.size(), &got, error)) return 0;
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = name + ": " + why;
    return 0;
  };
  if (got < kPixels) {
    return refuse(std::to_string(got) + " bytes, shorter than the " + std::to_string(kPixels) +
                  "-byte header of an ART file");
  }
  auto word32 = [&](size_t at) {
    return static_cast<uint32_t>(head[at]) | static_cast<uint32_t>(head[at + 1]) << 8 |
           static_cast<uint32_t>(head[at + 2]) << 16 | static_cast<uint32_t>(head[at + 3]) << 24;
  };
  auto word16 = [&](size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(head[at] | head[at + 1] << 8));
  };
  if (word32(0) != 1) {
    return refuse("version " + std::to_string(static_cast<int32_t>(word32(0))) +
                  ", an ART file has version 1");
  }
  // Unsigned difference: a first tile of 0 and a last of 255 give 255, which means 256 tiles.
  if (word32(12) - word32(8) != 255) {
    return refuse("tiles " + std::to_string(static_cast<int32_t>(word32(8))) + " to " +
                  std::to_string(static_cast<int32_t>(word32(12))) +
                  ", the texture file needs 256 tiles");
  }

  // Loaded into a copy, so a file that cannot be read leaves the textures as they were.
  auto loaded = std::make_unique<TextureBanks>(textures);
  // cursor walks the pixel data tile by tile, since each tile's bytes follow those of the tile
  // before it.
  uint64_t cursor = kPixels;
  auto loadTile = [&](int tile, int size, uint8_t* texels) {
    const int width = word16(kWidths + 2 * static_cast<size_t>(tile));
    const int height = word16(kHeights + 2 * static_cast<size_t>(tile));
    // Only a tile of exactly the expected square size is loaded. Any other positive size is
    // stepped over and that texture keeps its old texels, while a zero or negative size takes no
    // bytes.
    if (width == size && height == size) {
      std::array<uint8_t, 32 * 32> bytes;
      size_t read = 0;
      const size_t count = static_cast<size_t>(size) * static_cast<size_t>(size);
      if (!readAt(cursor, bytes.data(), count, &read, error)) return false;
      // A file too short for its tiles reads as the end-of-file value cut to 8 bits.
      std::fill(bytes.begin() + static_cast<ptrdiff_t>(read), bytes.end(), uint8_t{255});
      // Stored column by column; kept row by row.
      for (int x = 0; x < size; ++x) {
        // Byte x*size+y goes to texel y*size+x. For size 16 with x 1 and y 2, byte 18 becomes
        // texel 33.
        for (int y = 0; y < size; ++y) texels[y * size + x] = bytes[x * size + y];
      }
      cursor += count;
    } else if (width > 0 && height > 0) {
      cursor += static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    }
    return true;
  };
  // The first kTextureCount tiles form the 16-texel small bank, and the next kTextureCount the
  // 32-texel large bank.
  for (int i = 0; i < kTextureCount; ++i) {
    if (!loadTile(i, 16, loaded->small[i].data())) return 0;
  }
  for (int i = 0; i < kTextureCount; ++i) {
    if (!loadTile(kTextureCount + i, 32, loaded->large[i].data())) return 0;
  }
  textures = *loaded;
  return 1;
}

int ParseTextures(std::string_view bytes, TextureBanks& textures) {
  // Serves reads from memory. An offset past the end gives 0 bytes, a read near the end gives what
  // is left, and it never reports failure.
  const ReadBytesAt readAt = [bytes](uint64_t offset, uint8_t* out, size_t size, size_t* got,
                                     std::string*) {
    *got = 0;
    if (offset < bytes.size()) {
      *got = static_cast<size_t>(std::min<uint64_t>(size, bytes.size() - offset));
      std::memcpy(out, bytes.data() + offset, *got);
    }
    return true;
  };
  // Called with no error string, so only the 0 or 1 result shows a failure.
  return ParseTextures(readAt, "", textures, nullptr);
}

std::string FormatTextures(const TextureBanks& textures) {
  std::string out;
  auto put32 = [&out](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k) & 255));
  };
  auto put16 = [&out](uint16_t v) {
    out.push_back(static_cast<char>(v & 255));
    out.push_back(static_cast<char>(v >> 8));
  };
  // Tile sizes: 16 for the small bank, 32 for the large bank, and 0 for the unused tiles that fill
  // out the 256.
  auto side = [](int tile) -> uint16_t {
    return tile < kTextureCount ? 16 : tile < 2 * kTextureCount ? 32 : 0;
  };
  put32(1);    // version
  put32(255);  // tiles
  put32(0);    // first and last tile number
  put32(255);
  // Writes the width table, then the height table. Both hold the same values because every tile is
  // square.
  for (int table = 0; table < 2; ++table) {
    for (int tile = 0; tile < 256; ++tile) put16(side(tile));
  }
  for (int tile = 0; tile < 256; ++tile) put32(0);  // no animation
  // Only tiles with pixels are written, in the order ParseTextures steps through them, so each
  // texture reads back unchanged.
  for (int tile = 0; tile < 2 * kTextureCount; ++tile) {
    const int size = side(tile);
    const uint8_t* texels = tile < kTextureCount ? textures.small[tile].data()
                                                 : textures.large[tile - kTextureCount].data();
    // Stored column by column.
    for (int x = 0; x < size; ++x) {
      for (int y = 0; y < size; ++y) out.push_back(static_cast<char>(texels[y * size + x]));
    }
  }
  return out;
}

std::string FormatPalette(const Palette& palette) {
  std::string out;
  out.reserve(kPaletteBytes);
  for (const PaletteEntry& colour : palette) {
    for (int16_t value : {colour.red, colour.green, colour.blue}) {
      // Each component keeps only its low 8 bits, so 256 would be written as 0.
      out.push_back(static_cast<char>(static_cast<uint16_t>(value) & 255));
    }
  }
  return out;
}

bool ParsePalette(std::string_view bytes, const std::string& name, Palette& palette,
                  std::string* error) {
  // Longer input is accepted, and bytes after the first kPaletteBytes are ignored.
  if (bytes.size() < kPaletteBytes) {
    if (error != nullptr) {
      *error = name + ": " + std::to_string(bytes.size()) +
               " bytes, a palette needs 768 (red, green, blue for 256 colours)";
    }
    return false;
  }
  for (size_t i = 0; i < 256; ++i) {
    // Bytes are read as 0 to 255 through uint8_t, since char may be signed.
    palette[i].red = static_cast<uint8_t>(bytes[3 * i]);
    palette[i].green = static_cast<uint8_t>(bytes[3 * i + 1]);
    palette[i].blue = static_cast<uint8_t>(bytes[3 * i + 2]);
  }
  return true;
}

}  // namespace kelvo
