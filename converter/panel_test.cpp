#include "converter/panel.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "cli/standard_options.h"
#include "converter/ansi.h"
#include "converter/music.h"
#include "converter/screen.h"
#include "converter/tty_display.h"

namespace converter {
namespace {

std::string Text(const Screen& screen, int column, int row, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) {
    s += static_cast<char>(screen.Read(column + i, row).ch);
  }
  return s;
}

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : screen_(80, 25), ansi_(&screen_, &player_) {
    DrawPanel(&ansi_);
  }

  // Expects a double-line frame from (left, top) to (right, bottom) in
  // `attr`, with shadow cells two to the right and one row below.
  void ExpectBox(int left, int top, int right, int bottom, uint8_t attr) {
    SCOPED_TRACE(testing::Message() << "box at " << left << "," << top);
    const struct {
      int column, row;
      uint8_t ch;
    } corners[] = {{left, top, 201},
                   {right, top, 187},
                   {left, bottom, 200},
                   {right, bottom, 188},
                   {left, top + 1, 186},
                   {right, bottom - 1, 186},
                   {left + 1, bottom, 205}};
    for (const auto& c : corners) {
      EXPECT_EQ(screen_.Read(c.column, c.row).ch, c.ch) << c.column << "," << c.row;
      EXPECT_EQ(screen_.Read(c.column, c.row).attr, attr) << c.column << "," << c.row;
    }
    const Cell shadow{176, 0x08};
    const Cell background{176, 0x07};
    EXPECT_EQ(screen_.Read(right + 1, top), background);
    for (int row = top + 1; row <= bottom + 1; ++row) {
      EXPECT_EQ(screen_.Read(right + 1, row), shadow) << row;
      EXPECT_EQ(screen_.Read(right + 2, row), shadow) << row;
    }
    EXPECT_EQ(screen_.Read(left + 1, bottom + 1), background);
    for (int column = left + 2; column <= right + 2; ++column) {
      EXPECT_EQ(screen_.Read(column, bottom + 1), shadow) << column;
    }
  }

  Screen screen_;
  MusicPlayer player_;
  AnsiRenderer ansi_;
};

