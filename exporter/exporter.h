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

#include "cli/area_opener.h"
#include "cli/console.h"
#include "msgbase/area.h"

namespace exporter {

using AreaOpener = cli::AreaOpener;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitOutputFile = 3;
constexpr int kExitArea = 4;
constexpr int kExitUnreadable = 5;

// Runs the exporter on the arguments (without the program name); normal
// lines go to the console's output, failure lines through its Fail.
// Returns the exit code. The output file and the area are used and shown
// with the names as typed. The area is opened first; the export is
// written beside the output and takes its place when it ends (also with
// exit code 5), so that on exit codes 3 and 4 an existing output is
// untouched. With `on_terminal` the console's output is a terminal and
// shows the progress on one line that is rewritten; otherwise it shows no
// per-message lines.
int RunSpoolard(const std::vector<std::string>& args, const cli::Console& console,
                const AreaOpener& open_area = AreaOpener::Open(),
                bool on_terminal = false);

}  // namespace exporter

#endif  // EXPORTER_EXPORTER_H_
