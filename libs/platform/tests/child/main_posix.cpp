/*
 * Passes every argument after the program name to run_child as raw bytes.
 */
#include "child.hpp"

int main(int argc, char** argv) {
  return run_child(std::vector<std::string>(argv + 1, argv + argc));
}
