// What the converter shows while it runs. The main flow talks only to this
// interface: a full-screen panel on a terminal, or plain lines when the
// output is a pipe, a file or a small terminal.
#ifndef CONVERTER_DISPLAY_H_
#define CONVERTER_DISPLAY_H_

#include <cstdint>
#include <string>

namespace converter {

class Display {
 public:
  virtual ~Display() = default;

  // Draws the panel and writes the two identifiers, as typed, into it.
  virtual void Start(const std::string& input_id,
                     const std::string& output_id) = 0;
  // How many messages the input holds, as far as can be told without
  // walking it; the progress counts towards it. Default: ignored.
  virtual void SetTotal(int32_t /*total*/) {}
  // The number of the input message being copied; each call is one more
  // message on the way to the total.
  virtual void ShowNumber(int32_t number) = 0;
  // A failure message, at column 1 of row 25 on the panel; ends the line
  // and restores the text attribute found at start.
  virtual void Fail(const std::string& message) = 0;
  // A failure that does not end the run (a message that could not be read
  // and is skipped): on the panel a line at column 1 of row 25, where the
  // next one replaces it; in plain mode a line on the error stream.
  virtual void Warn(const std::string& message) = 0;
  // A normal end: restores the attribute and leaves the cursor at column 1
  // of row 25. `copied` is the number of messages stored.
  virtual void Finish(int32_t copied) = 0;
  // One line of the report after a normal end (what the output could not
  // keep): on the panel the lines follow each other below it; in plain
  // mode a line on the error stream. Default: as a warning.
  virtual void Report(const std::string& line) { Warn(line); }
  // Leaves the terminal usable (attributes reset, cursor shown). Safe to
  // call more than once and from the program's exit path.
  virtual void Restore() = 0;
};

}  // namespace converter

#endif  // CONVERTER_DISPLAY_H_
