// kelvo --export-gltf FILE DIR and kelvo --import-mesh FILE --limb NAME DIR: the actor's meshes
// to and from a modeller, each a run of its own that ends when the file is written. Only
// kelvo-mesh (and the tests) link this; kelvo runs kelvo-mesh for them.
#pragma once

#include <iosfwd>

#include "app/command_line.h"

namespace kelvo {

// 0 with what was written on `out`; 2 with the reason on `errors`. Warns first of the command
// line's words it leaves unused.
int RunMeshCommand(const CommandLine& line, std::ostream* out, std::ostream* errors);

}  // namespace kelvo
