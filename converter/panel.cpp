#include "converter/panel.h"

#include <algorithm>

namespace converter {

namespace {

// The panel, one string per row, 79 cells each, in two layers: the glyphs
// and their colours. Glyph symbols stand for code page 437 characters:
//   ~ light shade   % medium shade   # full block   _ lower half
//   ^ upper half    / \ < > = |  the double-line frame corners and sides
// anything else stands for itself.
const char* const kGlyphs[kPanelRows] = {
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~/=======================\~~~~~~~~~/======[ Input Msg Area ]======\~~~~~~~~~)",
    R"(~~~~|      F E R R I T      |~~~~~~~~~|                              |~~~~~~~~~)",
    R"(~~~~| message area converter|~~~~~~~~~<==============================>~~~~~~~~~)",
    R"(~~~~|   _ _ _   _^_   _ _ _ |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|   #####   ###   ##### |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|   #################   |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|   #######%%%#######   |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|%%%%%%%%%%%%%%%%%%%%%%%|~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~<=======================>~~~~~~~~~/=====[ Output Msg Area ]======\~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~|                              |~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~<==============================>~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~/=======================\~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|                       |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~| TWFerrit Version 1.00 |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|   Forged in the keep  |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|  for mail everywhere  |~~~~~~~~~/=======[ Message Number ]=====\~~~~~~~~~)",
    R"(~~~~|                       |~~~~~~~~~|                              |~~~~~~~~~)",
    R"(~~~~<=======================>~~~~~~~~~<==============================>~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
};

// Colour of each cell:
//   . grey background       s dark grey shadow   W white logo box
//   G light green boxes     C light cyan title   g grey castle
//   B bright blue window    R bright red flag    n brown gate
//   e green ground
const char* const kColours[kPanelRows] = {
    "...............................................................................",
    "...............................................................................",
    "....WWWWWWWWWWWWWWWWWWWWWWWWW.........GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG.........",
    "....WWWWWWWWWWWWWWWWWWWWWWWWWss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "....WWWWWWWWWWWWWWWWWWWWWWWWWss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "....WWWWgWgWgWWWgRgWWWgWgWgWWss.........ssssssssssssssssssssssssssssssss.......",
    "....WWWWgggggWWWgBgWWWgggggWWss................................................",
    "....WWWWgggggggggggggggggWWWWss................................................",
    "....WWWWgggggggnnngggggggWWWWss................................................",
    "....WeeeeeeeeeeeeeeeeeeeeeeeWss................................................",
    "....WWWWWWWWWWWWWWWWWWWWWWWWWss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG.........",
    "......sssssssssssssssssssssssss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "......................................GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "........................................ssssssssssssssssssssssssssssssss.......",
    "....CCCCCCCCCCCCCCCCCCCCCCCCC..................................................",
    "....CCCCCCCCCCCCCCCCCCCCCCCCCss................................................",
    "....CCCCCCCCCCCCCCCCCCCCCCCCCss................................................",
    "....CCCCCCCCCCCCCCCCCCCCCCCCCss................................................",
    "....CCCCCCCCCCCCCCCCCCCCCCCCCss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG.........",
    "....CCCCCCCCCCCCCCCCCCCCCCCCCss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "....CCCCCCCCCCCCCCCCCCCCCCCCCss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "......sssssssssssssssssssssssss.........ssssssssssssssssssssssssssssssss.......",
    "...............................................................................",
};

uint8_t GlyphByte(char symbol) {
  switch (symbol) {
    case '~': return 176;
    case '%': return 177;
    case '#': return 219;
    case '_': return 220;
    case '^': return 223;
    case '/': return 201;
    case '\\': return 187;
    case '<': return 200;
    case '>': return 188;
    case '=': return 205;
    case '|': return 186;
    default: return static_cast<uint8_t>(symbol);
  }
}

uint8_t ColourAttribute(char key) {
  switch (key) {
    case 's': return 0x08;
    case 'W': return 0x0F;
    case 'G': return 0x0A;
    case 'C': return 0x0B;
    case 'B': return 0x09;
    case 'R': return 0x0C;
    case 'n': return 0x06;
    case 'e': return 0x02;
    default: return 0x07;  // '.' and 'g'
  }
}

// Screen colour number to the digit of the ANSI colour codes 30-37/40-47.
constexpr char kScreenToAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The colour sequence that sets exactly `attr`.
std::string ColourSequence(uint8_t attr) {
  std::string s = "\x1b[0;";
  if (attr & 0x08) s += "1;";
  if (attr & 0x80) s += "5;";
  s += '3';
  s += kScreenToAnsiDigit[attr & 0x07];
  s += ";4";
  s += kScreenToAnsiDigit[(attr >> 4) & 0x07];
  s += 'm';
  return s;
}

std::vector<std::string> BuildRows() {
  std::vector<std::string> rows;
  uint8_t current = 0x03;  // the intro leaves cyan on black
  for (int r = 0; r < kPanelRows; ++r) {
    std::string line;
    const char* glyphs = kGlyphs[r];
    const char* colours = kColours[r];
    for (int c = 0; c < kPanelColumns && glyphs[c] != '\0' && colours[c] != '\0';
         ++c) {
      const uint8_t attr = ColourAttribute(colours[c]);
      if (attr != current) {
        line += ColourSequence(attr);
        current = attr;
      }
      line += static_cast<char>(GlyphByte(glyphs[c]));
    }
    rows.push_back(line);
  }
  return rows;
}

}  // namespace

const std::string& PanelIntro() {
  static const std::string intro = "\x1b[0;36;40m\x1b[2J";
  return intro;
}

const std::vector<std::string>& PanelRows() {
  static const std::vector<std::string> rows = BuildRows();
  return rows;
}

void DrawPanel(AnsiRenderer* renderer) {
  renderer->WriteAnsi(PanelIntro());
  for (const std::string& row : PanelRows()) renderer->WriteAnsiLine(row);
}

std::string PanelIdentifier(const std::string& id) {
  std::string shown = id.substr(0, kIdentifierWidth);
  for (char& c : shown) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return shown;
}

std::string PanelNumber(int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() > static_cast<size_t>(kNumberWidth)) {
    digits.resize(kNumberWidth);
  }
  return std::string(kNumberWidth - digits.size(), ' ') + digits;
}

void WriteAt(Screen* screen, int column, int row, const std::string& text,
             uint8_t attr) {
  screen->MoveCursor(column, row);
  screen->set_attribute(attr);
  for (size_t i = 0; i < text.size(); ++i) {
    if (column + static_cast<int>(i) > screen->columns()) break;
    screen->Write(column + static_cast<int>(i), row,
                  Cell{static_cast<uint8_t>(text[i]), attr});
  }
  screen->MoveCursor(
      std::min(column + static_cast<int>(text.size()), screen->columns()), row);
}

}  // namespace converter
