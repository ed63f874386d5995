// libFuzzer target: the whole export on random valid but extreme actors (fuzz_export_checks.h).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_export_checks.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The export writes into the current directory: a folder of its own, in memory where there is
  // one. (So corpus and artifact paths on the command line must be absolute.)
  std::string dir = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : "/tmp") +
                    "/kelvo-fuzz-export-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem =
      kelvo::fuzz::CheckExport(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
