// kelvo-mesh: kelvo with the mesh commands in the process itself. kelvo runs it for
// --export-gltf and --import-mesh, so that its other runs never load the mesh libraries.
#include "app/mesh_commands.h"
#include "app/program.h"

int main(int argc, char** argv) {
  kelvo::Services services = kelvo::DefaultServices();
  services.meshCommand = [](const char* const*, const kelvo::CommandLine& line, std::ostream* out,
                            std::ostream* errors) {
    return kelvo::RunMeshCommand(line, out, errors);
  };
  return kelvo::RunProgram(argc, argv, services);
}
