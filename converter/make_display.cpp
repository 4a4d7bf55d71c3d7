#include "converter/make_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "converter/plain_display.h"
#include "converter/tty_display.h"

namespace converter {

std::unique_ptr<Display> MakeDisplay() {
  // The panel needs a terminal of at least 80 x 25; anything else (a pipe,
  // a file, a small window) gets plain lines without escape sequences.
  struct winsize size {};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col >= 80 && size.ws_row >= 25) {
    return std::make_unique<TtyDisplay>(STDOUT_FILENO, size.ws_col, size.ws_row);
  }
  return std::make_unique<PlainDisplay>(std::cout);
}

}  // namespace converter
