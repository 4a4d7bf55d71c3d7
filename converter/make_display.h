// Chooses what the converter shows: the display that fits standard output.
#ifndef CONVERTER_MAKE_DISPLAY_H_
#define CONVERTER_MAKE_DISPLAY_H_

#include <memory>

#include "converter/display.h"

namespace converter {

// Making the display shows nothing yet: the screen is touched only from
// Display::Start on, so a run that prints its usage leaves it alone.
std::unique_ptr<Display> MakeDisplay();

}  // namespace converter

#endif  // CONVERTER_MAKE_DISPLAY_H_
