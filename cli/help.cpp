/*
 * Writes a program's --help text in a fixed order: its usage and about lines, a shared block on
 * area identifiers, its examples, the two standard options, its exit statuses, and a pointer to
 * its manual page.
 */
#include "cli/help.h"

namespace cli {

void PrintHelp(std::ostream& out, const HelpText& help) {
  out << "Usage: " << help.program << " " << help.synopsis << "\n";
  for (const std::string& line : help.about) out << line << "\n";
  out << "\n"
      << "An area is a format letter (either case) followed by its path:\n"
      << "  F/var/spool/fido/netmail         *.MSG: directory of numbered files\n"
      << "  J/var/spool/fido/jam/general     JAM: directory and base name\n"
      << "  S/var/spool/fido/squish/general  Squish: directory and base name\n"
      << "  H001/var/spool/fido/hudson       Hudson: board 001-200, base directory\n"
      << "  E0001/var/spool/fido/ezy         Ezy: area 0001-1000, base directory\n"
      << "\n"
      << "Examples:\n";
  for (const std::string& example : help.examples) out << "  " << example << "\n";
  out << "\n"
      << "Options:\n"
      << "  -h, --help  show this text\n"
      << "  --version   show the version\n"
      << "\n"
      << "Exit status:\n";
  // Each pair prints as its number and then its meaning, indented by two spaces, so {1, "cannot
  // open"} gives "  1  cannot open".
  for (const auto& status : help.statuses) {
    out << "  " << status.first << "  " << status.second << "\n";
  }
  out << "\n"
      << "See man " << help.program << ".\n";
}

}  // namespace cli
