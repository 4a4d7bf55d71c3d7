// Postello: posts text files as new messages.
//
//   postello [pattern] [switches]
//
// Each file that matches the pattern becomes one message of the area given
// by /A or %A; one console line tells what happened to each file. Exit code
// 1 without arguments (usage), else 0 whatever happened to the files.
#ifndef IMPORTER_IMPORTER_H_
#define IMPORTER_IMPORTER_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "importer/settings.h"
#include "msgbase/area.h"

namespace importer {

using AreaOpener = std::function<bool(msgbase::Area&, const std::string&)>;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;

// Runs the importer on the arguments (without the program name), writing
// its console lines to `console`; returns the exit code.
int RunPostello(const std::vector<std::string>& args, std::ostream& console,
                const AreaOpener& open_area = msgbase::OpenArea);

// Posts one text file (its full name) with the settings, which its
// directives change. True when the message was stored.
bool ImportFile(const std::string& name, Settings* settings,
                std::ostream& console, const AreaOpener& open_area);

}  // namespace importer

#endif  // IMPORTER_IMPORTER_H_
