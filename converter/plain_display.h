// The display for output that is not a terminal (a pipe, a file, cron) or
// a terminal too small for the panel: no panel and no escape sequences.
// Failure messages are plain lines; a normal run writes nothing.
#ifndef CONVERTER_PLAIN_DISPLAY_H_
#define CONVERTER_PLAIN_DISPLAY_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "converter/display.h"

namespace converter {

class PlainDisplay : public Display {
 public:
  // Writes to `out` (standard output in the program).
  explicit PlainDisplay(std::ostream& out);

  void Start(const std::string& input_id,
             const std::string& output_id) override;
  void ShowNumber(int32_t number) override;
  void Fail(const std::string& message) override;
  void Finish(int32_t copied) override;
  void Restore() override;

 private:
  std::ostream& out_;
};

}  // namespace converter

#endif  // CONVERTER_PLAIN_DISPLAY_H_
