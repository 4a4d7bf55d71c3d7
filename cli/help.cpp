#include "cli/help.h"

namespace cli {

void PrintHelp(std::ostream& out, const HelpText& help) {
  out << "Usage: " << help.program << " " << help.synopsis << "\n";
  for (const std::string& line : help.about) out << line << "\n";
  out << "\n"
      << "An area is a format letter (either case) followed by its path:\n"
      << "  F/var/spool/fido/netmail         *.MSG: the directory of numbered files\n"
      << "  J/var/spool/fido/jam/general     JAM: the path and base name of its files\n"
      << "  S/var/spool/fido/squish/general  Squish: the path and base name of its files\n"
      << "  H001/var/spool/fido/hudson       Hudson: board 001 to 200, then the base directory\n"
      << "  E0001/var/spool/fido/ezy         Ezy: area 0001 to 1000, then the base directory\n"
      << "\n"
      << "Examples:\n";
  for (const std::string& example : help.examples) out << "  " << example << "\n";
  out << "\n"
      << "Options:\n"
      << "  -h, --help  show this text\n"
      << "  --version   show the version\n"
      << "\n"
      << "Exit status:\n";
  for (const auto& status : help.statuses) {
    out << "  " << status.first << "  " << status.second << "\n";
  }
  out << "\n"
      << "See man " << help.program << ".\n";
}

}  // namespace cli
