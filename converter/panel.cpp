/*
 * Builds the status panel and formats what goes into its boxes. Two 79-cell grids drive the panel:
 * glyph symbols and colour keys. BuildRows turns them into raw bytes with ANSI colour sequences
 * only where the colour changes; the rows are built once and kept. Each row expects the colour the
 * row before it left, so rows must be written in order, right after PanelIntro. The formatting
 * helpers (identifier, number, count, bar) work on whole UTF-8 characters and fit their results to
 * fixed widths. WriteAt puts such text into Screen cells.
 */
#include "converter/panel.h"

#include <algorithm>

#include "cli/standard_options.h"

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
    R"(~~~~|  mail area converter  |~~~~~~~~~<==============================>~~~~~~~~~)",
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
    R"(~~~~|                       |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|   Forged in the keep  |~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~)",
    R"(~~~~|  for mail everywhere  |~~~~~~~~~/=========[ Progress ]=========\~~~~~~~~~)",
    R"(~~~~|                       |~~~~~~~~~|                              |~~~~~~~~~)",
    R"(~~~~<=======================>~~~~~~~~~|                              |~~~~~~~~~)",
    R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~<==============================>~~~~~~~~~)",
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
    "......sssssssssssssssssssssssss.......GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGss.......",
    "........................................ssssssssssssssssssssssssssssssss.......",
};

// Maps each symbol from the kGlyphs key to its byte; every other symbol passes through as its own
// byte.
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

// Maps each colour key from the kColours key to a screen attribute byte; any other key gets 0x07.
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
  // Starting with "0;" clears any earlier bold or blink. Bit 3 adds "1;", bit 7 adds "5;", the low
  // three bits set the foreground and bits 4-6 the background. Example: 0x0A gives
  // "\x1b[0;1;32;40m".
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

// The title box's version line: the toolkit's version, centred.
std::string VersionRow() {
  std::string row = kGlyphs[kVersionRow - 1];
  const std::string text = "Ferrit version " + std::string(cli::ToolkitVersion());
  const size_t inside = 23;  // between the box's sides, columns 6 to 28
  if (text.size() <= inside) {
    // Offset 5 is column 6, the first inside the box. With a 20-character text, (23-20+1)/2 = 2
    // leaves two blanks on the left and one on the right. A text longer than 23 leaves the row
    // blank.
    row.replace(5 + (inside - text.size() + 1) / 2, text.size(), text);
  }
  return row;
}

std::vector<std::string> BuildRows() {
  std::vector<std::string> rows;
  // Must match the colour PanelIntro sets, so the first row emits no sequence until a cell's
  // colour differs from it.
  uint8_t current = 0x03;  // the intro leaves cyan on black
  const std::string version_row = VersionRow();
  for (int r = 0; r < kPanelRows; ++r) {
    std::string line;
    // The version text replaces only the glyphs of that row; its colours still come from kColours.
    const char* glyphs = r == kVersionRow - 1 ? version_row.c_str() : kGlyphs[r];
    const char* colours = kColours[r];
    // Stops at the shorter of the two strings, so a short row draws fewer cells instead of reading
    // past its end.
    for (int c = 0; c < kPanelColumns && glyphs[c] != '\0' && colours[c] != '\0';
         ++c) {
      const uint8_t attr = ColourAttribute(colours[c]);
      // Colour state carries from cell to cell and row to row, so a sequence is written only when
      // the attribute changes.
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
  // Built on the first call and shared by every later call.
  static const std::vector<std::string> rows = BuildRows();
  return rows;
}

void DrawPanel(AnsiRenderer* renderer) {
  renderer->WriteAnsi(PanelIntro());
  for (const std::string& row : PanelRows()) renderer->WriteAnsiLine(row);
}

namespace {

// Splits UTF-8 text into its characters, each kept as its bytes. A byte
// that begins no valid sequence is a character of its own.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> chars;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // Lead bytes 0xC2-0xDF start 2 bytes, 0xE0 and above 3, and 0xF0-0xF7 4. Continuation bytes
    // and 0xC0-0xC1 stand alone, as does a sequence cut off by the end of the text.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF8 ? 4
                    : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (length > 1 && i + length > text.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
      // A bad continuation byte makes the lead a lone byte; the next loop pass then starts at the
      // byte after the lead.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
    chars.push_back(text.substr(i, length));
    i += length;
  }
  return chars;
}

// Decodes one character of Characters(); 0 for a lone byte.
char32_t CodePoint(const std::string& c) {
  const unsigned char lead = static_cast<unsigned char>(c[0]);
  // A lone byte of 0x80 or above decodes to 0, so WriteAt keeps it as its raw byte.
  if (c.size() == 1) return lead < 0x80 ? lead : 0;
  char32_t cp = lead & (c.size() == 2 ? 0x1F : c.size() == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < c.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(c[k]) & 0x3F);
  }
  return cp;
}

const char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

}  // namespace

