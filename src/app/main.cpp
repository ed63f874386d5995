/*
 * Runs the program with the default services and returns its exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) {
  return kelvo::RunProgram(argc, argv, kelvo::DefaultServices());
}