TEST_F(PanelTest, RowsHave79VisibleCells) {
  ASSERT_EQ(PanelRows().size(), 23u);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_NE(screen_.Read(79, row).ch, ' ') << row;
    EXPECT_EQ(screen_.Read(80, row).ch, ' ') << row;
  }
  EXPECT_EQ(Text(screen_, 1, 24, 80), std::string(80, ' '));
  EXPECT_EQ(Text(screen_, 1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_EQ(screen_.cursor_row(), 24);
  EXPECT_EQ(screen_.Read(1, 1), (Cell{176, 0x07}));
  EXPECT_EQ(screen_.Read(79, 23), (Cell{176, 0x07}));
}

TEST_F(PanelTest, FramesAndShadows) {
  ExpectBox(5, 3, 29, 11, 0x0F);    // logo
  ExpectBox(39, 3, 70, 5, 0x0A);    // input
  ExpectBox(39, 11, 70, 13, 0x0A);  // output
  ExpectBox(5, 15, 29, 21, 0x0B);   // title
  ExpectBox(39, 19, 70, 22, 0x0A);  // progress
}

TEST_F(PanelTest, LabelsAndTitle) {
  const struct {
    int column, row;
    const char* text;
    uint8_t attr;
  } labels[] = {{46, 3, "[ Input Msg Area ]", 0x0A},
                {45, 11, "[ Output Msg Area ]", 0x0A},
                {49, 19, "[ Progress ]", 0x0A},
                {6, 5, "  mail area converter  ", 0x0F}};
  for (const auto& l : labels) {
    const int length = static_cast<int>(std::string(l.text).size());
    EXPECT_EQ(Text(screen_, l.column, l.row, length), l.text);
    EXPECT_EQ(screen_.Read(l.column - 1, l.row).ch, l.row == 5 ? 186 : 205);
    EXPECT_EQ(screen_.Read(l.column + length, l.row).ch, l.row == 5 ? 186 : 205);
    for (int i = 0; i < length; ++i) {
      EXPECT_EQ(screen_.Read(l.column + i, l.row).attr, l.attr) << l.text;
    }
  }
  // The places the converter writes to are blank inside their boxes.
  EXPECT_EQ(Text(screen_, 40, 4, 30), std::string(30, ' '));
  EXPECT_EQ(Text(screen_, 40, 12, 30), std::string(30, ' '));
  EXPECT_EQ(Text(screen_, 40, 20, 30), std::string(30, ' '));
  EXPECT_EQ(Text(screen_, 40, 21, 30), std::string(30, ' '));
  EXPECT_EQ(Text(screen_, 6, 16, 23), std::string(23, ' '));
  EXPECT_EQ(Text(screen_, 6, 20, 23), std::string(23, ' '));
  // The logo's ground row: medium shade in green.
  EXPECT_EQ(screen_.Read(6, 10), (Cell{177, 0x02}));
  EXPECT_EQ(screen_.Read(28, 10), (Cell{177, 0x02}));
}

// The version line is the toolkit's version, centred in its box.
TEST_F(PanelTest, VersionLineIsTheToolkitVersionCentred) {
  const std::string line = Text(screen_, 6, 17, 23);
  const std::string text = std::string("Ferrit version ") + cli::ToolkitVersion();
  const size_t at = line.find(text);
  ASSERT_NE(at, std::string::npos) << line;
  const size_t right = 23 - at - text.size();
  EXPECT_TRUE(at == right || at == right + 1) << line;
  for (int i = 0; i < 23; ++i) EXPECT_EQ(screen_.Read(6 + i, 17).attr, 0x0B) << i;
}

TEST(PanelTextTest, IdentifiersAndNumbers) {
  EXPECT_EQ(PanelIdentifier("JC:\\MSG\\GENERAL"), "JC:\\MSG\\GENERAL");
  EXPECT_EQ(PanelIdentifier("J/var/spool/Fido/jam/General"), "J/var/spool/Fido/jam/General");
  EXPECT_EQ(PanelIdentifier("F\x1b[2J\x07\x7fX"), "F?[2J??X");
  // Too long: shortened in the middle, the end (the area's name) kept.
  EXPECT_EQ(PanelIdentifier("J/var/spool/fido/jam/areas/General_Chat"),
            "J/var/spool/f\xE2\x80\xA6s/General_Chat");
  EXPECT_EQ(PanelIdentifier(std::string(40, 'A')),
            std::string(13, 'A') + "\xE2\x80\xA6" + std::string(14, 'A'));
  // UTF-8 letters count as one character each and are never split.
  EXPECT_EQ(PanelIdentifier("F/home/j\xC3\xB6rg/mail"), "F/home/j\xC3\xB6rg/mail");
  EXPECT_EQ(PanelIdentifier("F/" + std::string(30, 'x') + "/\xC3\xB6\xC3\xB6"),
            "F/" + std::string(11, 'x') + "\xE2\x80\xA6" + std::string(11, 'x') +
                "/\xC3\xB6\xC3\xB6");
  EXPECT_EQ(PanelNumber(0), "     0");
  EXPECT_EQ(PanelNumber(42), "    42");
  EXPECT_EQ(PanelNumber(123456), "123456");
  EXPECT_EQ(PanelNumber(1234567), "123456");
  EXPECT_EQ(PanelNumber(-7), "    -7");
}

TEST(PanelTextTest, CountPercentageAndBar) {
  const std::string full = "\xE2\x96\x88";
  const std::string empty = "\xE2\x96\x91";
  auto bar = [&](int filled) {
    std::string b;
    for (int i = 0; i < 28; ++i) b += i < filled ? full : empty;
    return b;
  };
  const struct {
    int32_t done, total;
    const char* count;
    int filled;
  } cases[] = {
      {0, 0, "0 of 0                    0%", 0},
      {1, 3, "1 of 3                   33%", 9},
      {3, 3, "3 of 3                  100%", 28},
      {1, 200, "1 of 200                  0%", 0},
      {199, 200, "199 of 200               99%", 27},
      {5, 2, "5 of 2                  100%", 28},  // never past full
      // Too long for the row: the count is cut, a blank stays before the
      // percentage.
      {2147483647, 2147483647, "2147483647 of 214748364 100%", 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(PanelCount(c.done, c.total), c.count);
    EXPECT_EQ(PanelBar(c.done, c.total), bar(c.filled));
  }
}

// The output ends with colours reset and the cursor shown, and the last
// cursor placement is column 1 of row 25.
bool EndsRestored(const std::string& written) {
  const std::string tail = "\x1b[0m\x1b[?25h";
  if (written.size() < tail.size() ||
      written.compare(written.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const size_t last_move = written.rfind('H');
  const size_t start = written.rfind("\x1b[", last_move);
  return start != std::string::npos &&
         written.substr(start, last_move + 1 - start) == "\x1b[25;1H";
}

// A TtyDisplay writing to a temporary file instead of a terminal.
class TtyDisplayTest : public ::testing::Test {
 protected:
  TtyDisplayTest() : file_(tmpfile()), display_(fileno(file_), 80, 25) {}
  ~TtyDisplayTest() override { fclose(file_); }

  std::string Written() {
    std::string bytes;
    fflush(file_);
    rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file_)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  const Screen& screen() { return display_.screen(); }

  FILE* file_;
  TtyDisplay display_;
};

TEST_F(TtyDisplayTest, IdentifiersAndNumberLandInTheirBoxes) {
  display_.Start("JC:\\MSG\\GENERAL" + std::string(30, 'X'), "H042\x1b]0;pwn\x07");
  const std::string input = "JC:\\MSG\\GENER?" + std::string(14, 'X');
  EXPECT_EQ(Text(screen(), 41, 4, 28), input);
  EXPECT_EQ(screen().Read(54, 4).wide, U'\u2026');  // the ellipsis
  EXPECT_EQ(Text(screen(), 69, 4, 1), " ");
  EXPECT_EQ(Text(screen(), 40, 12, 14), " H042?]0;pwn? ");
  for (int column = 41; column <= 68; ++column) {
    EXPECT_EQ(screen().Read(column, 4).attr, 0x0A);
  }
  EXPECT_EQ(screen().Read(41, 12).attr, 0x0A);

  // Each message shown is one more of the total.
  display_.SetTotal(4);
  display_.ShowNumber(1234567);
  EXPECT_EQ(Text(screen(), 40, 20, 30), " 1 of 4                   25% ");
  EXPECT_EQ(screen().Read(41, 21).wide, U'\u2588');
  EXPECT_EQ(screen().Read(47, 21).wide, U'\u2588');  // 7 of 28 cells
  EXPECT_EQ(screen().Read(48, 21).wide, U'\u2591');
  display_.ShowNumber(42);
  EXPECT_EQ(Text(screen(), 40, 20, 30), " 2 of 4                   50% ");
  EXPECT_EQ(screen().Read(54, 21).wide, U'\u2588');  // 14 of 28 cells
  EXPECT_EQ(screen().Read(55, 21).wide, U'\u2591');
  EXPECT_EQ(screen().Read(56, 20).attr, 0x0A);
  EXPECT_EQ(screen().Read(70, 20).ch, 186);  // the frame is untouched
  EXPECT_EQ(screen().Read(70, 21).ch, 186);
  EXPECT_EQ(screen().Read(41, 21).attr, 0x0A);
  // More messages than the count said: the total grows with them.
  display_.ShowNumber(43);
  display_.ShowNumber(44);
  display_.ShowNumber(45);
  EXPECT_EQ(Text(screen(), 40, 20, 30), " 5 of 5                  100% ");
}

TEST_F(TtyDisplayTest, FailWritesOnTheLastRowAndRestores) {
  display_.Start("FA", "FB");
  display_.Fail("Unable to open input message base");
  // The message ends its line on the last row, so the screen moved up.
  EXPECT_EQ(Text(screen(), 1, 24, 34), "Unable to open input message base ");
  EXPECT_EQ(screen().Read(1, 24).attr, 0x0A);
  EXPECT_EQ(Text(screen(), 46, 2, 18), "[ Input Msg Area ]");
  EXPECT_EQ(screen().cursor_column(), 1);
  EXPECT_EQ(screen().cursor_row(), 25);
  EXPECT_EQ(screen().attribute(), 3);
  display_.Restore();
  const std::string written = Written();
  EXPECT_TRUE(EndsRestored(written));
  display_.Restore();  // idempotent: nothing more
  EXPECT_EQ(Written().size(), written.size());
}

// A failure and the line that says why: one below the other, on a screen
// tall enough not to scroll as on one that scrolls.
TEST(TtyDisplayReasonTest, TheReasonFollowsTheFailure) {
  for (int rows : {25, 40}) {
    SCOPED_TRACE(rows);
    FILE* file = tmpfile();
    TtyDisplay display(fileno(file), 80, rows);
    display.Start("FA", "FB");
    display.Fail("Unable to open input message base");
    display.Fail("FA: no such directory");
    const int first = rows == 25 ? 23 : 25;  // two lines scrolled the short one
    EXPECT_EQ(Text(display.screen(), 1, first, 34), "Unable to open input message base ");
    EXPECT_EQ(Text(display.screen(), 1, first + 1, 22), "FA: no such directory ");
    display.Restore();
    fclose(file);
  }
}

TEST_F(TtyDisplayTest, FinishLeavesCursorOnRow25) {
  display_.Start("FA", "FB");
  display_.ShowNumber(5);
  display_.Finish(1);
  EXPECT_EQ(screen().cursor_column(), 1);
  EXPECT_EQ(screen().cursor_row(), 25);
  EXPECT_EQ(screen().attribute(), 3);
  EXPECT_EQ(Text(screen(), 46, 3, 18), "[ Input Msg Area ]");
  display_.Restore();
  const std::string written = Written();
  EXPECT_NE(written.find("\x1b[?25l"), std::string::npos);  // hidden while shown
  EXPECT_TRUE(EndsRestored(written));
}

}  // namespace
}  // namespace converter
