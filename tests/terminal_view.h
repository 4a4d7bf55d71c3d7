// A small terminal emulator for tests of what a program shows on a
// terminal.
#ifndef TESTS_TERMINAL_VIEW_H_
#define TESTS_TERMINAL_VIEW_H_

#include <cstddef>
#include <string>
#include <vector>

namespace e2e {

// What a terminal of `columns` x `rows` shows after `bytes`: the screen as
// UTF-8 text rows, for the sequences the programs send (cursor position,
// clear; colours and cursor visibility are ignored). `scrolled` counts the
// lines that went off the top.
struct TerminalView {
  std::vector<std::vector<std::string>> cells;
  int scrolled = 0;
  std::string Row(int row) const {
    std::string text;
    for (const std::string& cell : cells[static_cast<size_t>(row - 1)]) text += cell;
    return text;
  }
};

inline TerminalView Emulate(const std::string& bytes, int columns, int rows) {
  TerminalView view;
  const std::vector<std::string> blank_row(static_cast<size_t>(columns), " ");
  view.cells.assign(static_cast<size_t>(rows), blank_row);
  int row = 1, column = 1;
  auto line_feed = [&] {
    if (row < rows) {
      ++row;
    } else {
      view.cells.erase(view.cells.begin());
      view.cells.push_back(blank_row);
      ++view.scrolled;
    }
  };
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      const std::string params = bytes.substr(i + 2, end - i - 2);
      const char final_byte = end < bytes.size() ? bytes[end] : 0;
      if (final_byte == 'H') {
        size_t semi = params.find(';');
        row = params.empty() ? 1 : std::stoi(params.substr(0, semi));
        column = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
      } else if (final_byte == 'J' && params == "2") {
        view.cells.assign(static_cast<size_t>(rows), blank_row);
      }
      i = end + 1;
    } else if (b == '\r') {
      column = 1;
      ++i;
    } else if (b == '\n') {
      line_feed();
      ++i;
    } else {
      size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (column > columns) {  // the pending wrap of the last column
        column = 1;
        line_feed();
      }
      view.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] =
          bytes.substr(i, length);
      ++column;
      i += length;
    }
  }
  return view;
}

}  // namespace e2e

#endif  // TESTS_TERMINAL_VIEW_H_
