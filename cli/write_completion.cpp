// Writes tavomove-train's bash completion, made from its table of options, to the file given:
// run when tavomove-train is built, so that the completion cannot miss an option.
#include <fstream>
#include <iostream>

#include "cli/train_options.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tavo_write_completion FILE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << TrainCompletion();
  out.close();
  if (!out) {
    std::cerr << "tavo_write_completion: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
