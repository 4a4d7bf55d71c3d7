// A text screen of character cells, as the converter's panel sees it: each
// cell holds a code page 437 character byte and an attribute byte, and the
// console keeps a cursor and a current attribute with which every written
// character is stored.
//
// Attribute byte: bits 0-2 foreground colour, bit 3 bright foreground,
// bits 4-6 background colour, bit 7 blink. Colours: 0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey.
//
// Columns and rows count from 1. Nothing here draws on a real terminal; the
// presenter (terminal.h) shows the cells.
#ifndef CONVERTER_SCREEN_H_
#define CONVERTER_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace converter {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  // A character beyond code page 437 (a name's UTF-8 letters, the
  // ellipsis), shown instead of `ch` when not 0.
  char32_t wide = 0;

  bool operator==(const Cell& other) const {
    return ch == other.ch && attr == other.attr && wide == other.wide;
  }
  bool operator!=(const Cell& other) const { return !(*this == other); }
};

// Screen sizes the console accepts; anything else falls back to 80 x 25.
struct ScreenSize {
  int columns;
  int rows;
};
ScreenSize ClampScreenSize(int columns, int rows);

class Screen {
 public:
  // `columns` and `rows` are taken through ClampScreenSize.
  Screen(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Cursor and the current attribute of the console.
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attr) { attribute_ = attr; }
  // A position outside the screen is ignored and the cursor stays.
  void MoveCursor(int column, int row);
  bool Contains(int column, int row) const;

  // Writes one character the way a console does: carriage return, line
  // feed, backspace and bell keep their console meaning; any other byte is
  // stored with the current attribute and the cursor advances, wrapping to
  // the next line past the last column and scrolling at the bottom.
  void Put(uint8_t ch);

  // Cell access; reads outside the screen give a blank, writes outside the
  // screen are ignored.
  Cell Read(int column, int row) const;
  void Write(int column, int row, Cell cell);

  // Fills the rectangle (both corners included, clipped to the screen)
  // with `ch` in the current attribute.
  void Fill(int left, int top, int right, int bottom, uint8_t ch);
  // Scrolls the rectangle up or down by `lines`, filling the freed lines
  // with blanks in `fill_attr`. `lines` beyond the height clears it.
  void ScrollUp(int left, int top, int right, int bottom, int lines,
                uint8_t fill_attr);
  void ScrollDown(int left, int top, int right, int bottom, int lines,
                  uint8_t fill_attr);
  // Inserts a blank (current attribute) at the position: the cells to its
  // right move one place right and the last one of the line is lost.
  void InsertCell(int column, int row);
  // Deletes the cell at the position: the cells to its right move one
  // place left and a blank in the current attribute fills the last column.
  void DeleteCell(int column, int row);

  // Blanks the whole screen in the current attribute; cursor to 1,1.
  void Clear();
  // Blanks from the cursor to the end of its line.
  void ClearToEndOfLine();

  // Called for the bell character; none by default.
  void set_bell_hook(void (*hook)()) { bell_hook_ = hook; }

 private:
  Cell& At(int column, int row) {
    return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
  }
  const Cell& At(int column, int row) const {
    return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
  }
  void LineFeed();
  // Clips the rectangle to the screen; false when nothing is left.
  bool Clip(int* left, int* top, int* right, int* bottom) const;
  void Scroll(int left, int top, int right, int bottom, int shift,
              uint8_t fill_attr);

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = 7;
  void (*bell_hook_)() = nullptr;
};

}  // namespace converter

#endif  // CONVERTER_SCREEN_H_
