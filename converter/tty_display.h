// The converter's display on a terminal: the full-screen panel drawn into a
// cell screen and shown through the terminal presenter.
#ifndef CONVERTER_TTY_DISPLAY_H_
#define CONVERTER_TTY_DISPLAY_H_

#include <cstdint>
#include <string>

#include "converter/ansi.h"
#include "converter/display.h"
#include "converter/music.h"
#include "converter/screen.h"
#include "converter/terminal.h"

namespace converter {

class TtyDisplay : public Display {
 public:
  // Shows on file descriptor `fd`, a terminal of `columns` x `rows` (the
  // cell screen takes that size within its bounds); `colour` false draws
  // the panel without colours.
  TtyDisplay(int fd, int columns, int rows, bool colour = true);
  ~TtyDisplay() override;

  TtyDisplay(const TtyDisplay&) = delete;
  TtyDisplay& operator=(const TtyDisplay&) = delete;

  void Start(const std::string& input_id, const std::string& output_id) override;
  void SetTotal(int32_t total) override;
  void ShowNumber(int32_t number) override;
  void Fail(const std::string& message) override;
  void Warn(const std::string& message) override;
  void Finish(int32_t copied) override;
  void Report(const std::string& line) override;
  void Restore() override;

  const Screen& screen() const { return screen_; }

 private:
  void Show();
  void Emit(const std::string& bytes);
  int MessageRow() const;
  // Writes the message at column 1 of the message row, in the panel's text
  // attribute; the cursor stays after it.
  void WriteMessageLine(const std::string& message);
  // A warning on the message row moves up one line (the screen scrolls),
  // so that what comes next does not cover it.
  void KeepWarning();

  int fd_;
  Screen screen_;
  MusicPlayer player_;
  AnsiRenderer renderer_;
  TerminalPresenter presenter_;
  uint8_t start_attribute_;
  bool started_ = false;
  bool ended_ = false;  // Fail or Finish placed the cursor
  bool warned_ = false;  // the message row holds the last warning
  bool restored_ = false;
  int32_t total_ = 0;  // the input's messages, as told by SetTotal
  int32_t shown_ = 0;  // messages begun so far
};

}  // namespace converter

#endif  // CONVERTER_TTY_DISPLAY_H_
