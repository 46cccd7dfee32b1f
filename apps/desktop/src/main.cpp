/*
 * Passes the command-line arguments straight to program_entry; falling off the end of main returns
 * 0.
 */
#include "startup.hpp"

int main(int argc, char** argv) {
  quarvelin::desktop::program_entry(argc, argv);
}
