// The options every program of the toolkit answers the same way: --help
// (or -h) prints the program's usage text to standard output and --version
// prints the program's name and the toolkit's version; both end the run
// with exit status 0. Every other argument keeps its program's meaning.
#ifndef CLI_STANDARD_OPTIONS_H_
#define CLI_STANDARD_OPTIONS_H_

#include <string>
#include <vector>

namespace cli {

enum class StandardOption { kNone, kHelp, kVersion };

// The first standard option among the arguments, wherever it stands; an
// argument counts only when it is exactly "--help", "-h" or "--version".
StandardOption FindStandardOption(const std::vector<std::string>& args);

// The toolkit's version, as the build set it ("1.2.3").
const char* ToolkitVersion();

// "<program> <version>", the line --version prints.
std::string VersionLine(const std::string& program);

}  // namespace cli

#endif  // CLI_STANDARD_OPTIONS_H_
