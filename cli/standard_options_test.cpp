/*
 * Checks three things. Only the exact spellings of the standard options count, and the first one
 * found wins. The version line is the program name, a space and a three-part numeric version.
 * Console keeps failure lines off the normal output, yet keeps their order when both share one
 * stream.
 */
#include "cli/standard_options.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/console.h"

namespace cli {
namespace {

TEST(StandardOptionsTest, OnlyTheExactSpellingsCount) {
  struct Case {
    std::vector<std::string> args;
    StandardOption want;
  } cases[] = {
      {{}, StandardOption::kNone},
      {{"-h"}, StandardOption::kHelp},
      {{"--help"}, StandardOption::kHelp},
      {{"--version"}, StandardOption::kVersion},
      {{"*.txt", "/AFmail", "--help"}, StandardOption::kHelp},
      {{"--version", "-h"}, StandardOption::kVersion},  // the first one counts
      {{"-h", "--version"}, StandardOption::kHelp},
      // Switches and names that merely look alike keep their meaning.
      {{"-H"}, StandardOption::kNone},
      {{"/h"}, StandardOption::kNone},
      {{"/?"}, StandardOption::kNone},
      {{"-help"}, StandardOption::kNone},
      {{"--helpme"}, StandardOption::kNone},
      {{"-hFoo"}, StandardOption::kNone},
      {{"--Version"}, StandardOption::kNone},
      {{"F/mail/-h"}, StandardOption::kNone},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Each case's arguments are joined into the failure message, so a failing expectation shows
    // which argument list caused it.
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(FindStandardOption(c.args), c.want) << joined;
  }
}

TEST(StandardOptionsTest, VersionLineNamesProgramAndVersion) {
  EXPECT_TRUE(std::regex_match(ToolkitVersion(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << ToolkitVersion();
  EXPECT_EQ(VersionLine("ferrit"), std::string("ferrit ") + ToolkitVersion());
}

TEST(ConsoleTest, FailureLinesGoToTheErrorStreamOnly) {
  std::ostringstream out, err;
  Console console(out, err);
  console.out() << "Exporting to X\n";
  console.Fail("Unable to open message base");
  EXPECT_EQ(out.str(), "Exporting to X\n");
  EXPECT_EQ(err.str(), "Unable to open message base\n");

  // With one stream for both, Fail skips its flush of the normal output, and the lines appear
  // exactly in the order written.
  std::ostringstream both;
  Console merged(both);
  merged.out() << "1\n";
  merged.Fail("bad");
  merged.out() << "2\n";
  EXPECT_EQ(both.str(), "1\nbad\n2\n");
}

}  // namespace
}  // namespace cli
