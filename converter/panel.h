// The converter's status panel: a full screen of frames, labels and a small
// castle, kept as text lines with embedded ANSI colour sequences and drawn
// through the renderer. The converter then writes the two area identifiers
// and the running message number into the panel's boxes.
#ifndef CONVERTER_PANEL_H_
#define CONVERTER_PANEL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "converter/ansi.h"
#include "converter/screen.h"

namespace converter {

// Places the converter writes to (column, row from 1) and their look.
constexpr int kInputIdColumn = 41;
constexpr int kInputIdRow = 4;
constexpr int kOutputIdColumn = 41;
constexpr int kOutputIdRow = 12;
constexpr int kNumberColumn = 51;
constexpr int kNumberRow = 20;
constexpr int kMessageRow = 25;
constexpr int kIdentifierWidth = 28;
constexpr int kNumberWidth = 6;
constexpr uint8_t kPanelTextAttribute = 10;  // light green on black

constexpr int kPanelRows = 23;
constexpr int kPanelColumns = 79;

// The text that starts the panel: cyan on black, clear the screen.
const std::string& PanelIntro();
// The panel's rows, each drawn with WriteAnsiLine after the intro.
const std::vector<std::string>& PanelRows();
// Draws the whole panel; the cursor ends at column 1 of row 24.
void DrawPanel(AnsiRenderer* renderer);

// An identifier as the panel shows it: at most 28 characters, control
// characters and escape bytes turned into '?' so that no argument can
// send commands to the terminal.
std::string PanelIdentifier(const std::string& id);
// A message number right-aligned with blanks in 6 columns; a longer
// number keeps its first 6 characters.
std::string PanelNumber(int32_t number);

// Writes `text` from (column, row) on, in `attr`, without wrapping past
// the end of the row. The screen's cursor and attribute are left as the
// text leaves them.
void WriteAt(Screen* screen, int column, int row, const std::string& text,
             uint8_t attr);

}  // namespace converter

#endif  // CONVERTER_PANEL_H_
