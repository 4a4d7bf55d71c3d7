// What the importer posts with: sender, recipient, subject, area,
// addresses and flags. Command-line switches set them first; "%" directive
// lines inside the text files change them for the rest of the run.
#ifndef IMPORTER_SETTINGS_H_
#define IMPORTER_SETTINGS_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "msgbase/core/net_addr.h"

namespace importer {

constexpr size_t kNameLimit = 50;      // sender and recipient
constexpr size_t kSubjectLimit = 100;
constexpr size_t kAddressLimit = 128;  // address text before parsing

struct Settings {
  std::string area;  // area identifier, never cut (it holds a path)
  std::string from_name = "T W Msg Import";
  std::string to_name = "All";
  std::string subject = "Automatic Message";
  std::string pattern = "Postello.Txt";
  msgbase::NetAddr orig;
  msgbase::NetAddr dest;
  bool is_private = false;  // set only; nothing clears it
  bool erase = false;       // set only
};

// Applies the setting selected by `letter` (either case: A D E F O P S T)
// with its value, cutting the value to the setting's limit. False, and
// nothing changed, for any other letter.
bool ApplySetting(char letter, const std::string& value, Settings* settings);

// True when the text line is a directive ("%" and one of the setting
// letters); it is then applied and does not become message text.
bool ApplyDirective(const std::string& line, Settings* settings);

// True when the argument is a switch. Arguments starting with "-" are;
// an argument starting with "/" is one unless it is an absolute path: it
// names an existing file, or the part before its last "/" (when that "/"
// is not its first character) is an existing directory.
bool IsSwitch(const std::string& arg);

// Reads the command line in order: switches change the settings, any other
// argument replaces the pattern. An unknown switch is reported as a
// failure line ("Invalid cmd line param: " and the argument) and skipped;
// false when there was one.
bool ParseArguments(const std::vector<std::string>& args, Settings* settings,
                    const cli::Console& console);

}  // namespace importer

#endif  // IMPORTER_SETTINGS_H_
