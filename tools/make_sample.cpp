// Writes the bundled sample actor into a data directory (default data/sample/).
#include <cstdio>
#include <filesystem>
#include <string>

#include "sample_actor.h"

int main(int argc, char** argv) {
  std::string directory = argc > 1 ? argv[1] : "data/sample/";
  if (!directory.empty() && directory.back() != '/') directory += '/';
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  std::string error;
  if (!kelvo::sample::WriteSample(directory, &error)) {
    std::fprintf(stderr, "make_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
