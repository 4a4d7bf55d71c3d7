/*
 * Turns screen cells into terminal bytes. Cp437ToUnicode and AppendUtf8 make each cell character
 * UTF-8, and AttributeSgr turns an attribute into a colour sequence. TerminalPresenter keeps a
 * copy of the cells it last sent and tracks the terminal's cursor and drawing attribute. Present
 * can therefore send only changed cells and leave out cursor moves and colour sequences the
 * terminal does not need. Begin resets that memory and must come before the first Present; End
 * sends the last changes and restores the terminal.
 */
#include "converter/terminal.h"

namespace converter {

namespace {

// Code page 437 to Unicode. 0x00-0x1F and 0x7F are the pictures the code
// page shows for the control bytes; 0x20-0x7E are ASCII.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char16_t kHigh[128] = {
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Screen colour number to the digit of the ANSI colour codes.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  // Bytes below 0x20 index kLow directly.
  if (byte < 0x20) return kLow[byte];
  // 0x7F is handled apart because it lies between the ASCII range and kHigh.
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  // kHigh starts at 0x80, so byte 0x80 is entry 0.
  return kHigh[byte - 0x80];
}

// The code point's size picks the length: one byte below 0x80, two below 0x800, three below
// 0x10000, four otherwise. The lead byte carries the high bits and each following byte carries six
// bits under 0x80. For example, 0x2591 gives 0xE0|2, 0x80|0x16 and 0x80|0x11, which is E2 96 91.
void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string AttributeSgr(uint8_t attr) {
  // The leading 0 resets the terminal's attributes, so blink from the previous cell does not carry
  // over to one without it.
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  s += (attr & 0x08) ? '9' : '3';  // bright foreground: codes 90-97
  s += kAnsiDigit[attr & 0x07];
  s += ";4";
  // 0x1E gives no blink, bright '9', foreground 6 → '3' and background 1 → '4', which is
  // "\x1b[0;93;44m".
  s += kAnsiDigit[(attr >> 4) & 0x07];
  s += 'm';
  return s;
}

std::string TerminalPresenter::MoveTo(int column, int row) {
  // Row comes before column, and both count from 1 like the screen's.
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string TerminalPresenter::Begin() {
  shown_.clear();
  shown_columns_ = 0;
  shown_rows_ = 0;
  // After the reset in the returned sequence the terminal draws with none of the screen's
  // attributes, so -1 forces a colour sequence before the first cell. The home sequence puts the
  // cursor at 1,1.
  sgr_attr_ = -1;
  cursor_column_ = 1;
  cursor_row_ = 1;
  return "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
}

std::string TerminalPresenter::Present(const Screen& screen) {
  std::string out;
  const int columns = screen.columns();
  const int rows = screen.rows();
  // The first Present after Begin always draws everything, because the remembered size is 0 x 0;
  // later, any change of screen size also draws everything.
  const bool all = columns != shown_columns_ || rows != shown_rows_;
  if (all) {
    shown_.assign(static_cast<size_t>(columns * rows), Cell{});
    shown_columns_ = columns;
    shown_rows_ = rows;
  }
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell cell = screen.Read(column, row);
      Cell& shown = shown_[static_cast<size_t>((row - 1) * columns + column - 1)];
      if (!all && cell == shown) continue;
      // Consecutive changed cells on a row need only one move, because writing a cell advances the
      // tracked cursor.
      if (cursor_column_ != column || cursor_row_ != row) {
        out += MoveTo(column, row);
      }
      // Without colour, sgr_attr_ stays -1 and no colour sequence is ever sent.
      if (colour_ && sgr_attr_ != cell.attr) {
        out += AttributeSgr(cell.attr);
        sgr_attr_ = cell.attr;
      }
      AppendUtf8(cell.wide != 0 ? cell.wide : Cp437ToUnicode(cell.ch), &out);
      shown = cell;
      cursor_row_ = row;
      // Past the last column the terminal's cursor is in a state that
      // differs between terminals: place it explicitly next time.
      cursor_column_ = column < columns ? column + 1 : 0;
    }
  }
  // When the last cell drawn already left the cursor where the screen has it, no final move is
  // sent.
  if (cursor_column_ != screen.cursor_column() ||
      cursor_row_ != screen.cursor_row()) {
    out += MoveTo(screen.cursor_column(), screen.cursor_row());
    cursor_column_ = screen.cursor_column();
    cursor_row_ = screen.cursor_row();
  }
  return out;
}

std::string TerminalPresenter::End(const Screen& screen) {
  std::string out = Present(screen);
  out += "\x1b[0m\x1b[?25h";
  // After the reset the terminal's attribute is unknown again, so a later Present sends colour
  // again. Calling End twice with no change returns only the reset.
  sgr_attr_ = -1;
  return out;
}

}  // namespace converter
