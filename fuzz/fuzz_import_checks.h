// What the mesh import must hold to on any file: it ends with the limb's mesh file written or
// with an error that names the file and leaves the mesh file as it was; a written mesh file
// reads back within a limb's 127 polygons. The first byte of an input picks the format (the
// file name's ending), the rest is the file. Shared by the fuzz target and the corpus replay.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "interchange/interchange.h"
#include "model/file_formats.h"
#include "model/files.h"

namespace kelvo::fuzz {

constexpr std::string_view kImportEndings[] = {".obj", ".gltf", ".glb", ".ply", ".stl"};
constexpr const char* kImportLimb = "gun";

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteWhole(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `work`: a folder holding model/ (the palette and the limb's mesh file of a model) for the
// import to write into.
inline std::string CheckImport(std::string_view input, const std::string& work) {
  if (input.empty()) return "";
  const std::string_view ending =
      kImportEndings[static_cast<uint8_t>(input[0]) % std::size(kImportEndings)];
  const std::string file = work + "/input" + std::string(ending);
  WriteWhole(file, input.substr(1));
  const std::string model = work + "/model/";
  const int limb = LimbNamed(kImportLimb);
  const std::string meshPath = model + kLimbTable[limb].meshFile;
  const std::string before = ReadWhole(meshPath);
  MeshImportRequest request;
  request.file = file;
  request.limb = kImportLimb;
  request.append = (input.size() & 1) != 0;
  MeshImportReport report;
  std::string error;
  if (!ImportMesh(request, model, &report, &error)) {
    if (error.rfind(file + ":", 0) != 0) return "error does not name the file: " + error;
    if (ReadWhole(meshPath) != before) return "a refused import changed the mesh file";
    return "";
  }
  const std::string written = ReadWhole(meshPath);
  auto actor = std::make_unique<Actor>();
  if (!ParseMesh(written, meshPath, limb, *actor, &error)) {
    return "the written mesh file does not read back: " + error;
  }
  if (actor->polygonCount[limb] != report.polygons || report.polygons > kMaxPolygons) {
    return "the written mesh file holds another number of polygons than reported";
  }
  WriteWhole(meshPath, before);  // the next input starts from the same model
  return "";
}

}  // namespace kelvo::fuzz
