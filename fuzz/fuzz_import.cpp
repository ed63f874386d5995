// libFuzzer target: the mesh import (OBJ, glTF, GLB, PLY, STL) on arbitrary files, through the
// entry --import-mesh uses (fuzz_import_checks.h).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_import_checks.h"

namespace {

std::string& Work() {
  static std::string work;
  return work;
}

}  // namespace

// Assimp's readers leak what they had built when a file turns out malformed part way (its OBJ
// reader on a vertex of too few coordinates); that is the library's, not the import's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A folder of its own, in memory where there is one, with the sample's palette and gun mesh.
  std::string dir = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : "/tmp") +
                    "/kelvo-fuzz-import-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  namespace fs = std::filesystem;
  const fs::path sample = fs::path(KELVO_SOURCE_DIR) / "data" / "sample";
  fs::create_directory(fs::path(dir) / "model");
  for (const char* name : {kelvo::kPaletteFile, "gun.dat"}) {
    fs::copy_file(sample / name, fs::path(dir) / "model" / name);
  }
  Work() = dir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      kelvo::fuzz::CheckImport(std::string_view(reinterpret_cast<const char*>(data), size), Work());
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
