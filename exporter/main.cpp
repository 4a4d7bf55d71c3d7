/*
 * Runs the spoolard export with the command-line arguments after the program name, printing to
 * standard output and error, and returns its exit code.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/file_size_limit.h"
#include "exporter/exporter.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::TreatFileSizeLimitAsFullDisk();
  const bool on_terminal = isatty(STDOUT_FILENO) != 0;
  int code = exporter::RunSpoolard(args, cli::Console(std::cout, std::cerr),
                                   exporter::AreaOpener::Open(), on_terminal);
  std::cout.flush();
  return code;
}
