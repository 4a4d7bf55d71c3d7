// Shows a cell screen on a Linux terminal. Characters go out as UTF-8
// (code page 437 mapped to the matching Unicode characters), attributes as
// ANSI colour sequences, and the cursor is placed where the screen has it.
//
// The presenter remembers what it last showed and writes only the cells
// that changed since, so rewriting a number in one box costs a few bytes,
// not a repaint. It produces text; the caller writes it to the terminal.
#ifndef CONVERTER_TERMINAL_H_
#define CONVERTER_TERMINAL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "converter/screen.h"

namespace converter {

// The Unicode character a code page 437 byte is shown as. Byte 0 shows as
// a blank; the other control bytes show as their code page 437 pictures
// (so no cell ever sends a control character to the terminal).
char32_t Cp437ToUnicode(uint8_t byte);
// Appends `cp` encoded as UTF-8.
void AppendUtf8(char32_t cp, std::string* out);

// The select-graphic-rendition sequence for a cell attribute: bright is
// shown with the bright foreground colours, blink as blink.
std::string AttributeSgr(uint8_t attr);

class TerminalPresenter {
 public:
  // `colour` false shows every cell without colour sequences (NO_COLOR, or
  // a terminal without colours): the characters and the cursor only.
  explicit TerminalPresenter(bool colour = true) : colour_(colour) {}

  // Starts showing: resets colours, hides the cursor, clears the terminal
  // and forgets what was shown, so the next Present draws every cell.
  std::string Begin();
  // The bytes that bring the terminal from what was shown last to
  // `screen`, cursor included; empty when nothing changed.
  std::string Present(const Screen& screen);
  // Leaves the terminal usable: shows what is left to show, places the
  // cursor where `screen` has it, resets the colours and shows the cursor.
  std::string End(const Screen& screen);

 private:
  static std::string MoveTo(int column, int row);

  std::vector<Cell> shown_;
  int shown_columns_ = 0;
  int shown_rows_ = 0;
  bool colour_;
  int sgr_attr_ = -1;       // attribute the terminal draws with; -1 unknown
  int cursor_column_ = 0;   // terminal cursor; 0 unknown
  int cursor_row_ = 0;
};

}  // namespace converter

#endif  // CONVERTER_TERMINAL_H_
