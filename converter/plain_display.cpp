/*
 * Sends failures, warnings and report lines as plain lines through the console's Fail and flushes
 * the console's output stream on Restore; start, number and finish events write nothing.
 */
#include "converter/plain_display.h"

namespace converter {

PlainDisplay::PlainDisplay(const cli::Console& console) : console_(console) {}

void PlainDisplay::Start(const std::string&, const std::string&) {}

void PlainDisplay::ShowNumber(int32_t) {}

void PlainDisplay::Fail(const std::string& message) {
  console_.Fail(message);
}

void PlainDisplay::Warn(const std::string& message) {
  console_.Fail(message);
}

void PlainDisplay::Finish(int32_t) {}

void PlainDisplay::Report(const std::string& line) { console_.Fail(line); }

void PlainDisplay::Restore() { console_.out().flush(); }

}  // namespace converter
