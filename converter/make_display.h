// Chooses what the converter shows: the display that fits standard output.
#ifndef CONVERTER_MAKE_DISPLAY_H_
#define CONVERTER_MAKE_DISPLAY_H_

#include <memory>

#include "converter/display.h"

namespace converter {

// The smallest terminal the panel is drawn on. The panel takes 23 rows;
// the row below it holds the closing message.
constexpr int kMinPanelColumns = 80;
constexpr int kMinPanelRows = 24;

enum class DisplayKind {
  kPlain,            // no escape sequences at all
  kPanel,            // the panel in colour
  kMonochromePanel,  // the panel without colour sequences
};

// What decides the display: whether standard output is a terminal, its
// size, and the environment variables TERM and NO_COLOR (null when unset).
struct TerminalFacts {
  bool is_terminal = false;
  int columns = 0;
  int rows = 0;
  const char* term = nullptr;
  const char* no_color = nullptr;
};

// The panel needs a terminal of at least 80 x 24 that understands ANSI
// cursor control: TERM unset, "dumb" or a name the renderer does not know
// gets plain output. A terminal known to have no colours, or NO_COLOR set
// to a non-empty value, gets the panel without colours.
DisplayKind ChooseDisplay(const TerminalFacts& facts);

// Making the display shows nothing yet: the screen is touched only from
// Display::Start on, so a run that prints its usage leaves it alone.
std::unique_ptr<Display> MakeDisplay();

}  // namespace converter

#endif  // CONVERTER_MAKE_DISPLAY_H_
