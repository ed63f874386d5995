// What a mesh file must hold to before any library reads it. The libraries trust what a file
// says: an index past an array, a count of a hundred million vertices in a file of a few bytes,
// JSON nested thirty thousand deep, a buffer named by a path outside the file's folder. These
// checks read the file's own bytes and refuse such files with a message that names the file and
// what is wrong, so the readers only ever see files whose counts their size can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// Far more than any mesh of 127 polygons needs, and little enough to hold in memory.
constexpr uint64_t kMaxImportBytes = 64ull << 20;
// Vertices, faces, face corners or accessor elements one file may declare: a limb holds 127
// polygons, and this bounds what a reader builds from a file of kMaxImportBytes.
constexpr uint64_t kMaxImportElements = 1u << 18;
// Numbers (coordinates, indices, colours, keys) a glTF file's meshes, animations and skins may
// take from its accessors, each use counted.
constexpr uint64_t kMaxImportValues = 16 * kMaxImportElements;
// OBJ objects or groups, and material libraries, one file may name (the readers look each up
// among those before it).
constexpr uint64_t kMaxImportObjects = 4096;
constexpr uint64_t kMaxMaterialLibraries = 16;
// How deep the XML of a Collada file, or the records or braces of an FBX file, may nest.
constexpr int kMaxTreeDepth = 256;
// JSON of a glTF file: how deep it may nest and how many values it may hold (KELVO's own
// extras for 17 limbs of 127 polygons hold about 150,000).
constexpr int kMaxJsonDepth = 64;
constexpr uint64_t kMaxJsonValues = 1u << 19;

// The mesh formats the import takes, by file name ending (lower case).
constexpr std::string_view kImportFormats[] = {".obj", ".gltf", ".glb", ".fbx",
                                               ".dae", ".ply",  ".stl"};

// Checks the file `path`, whose whole content is `bytes`, in the format its name ends with.
// External files it names (a glTF buffer, an image) must lie inside its folder. False with
// `error` ("path: what is wrong; what to do") for a file no reader should be given.
bool CheckImportFile(const std::string& path, std::string_view bytes, std::string* error);

// Whether `path` lies inside `folder` (both as the file system resolves them, links followed).
bool InsideFolder(const std::string& folder, const std::string& path);

// Text from a file made safe to print: control characters, C1 controls and bytes that are not
// UTF-8 as \xNN, so no escape sequence from a file reaches the terminal.
std::string Printable(std::string_view text);

}  // namespace kelvo
