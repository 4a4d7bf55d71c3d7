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
// The progress box: "n of N" and the percentage on one row, the bar on
// the row below, both kProgressWidth cells wide.
constexpr int kProgressColumn = 41;
constexpr int kCountRow = 20;
constexpr int kBarRow = 21;
constexpr int kProgressWidth = 28;
// The title box's row that names the version.
constexpr int kVersionRow = 17;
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

// An identifier as the panel shows it, as typed: at most 28 characters
// (UTF-8 characters count as one), a longer one shortened in the middle
// with an ellipsis; control characters and escape bytes turned into '?'
// so that no argument can send commands to the terminal.
std::string PanelIdentifier(const std::string& id);
// A message number right-aligned with blanks in 6 columns; a longer
// number keeps its first 6 characters.
std::string PanelNumber(int32_t number);
// How far the copy is: "17 of 20" on the left and the percentage on the
// right of kProgressWidth columns; a bar of as many cells, full blocks
// for the part done and light shade for the rest (UTF-8).
int PanelPercent(int32_t done, int32_t total);
std::string PanelCount(int32_t done, int32_t total);
std::string PanelBar(int32_t done, int32_t total);

// Writes `text` (UTF-8) from (column, row) on, one cell per character,
// in `attr`, without wrapping past the end of the row. The screen's cursor and attribute are left as the
// text leaves them.
void WriteAt(Screen* screen, int column, int row, const std::string& text,
             uint8_t attr);

}  // namespace converter

#endif  // CONVERTER_PANEL_H_
