/*
 * Runs the importer on the command-line arguments, writing to standard output and error, and exits
 * with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/file_size_limit.h"
#include "importer/importer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::TreatFileSizeLimitAsFullDisk();
  int code = importer::RunPostello(args, cli::Console(std::cout, std::cerr));
  std::cout.flush();
  return code;
}
