// The --help text of the programs: a Linux synopsis, what the program
// does, the area identifiers with Linux paths, the exit statuses and where
// the manual is. (The usage block printed when arguments are missing is
// each program's own and stays as it always was.)
#ifndef CLI_HELP_H_
#define CLI_HELP_H_

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct HelpText {
  std::string program;                // "ferrit"
  std::string synopsis;               // "INPUT-AREA OUTPUT-AREA"
  std::vector<std::string> about;     // what it does, one line each
  std::vector<std::string> examples;  // command lines
  std::vector<std::pair<int, std::string>> statuses;
};

void PrintHelp(std::ostream& out, const HelpText& help);

}  // namespace cli

#endif  // CLI_HELP_H_
