#include <cstdio>

int main() {
  std::puts("KELVO");
  return 1;
}
