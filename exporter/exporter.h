// Spoolard: writes every message of one area, in number order, to a text
// file.
//
//   spoolard OUTPUT.TXT AREA-ID
//
// Exit codes: 0 done; 1 fewer than two arguments (usage); 3 the output file
// could not be created, or a write to it or its closing failed (the export
// stops at the first failed write); 4 the area could not be opened; 5 every
// other message was exported, but at least one could not be read.
#ifndef EXPORTER_EXPORTER_H_
#define EXPORTER_EXPORTER_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "msgbase/area.h"

namespace exporter {

using AreaOpener = std::function<bool(msgbase::Area&, const std::string&)>;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitOutputFile = 3;
constexpr int kExitArea = 4;
constexpr int kExitUnreadable = 5;

// Runs the exporter on the arguments (without the program name); normal
// lines go to the console's output, failure lines through its Fail.
// Returns the exit code. The output file and the area are opened with the
// names as given; the console shows the output name upper-cased.
int RunSpoolard(const std::vector<std::string>& args, const cli::Console& console,
                const AreaOpener& open_area = msgbase::OpenArea);

}  // namespace exporter

#endif  // EXPORTER_EXPORTER_H_