std::string PanelIdentifier(const std::string& id) {
  std::vector<std::string> chars = Characters(id);
  for (std::string& c : chars) {
    const unsigned char u = static_cast<unsigned char>(c[0]);
    // Only single-byte C0 controls and DEL become '?'; an escape byte becomes '?' and the text
    // after it shows as plain text.
    if (c.size() == 1 && (u < 32 || u == 127)) c = "?";
  }
  std::string shown;
  const size_t width = kIdentifierWidth;
  if (chars.size() <= width) {
    for (const std::string& c : chars) shown += c;
    return shown;
  }
  // Too long: the beginning and the end, which name the place and the
  // area, around an ellipsis.
  const size_t tail = (width - 1) / 2 + 1;
  const size_t head = width - 1 - tail;
  for (size_t i = 0; i < head; ++i) shown += chars[i];
  shown += kEllipsis;
  for (size_t i = chars.size() - tail; i < chars.size(); ++i) shown += chars[i];
  return shown;
}

std::string PanelNumber(int32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() > static_cast<size_t>(kNumberWidth)) {
    // The number is cut from the right: 1234567 shows as "123456". A minus sign counts as one of
    // the six.
    digits.resize(kNumberWidth);
  }
  return std::string(kNumberWidth - digits.size(), ' ') + digits;
}

int PanelPercent(int32_t done, int32_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return 100;
  // The 64-bit product keeps done*100 from overflowing int32; the result is floored, so 199 of 200
  // gives 99.
  return static_cast<int>(static_cast<int64_t>(done) * 100 / total);
}

std::string PanelCount(int32_t done, int32_t total) {
  std::string count = std::to_string(done) + " of " + std::to_string(total);
  std::string percent = std::to_string(PanelPercent(done, total)) + "%";
  const size_t width = kProgressWidth;
  // Example: "2147483647 of 2147483647" is 24 characters and "100%" is 4, which with a blank makes
  // 29, more than 28. The count is cut to 23 characters, so one blank still parts it from the
  // percentage.
  if (count.size() + 1 + percent.size() > width) {
    count.resize(width - 1 - percent.size());
  }
  return count + std::string(width - count.size() - percent.size(), ' ') + percent;
}

std::string PanelBar(int32_t done, int32_t total) {
  int filled = 0;
  if (total > 0 && done > 0) {
    // Done at or past the total fills every cell; otherwise the count is floored, so 1 of 4 fills
    // 7 of 28 cells.
    filled = done >= total ? kProgressWidth
                           : static_cast<int>(static_cast<int64_t>(done) *
                                              kProgressWidth / total);
  }
  std::string bar;
  for (int i = 0; i < kProgressWidth; ++i) {
    bar += i < filled ? "\xE2\x96\x88" : "\xE2\x96\x91";  // full block, light shade
  }
  return bar;
}

void WriteAt(Screen* screen, int column, int row, const std::string& text,
             uint8_t attr) {
  screen->MoveCursor(column, row);
  screen->set_attribute(attr);
  const std::vector<std::string> chars = Characters(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    // Writing stops after the screen's last column; a character placed exactly on that column is
    // still written.
    if (column + static_cast<int>(i) > screen->columns()) break;
    Cell cell{static_cast<uint8_t>(chars[i][0]), attr};
    const char32_t cp = CodePoint(chars[i]);
    // Any non-ASCII character is stored as '?'. From U+00A0 on, its code point also goes in the
    // cell's wide field; the C1 range U+0080-U+009F keeps only the '?'.
    if (cp >= 0x80) {
      // The C1 controls stay '?', as the C0 ones do.
      cell.ch = '?';
      if (cp >= 0xA0) cell.wide = cp;
    }
    screen->Write(column + static_cast<int>(i), row, cell);
  }
  // The cursor ends after the text's last character, but never past the screen's last column.
  screen->MoveCursor(
      std::min(column + static_cast<int>(chars.size()), screen->columns()), row);
}

}  // namespace converter
