/*
 * Finds --help, -h or --version by exact comparison in argument order, and builds the --version
 * line from the version the build defines; the build stops with an error if that definition is
 * missing.
 */
#include "cli/standard_options.h"

#ifndef MSGBASE_TOOLKIT_VERSION
#error "the build defines MSGBASE_TOOLKIT_VERSION (the project's version)"
#endif

namespace cli {

StandardOption FindStandardOption(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return StandardOption::kHelp;
    if (arg == "--version") return StandardOption::kVersion;
  }
  return StandardOption::kNone;
}

const char* ToolkitVersion() { return MSGBASE_TOOLKIT_VERSION; }

std::string VersionLine(const std::string& program) {
  return program + " " + ToolkitVersion();
}

}  // namespace cli
