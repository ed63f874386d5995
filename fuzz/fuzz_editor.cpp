// libFuzzer target: random key sequences through the editor's key handler and its screen on a
// small actor (fuzz_whole_checks.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_whole_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      kelvo::fuzz::CheckEditorKeys(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
