// Postello: posts text files as new messages.
//
//   postello [pattern] [switches]
//
// Each file that matches the pattern becomes one message of the area given
// by /A or %A; one console line tells what happened to each file, and the
// exit status tells whether every file reached a message (below).
#ifndef IMPORTER_IMPORTER_H_
#define IMPORTER_IMPORTER_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/area_opener.h"
#include "cli/console.h"
#include "importer/settings.h"
#include "msgbase/area.h"

namespace importer {

// How the area is opened; by default it is created when it does not
// exist (in a directory that must).
using AreaOpener = cli::AreaOpener;

// Exit statuses. A run goes on with the next file after a failure and ends
// with the highest status that one of its files earned.
constexpr int kExitOk = 0;          // every matched file stored
constexpr int kExitUsage = 1;       // no arguments, or an unknown switch:
                                    // the usage text
constexpr int kExitNoArea = 2;      // the area could not be opened for a file
constexpr int kExitNotStored = 3;   // a text file could not be read, or its
                                    // message could not be saved
constexpr int kExitNoFiles = 4;     // the pattern matched no file

// What became of one text file.
enum class ImportResult {
  kStored,
  kTextUnreadable,  // the text file could not be opened
  kNoArea,          // the area could not be opened
  kNotSaved,        // WriteMessage failed
};

// The exit status one file's result calls for.
int ExitStatusOf(ImportResult result);

// Runs the importer on the arguments (without the program name); normal
// lines go to the console's output, failure lines through its Fail.
// Returns the exit status. The area is opened as a writer opens it: a
// missing one is made.
int RunPostello(const std::vector<std::string>& args, const cli::Console& console,
                const AreaOpener& open_area = AreaOpener::OpenOrCreate());

// Posts one text file (its full name) with the settings, which its
// directives change.
ImportResult ImportFile(const std::string& name, Settings* settings,
                        const cli::Console& console, const AreaOpener& open_area);

}  // namespace importer

#endif  // IMPORTER_IMPORTER_H_
