// The converter's main flow: copies every message of one area into
// another, over the MsgBase interface only.
#ifndef CONVERTER_CONVERTER_H_
#define CONVERTER_CONVERTER_H_

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/area_opener.h"
#include "converter/display.h"
#include "msgbase/area.h"

namespace converter {

// Exit codes of a run.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoInput = 4;
constexpr int kExitNoOutput = 5;
constexpr int kExitNotSaved = 6;
// Every other message was copied, but at least one could not be read.
constexpr int kExitUnreadable = 7;
constexpr int kExitSignalBase = 128;  // + the signal number

// How the two areas are opened: an area variable and an identifier as the
// user typed it, true when the area is open. Tests put in-memory areas
// here.
using AreaOpener = cli::AreaOpener;
struct AreaOpeners {
  AreaOpener input = AreaOpener::Open();
  AreaOpener output = AreaOpener::OpenOrCreate();
};

// Runs the converter. `args` are the command-line arguments without the
// program name. The usage text (also for --help) and the --version line go
// to `console`; everything shown after
// the start goes through `display`. When `stop_signal` is given and becomes
// non-zero, the run ends after the message in hand and returns 128 + its
// value. Returns the exit code.
int RunFerrit(const std::vector<std::string>& args, std::ostream& console,
              Display& display, const AreaOpeners& openers = AreaOpeners(),
              const volatile std::sig_atomic_t* stop_signal = nullptr);

}  // namespace converter

#endif  // CONVERTER_CONVERTER_H_
