#include "converter/make_display.h"

#include <iostream>

#include "converter/plain_display.h"

namespace converter {

std::unique_ptr<Display> MakeDisplay() {
  return std::make_unique<PlainDisplay>(std::cout);
}

}  // namespace converter
