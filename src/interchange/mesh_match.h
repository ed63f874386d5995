// Whether a glTF mesh still holds the triangles KELVO wrote for a Limb: the same positions,
// faces, colours and texture coordinates, whatever attributes a modeller added on its way through
// and however it ordered, shared or grouped the vertices.
#pragma once

#include <tiny_gltf.h>

#include <vector>

#include "interchange/interchange.h"

namespace kelvo {

bool MeshHoldsParts(const tinygltf::Model& model, const tinygltf::Mesh& mesh,
                    const std::vector<MeshPart>& parts);

}  // namespace kelvo
