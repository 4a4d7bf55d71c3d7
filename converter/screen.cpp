/*
 * Keeps the screen as a row-major vector of cells together with a console cursor and a current
 * attribute. Put reads control bytes the way a console does and stores every other byte at the
 * cursor, then advances it; wrapping and line feeds go through LineFeed, which scrolls the whole
 * screen through ScrollUp and Scroll once the cursor is on the last row. Rectangle operations
 * first pass through Clip. Single-cell reads, writes and cursor moves check Contains, so a
 * position off the screen never reaches At.
 */
#include "converter/screen.h"

#include <algorithm>

namespace converter {

ScreenSize ClampScreenSize(int columns, int rows) {
  ScreenSize size{columns, rows};
  // Each dimension falls back on its own: (200, 30) gives 80 x 30, and (100, 5) gives 100 x 25.
  if (size.columns < 40 || size.columns > 132) size.columns = 80;
  if (size.rows < 8 || size.rows > 66) size.rows = 25;
  return size;
}

Screen::Screen(int columns, int rows) {
  const ScreenSize size = ClampScreenSize(columns, rows);
  columns_ = size.columns;
  rows_ = size.rows;
  // New cells are blanks in attribute 7. At most 132 x 66 = 8712 cells, so the product cannot
  // overflow.
  cells_.assign(static_cast<size_t>(columns_ * rows_), Cell{' ', 7});
}

bool Screen::Contains(int column, int row) const {
  return column >= 1 && column <= columns_ && row >= 1 && row <= rows_;
}

void Screen::MoveCursor(int column, int row) {
  if (!Contains(column, row)) return;
  column_ = column;
  row_ = row;
}

void Screen::LineFeed() {
  if (row_ < rows_) {
    ++row_;
  } else {
    // On the last row the whole screen moves up one line and the cursor stays on that row; the new
    // bottom line is blank in the current attribute.
    ScrollUp(1, 1, columns_, rows_, 1, attribute_);
  }
}

void Screen::Put(uint8_t ch) {
  switch (ch) {
    case '\r':
      column_ = 1;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      // Backspace only moves the cursor and erases nothing; it stops at column 1.
      if (column_ > 1) --column_;
      return;
    case 7:
      if (bell_hook_ != nullptr) bell_hook_();
      return;
    default:
      break;
  }
  // Every byte other than the four handled above, 0 included, is stored as a character.
  At(column_, row_) = Cell{ch, attribute_};
  // On an 80-column screen, writing at column 80 puts the cursor at column 1 of the next line, and
  // scrolls first if it was on the last row.
  if (++column_ > columns_) {
    column_ = 1;
    LineFeed();
  }
}

Cell Screen::Read(int column, int row) const {
  // A blank outside the screen takes the current attribute, so the same read can return different
  // blanks over time.
  if (!Contains(column, row)) return Cell{' ', attribute_};
  return At(column, row);
}

void Screen::Write(int column, int row, Cell cell) {
  if (Contains(column, row)) At(column, row) = cell;
}

bool Screen::Clip(int* left, int* top, int* right, int* bottom) const {
  *left = std::max(*left, 1);
  *top = std::max(*top, 1);
  *right = std::min(*right, columns_);
  *bottom = std::min(*bottom, rows_);
  // On an 80 x 25 screen, (0, 0, 200, 30) becomes (1, 1, 80, 25). A rectangle that lies wholly off
  // the screen, or one with left beyond right, leaves nothing and returns false.
  return *left <= *right && *top <= *bottom;
}

void Screen::Fill(int left, int top, int right, int bottom, uint8_t ch) {
  if (!Clip(&left, &top, &right, &bottom)) return;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      At(column, row) = Cell{ch, attribute_};
    }
  }
}

void Screen::ScrollUp(int left, int top, int right, int bottom, int lines,
                      uint8_t fill_attr) {
  // A zero or negative count does nothing; the sign of the shift passed to Scroll carries the
  // direction.
  if (lines > 0) Scroll(left, top, right, bottom, lines, fill_attr);
}

void Screen::ScrollDown(int left, int top, int right, int bottom, int lines,
                        uint8_t fill_attr) {
  if (lines > 0) Scroll(left, top, right, bottom, -lines, fill_attr);
}

// Moves the rectangle's rows by `shift` (positive: up, negative: down);
// rows moved in from outside the rectangle are blanks in fill_attr.
void Screen::Scroll(int left, int top, int right, int bottom, int shift,
                    uint8_t fill_attr) {
  if (!Clip(&left, &top, &right, &bottom)) return;
  const int height = bottom - top + 1;
  // Clamping to the height means every source row falls outside the rectangle, so the rectangle is
  // cleared: with a height of 5, a shift of 9 becomes 5.
  shift = std::max(-height, std::min(shift, height));
  // Walk away from the side the rows come from, so no source row is
  // overwritten before it is copied.
  const int first = shift > 0 ? top : bottom;
  const int step = shift > 0 ? 1 : -1;
  for (int i = 0; i < height; ++i) {
    const int row = first + i * step;
    const int from = row + shift;
    for (int column = left; column <= right; ++column) {
      // With rows 1-5 and a shift of 2: row 1 takes row 3, row 2 takes row 4, row 3 takes row 5,
      // and rows 4 and 5 look past row 5 and become blanks.
      At(column, row) = from >= top && from <= bottom ? At(column, from)
                                                      : Cell{' ', fill_attr};
    }
  }
}

void Screen::InsertCell(int column, int row) {
  if (!Contains(column, row)) return;
  // Walks from the right end toward `column` so each cell is copied before it is overwritten; what
  // was in the last column is dropped.
  for (int c = columns_; c > column; --c) At(c, row) = At(c - 1, row);
  At(column, row) = Cell{' ', attribute_};
}

void Screen::DeleteCell(int column, int row) {
  if (!Contains(column, row)) return;
  // Walks left to right for the same reason as InsertCell, only in the other direction.
  for (int c = column; c < columns_; ++c) At(c, row) = At(c + 1, row);
  At(columns_, row) = Cell{' ', attribute_};
}

void Screen::Clear() {
  // Uses the current attribute, whereas the constructor always fills with 7.
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
}

void Screen::ClearToEndOfLine() {
  // Includes the cell under the cursor; the cursor does not move.
  for (int column = column_; column <= columns_; ++column) {
    At(column, row_) = Cell{' ', attribute_};
  }
}

}  // namespace converter
