// ferrit: copies every message of one message area into another.
//
//   ferrit INPUT-AREA-ID OUTPUT-AREA-ID
#include <signal.h>

#include <csignal>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

#include "cli/file_size_limit.h"
#include "converter/converter.h"
#include "converter/make_display.h"

namespace {

// The number of the signal that asked the run to stop; 0 while none did.
// The copy loop looks at it between messages, so the areas are left
// consistent. A second signal of the same kind ends the program at once.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void OnStopSignal(int signal_number) {
  g_stop_signal = signal_number;
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  InstallStopHandlers();
  cli::TreatFileSizeLimitAsFullDisk();
  std::unique_ptr<converter::Display> display = converter::MakeDisplay();
  int code = converter::RunFerrit(args, std::cout, *display,
                                  converter::AreaOpeners(), &g_stop_signal);
  std::cout.flush();
  return code;
}
