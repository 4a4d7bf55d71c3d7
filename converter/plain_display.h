// The display for output that is not a terminal (a pipe, a file, cron), a
// terminal too small for the panel or one without cursor control: no panel
// and no escape sequences. Failure messages are plain lines on the error
// stream; a normal run writes nothing but the lines of its report.
#ifndef CONVERTER_PLAIN_DISPLAY_H_
#define CONVERTER_PLAIN_DISPLAY_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "cli/console.h"
#include "converter/display.h"

namespace converter {

class PlainDisplay : public Display {
 public:
  // Failure lines go through the console's Fail (standard error in the
  // program).
  explicit PlainDisplay(const cli::Console& console);

  void Start(const std::string& input_id,
             const std::string& output_id) override;
  void ShowNumber(int32_t number) override;
  void Fail(const std::string& message) override;
  void Warn(const std::string& message) override;
  void Finish(int32_t copied) override;
  void Report(const std::string& line) override;
  void Restore() override;

 private:
  cli::Console console_;
};

}  // namespace converter

#endif  // CONVERTER_PLAIN_DISPLAY_H_
