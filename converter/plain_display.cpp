#include "converter/plain_display.h"

namespace converter {

PlainDisplay::PlainDisplay(std::ostream& out) : out_(out) {}

void PlainDisplay::Start(const std::string&, const std::string&) {}

void PlainDisplay::ShowNumber(int32_t) {}

void PlainDisplay::Fail(const std::string& message) {
  out_ << message << '\n';
  out_.flush();
}

void PlainDisplay::Finish(int32_t) {}

void PlainDisplay::Restore() { out_.flush(); }

}  // namespace converter
