#include "converter/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converter/music.h"
#include "converter/screen.h"

namespace converter {
namespace {

// Records what the player would sound: positive frequency for a tone,
// 0 for silence.
class RecordingSink : public SoundSink {
 public:
  void Tone(int freq_hz, int ms) override { events.emplace_back(freq_hz, ms); }
  void Silence(int ms) override { events.emplace_back(0, ms); }
  std::vector<std::pair<int, int>> events;
};

class AnsiTest : public ::testing::Test {
 protected:
  AnsiTest() : screen_(80, 25), player_(&sink_), ansi_(&screen_, &player_) {}

  void Feed(const std::string& bytes) { ansi_.WriteAnsi(bytes); }
  void SetAttribute(uint8_t attr) {
    Feed(std::string("\x16\x01", 2) + static_cast<char>(attr));
  }
  std::string Text(int column, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) {
      s += static_cast<char>(screen_.Read(column + i, row).ch);
    }
    return s;
  }
  void FillWith(char c) {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        screen_.Write(column, row, Cell{static_cast<uint8_t>(c), 0x1F});
      }
    }
  }

  RecordingSink sink_;
  Screen screen_;
  MusicPlayer player_;
  AnsiRenderer ansi_;
};

TEST_F(AnsiTest, StartsResetInCyan) {
  EXPECT_EQ(ansi_.attribute(), 3);
  EXPECT_EQ(screen_.attribute(), 3);
  Feed("hi");
  EXPECT_EQ(screen_.Read(1, 1).ch, 'h');
  EXPECT_EQ(screen_.Read(2, 1).attr, 3);
}

TEST_F(AnsiTest, ColourCodes) {
  struct Case {
    uint8_t before;
    const char* sequence;
    uint8_t after;
  };
  const Case cases[] = {
      {0x03, "\x1b[m", 0x07},          // no parameter means 0
      {0x03, "\x1b[1;32m", 0x0A},
      {0x1E, "\x1b[7m", 0x69},         // reverse keeps bright
      {0x9E, "\x1b[7m", 0xE9},         // ... and blink
      {0x07, "\x1b[5m", 0x87},
      {0x9F, "\x1b[8m", 0x88},         // hidden keeps bright and blink
      {0x70, "\x1b[4m", 0x71},         // 4 is blue foreground
      {0x0F, "\x1b[30m", 0x08},
      {0x0F, "\x1b[31m", 0x0C},
      {0x0F, "\x1b[32m", 0x0A},
      {0x0F, "\x1b[33m", 0x0E},
      {0x0F, "\x1b[34m", 0x09},
      {0x0F, "\x1b[35m", 0x0D},
      {0x0F, "\x1b[36m", 0x0B},
      {0x0F, "\x1b[37m", 0x0F},
      {0x87, "\x1b[40m", 0x87},
      {0x87, "\x1b[41m", 0xC7},
      {0x87, "\x1b[42m", 0xA7},
      {0x87, "\x1b[43m", 0xE7},
      {0x87, "\x1b[44m", 0x97},
      {0x87, "\x1b[45m", 0xD7},
      {0x87, "\x1b[46m", 0xB7},
      {0x87, "\x1b[47m", 0xF7},
      {0x12, "\x1b[0;36;40m", 0x03},
      {0x12, "\x1b[99m", 0x12},        // unknown codes change nothing
      {0x12, "\x1b[289m", 0x16},       // 289 kept in 8 bits is 33
      // an eleventh parameter overwrites the tenth
      {0x12, "\x1b[0;0;0;0;0;0;0;0;0;31;32m", 0x02},
  };
  for (const Case& c : cases) {
    SetAttribute(c.before);
    Feed(c.sequence);
    EXPECT_EQ(ansi_.attribute(), c.after) << c.sequence + 1;
    EXPECT_EQ(screen_.attribute(), c.after) << c.sequence + 1;
  }
}

TEST_F(AnsiTest, CursorMovesStayOnScreen) {
  struct Case {
    int column, row;
    const char* sequence;
    int to_column, to_row;
  };
  const Case cases[] = {
      {7, 3, "\x1b[5A", 7, 3},  // would leave the screen: stays
      {7, 3, "\x1b[2A", 7, 1},
      {7, 3, "\x1b[A", 7, 2},
      {7, 3, "\x1b[0B", 7, 4},  // 0 counts as 1
      {7, 24, "\x1b[2B", 7, 24},
      {7, 3, "\x1b[3C", 10, 3},
      {7, 3, "\x1b[7D", 7, 3},
      {7, 3, "\x1b[6D", 1, 3},
      {7, 3, "\x1b[10;20H", 20, 10},
      {7, 3, "\x1b[H", 1, 1},
      {7, 3, "\x1b[;5f", 5, 1},
      {7, 3, "\x1b[26;1H", 7, 3},
      {7, 3, "\x1b[u", 7, 3},  // nothing saved yet: 0,0 is off screen
  };
  for (const Case& c : cases) {
    screen_.MoveCursor(c.column, c.row);
    Feed(c.sequence);
    EXPECT_EQ(screen_.cursor_column(), c.to_column) << c.sequence + 1;
    EXPECT_EQ(screen_.cursor_row(), c.to_row) << c.sequence + 1;
  }
  screen_.MoveCursor(12, 9);
  Feed("\x1b[s\x1b[Hxy\x1b[u");
  EXPECT_EQ(screen_.cursor_column(), 12);
  EXPECT_EQ(screen_.cursor_row(), 9);
}

TEST_F(AnsiTest, UnknownAndBrokenSequences) {
  Feed("\x1b[xA");  // dropped, then plain text again
  EXPECT_EQ(Text(1, 1, 2), "A ");
  Feed("\x1bx");    // not a sequence: the ESC is a character
  EXPECT_EQ(Text(2, 1, 2), "\x1bx");
  Feed("\x1b\x1b[1m");  // first ESC written, second starts the sequence
  EXPECT_EQ(Text(4, 1, 2), "\x1b ");
  EXPECT_EQ(ansi_.attribute(), 0x0B);
  Feed("\x1b[1\x1b[0mZ");  // ESC inside a sequence writes ESC and '['
  EXPECT_EQ(Text(5, 1, 3), "\x1b[Z");
  EXPECT_EQ(screen_.Read(7, 1).attr, 0x07);
}

TEST_F(AnsiTest, FormFeedClearsEvenAfterEsc) {
  for (const char* clear : {"\x0c", "\x1b\x0c"}) {
    Feed("\x1b[1;31mtext\x16\x09");
    ASSERT_TRUE(ansi_.insert_mode());
    Feed(clear);
    EXPECT_EQ(Text(1, 1, 4), "    ");
    EXPECT_EQ(screen_.Read(1, 1).attr, 3);
    EXPECT_EQ(ansi_.attribute(), 3);
    EXPECT_FALSE(ansi_.insert_mode());
    EXPECT_EQ(screen_.cursor_column(), 1);
    EXPECT_EQ(screen_.cursor_row(), 1);
  }
}

TEST_F(AnsiTest, ClearingInTheCurrentAttribute) {
  struct Case {
    const char* sequence;
    int row;
    const char* above;    // row - 1, columns 1-6
    const char* current;  // columns 1-6
    const char* below;    // row + 1, columns 1-6
  };
  const Case cases[] = {
      {"\x1b[J", 5, "XXXXXX", "XXX   ", "      "},
      {"\x1b[1J", 5, "      ", "   XXX", "XXXXXX"},
      {"\x1b[K", 5, "XXXXXX", "XXX   ", "XXXXXX"},
      {"\x1b[1K", 5, "XXXXXX", "   XXX", "XXXXXX"},
      {"\x1b[2K", 5, "XXXXXX", "      ", "XXXXXX"},
      {"\x1b[3K", 5, "XXXXXX", "XXXXXX", "XXXXXX"},
      {"\x1b[3J", 5, "XXXXXX", "XXXXXX", "XXXXXX"},
  };
  for (const Case& c : cases) {
    FillWith('X');
    SetAttribute(0x4E);
    screen_.MoveCursor(4, c.row);
    Feed(c.sequence);
    EXPECT_EQ(Text(1, c.row - 1, 6), c.above) << c.sequence + 1;
    EXPECT_EQ(Text(1, c.row, 6), c.current) << c.sequence + 1;
    EXPECT_EQ(Text(1, c.row + 1, 6), c.below) << c.sequence + 1;
  }
  FillWith('X');
  SetAttribute(0x4E);
  screen_.MoveCursor(4, 5);
  Feed("\x1b[2J");
  EXPECT_EQ(Text(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(screen_.Read(80, 25).attr, 0x4E);
}

TEST_F(AnsiTest, InsertAndDeleteCellsAndRows) {
  Feed("abcdef\x1b[1;1H\x1b[2@");
  EXPECT_EQ(Text(1, 1, 8), "  abcdef");
  Feed("\x1b[3P");
  EXPECT_EQ(Text(1, 1, 6), "bcdef ");
  Feed("\r\nrow2\r\nrow3\x1b[2;1H\x1b[L");
  EXPECT_EQ(Text(1, 2, 4), "    ");
  EXPECT_EQ(Text(1, 3, 4), "row2");
  EXPECT_EQ(Text(1, 4, 4), "row3");
  Feed("\x1b[2M");  // two parameters' worth of rows: not music
  EXPECT_EQ(Text(1, 2, 4), "row3");
  EXPECT_TRUE(ansi_.music().empty());
  Feed("\x1b[0;0M");  // two parameters: deletes one row
  EXPECT_EQ(Text(1, 2, 4), "    ");
  Feed("ok");
  EXPECT_EQ(Text(1, 2, 2), "ok");
}

TEST_F(AnsiTest, AvatarRepeat) {
  Feed(std::string("\x19*\x03", 3));
  EXPECT_EQ(Text(1, 1, 4), "*** ");
  Feed(std::string("\x19-\x00", 3) + "z");
  EXPECT_EQ(Text(4, 1, 2), "z ");
}

TEST_F(AnsiTest, AvatarCommandsSplitAcrossCalls) {
  // Cursor position: 22, 8, row, column, one byte per call.
  for (char c : std::string("\x16\x08\x05\x0a")) Feed(std::string(1, c));
  EXPECT_EQ(screen_.cursor_column(), 10);
  EXPECT_EQ(screen_.cursor_row(), 5);
  // Attribute.
  Feed("\x16");
  Feed("\x01");
  Feed("\x1f");
  EXPECT_EQ(ansi_.attribute(), 0x1F);
  EXPECT_EQ(screen_.attribute(), 0x1F);
  // Fill with a character: attribute, character, lines, columns.
  Feed("\x16\x0d");
  Feed("\x4e" "Z");
  Feed("\x01");
  Feed("\x02");
  EXPECT_EQ(Text(10, 5, 4), "ZZZ ");
  EXPECT_EQ(Text(10, 6, 4), "ZZZ ");
  EXPECT_EQ(Text(10, 7, 1), " ");
  EXPECT_EQ(screen_.Read(12, 6).attr, 0x4E);
  EXPECT_EQ(screen_.attribute(), 0x4E);
  // Pattern repeat: length 3, "abc", twice.
  screen_.MoveCursor(1, 10);
  Feed("\x16\x19\x03" "a");
  Feed("bc");
  Feed("\x02");
  EXPECT_EQ(Text(1, 10, 7), "abcabc ");
  // Moves and clear to end of line.
  screen_.MoveCursor(1, 1);
  Feed("\x16\x03\x16\x05\x16\x04\x16\x06\x16\x06");
  EXPECT_EQ(screen_.cursor_column(), 3);
  EXPECT_EQ(screen_.cursor_row(), 2);
  // An unknown command byte keeps waiting for a command.
  Feed("\x16\x7f\x16\x02");
  EXPECT_EQ(ansi_.attribute() & 0x80, 0x80);
}

TEST_F(AnsiTest, AvatarInsertModeAndScroll) {
  Feed("abc\r\x16\x09XY");
  EXPECT_EQ(Text(1, 1, 5), "XYabc");
  EXPECT_TRUE(ansi_.insert_mode());
  Feed(std::string("\x16\x19\x01-\x02", 5));  // the pattern repeat keeps it
  EXPECT_EQ(Text(1, 1, 7), "XY--abc");
  EXPECT_TRUE(ansi_.insert_mode());
  Feed("\x16\x0e");  // delete a cell; switches insert mode off
  EXPECT_EQ(Text(1, 1, 7), "XY--bc ");
  EXPECT_FALSE(ansi_.insert_mode());

  screen_.MoveCursor(1, 3);
  Feed("r3\r\nr4\r\nr5");
  // Scroll columns 1-2 of rows 3-5 up by one: lines, top, left, bottom, right.
  Feed(std::string("\x16\x0a\x01\x03\x01\x05\x02", 7));
  EXPECT_EQ(Text(1, 3, 2), "r4");
  EXPECT_EQ(Text(1, 4, 2), "r5");
  EXPECT_EQ(Text(1, 5, 2), "  ");
  Feed(std::string("\x16\x0b\x02\x03\x01\x05\x02", 7));  // down by two
  EXPECT_EQ(Text(1, 3, 2), "  ");
  EXPECT_EQ(Text(1, 4, 2), "  ");
  EXPECT_EQ(Text(1, 5, 2), "r4");
}

TEST_F(AnsiTest, OverlongAvatarPatternIsCut) {
  // A pattern of 255 bytes asks for more than the argument buffer holds:
  // what fits is kept, the count byte still ends the command.
  std::string command("\x16\x19\xff", 3);
  command += std::string(255, 'p');
  command += '\x02';
  Feed(command.substr(0, 100));
  Feed(command.substr(100));
  Feed("!");
  const size_t kept = AnsiRenderer::kArgCapacity - 1;
  std::string shown;
  for (int row = 1; row <= 25; ++row) shown += Text(1, row, 80);
  EXPECT_EQ(shown.find_first_not_of('p'), 2 * kept);
  EXPECT_EQ(shown[2 * kept], '!');
}

TEST_F(AnsiTest, TuneThroughTheSoundSink) {
  Feed("\x1b[MT200L8CDE\r");
  const std::vector<std::pair<int, int>> expected = {
      {262, 131}, {0, 19}, {294, 131}, {0, 19}, {330, 131}, {0, 19}};
  EXPECT_EQ(sink_.events, expected);
  // Collection goes on after the carriage return until a non-music byte.
  sink_.events.clear();
  Feed("a\nb\x0e" "x");
  EXPECT_EQ(sink_.events.size(), 4u);
  EXPECT_EQ(Text(1, 1, 2), "x ");
}

TEST_F(AnsiTest, MusicStartAndEnd) {
  Feed("\x1b[MFC");  // F after ESC [ M only marks the music
  EXPECT_EQ(ansi_.music(), "C");
  Feed("\x1b");      // ESC plays and starts a sequence
  EXPECT_EQ(sink_.events.size(), 2u);
  Feed("[1mW");
  EXPECT_EQ(screen_.Read(1, 1).ch, 'W');
  EXPECT_EQ(screen_.Read(1, 1).attr, 0x0B);

  sink_.events.clear();
  Feed("\x1b[MO3a!");  // lower case is upper-cased; '!' ends and is dropped
  ASSERT_EQ(sink_.events.size(), 2u);
  EXPECT_EQ(sink_.events[0].first, 440);
  EXPECT_EQ(screen_.Read(2, 1).ch, ' ');

  // More than 121 characters: played in pieces, nothing lost.
  sink_.events.clear();
  Feed("\x1b[MT255L64" + std::string(200, 'C') + "\x0e");
  EXPECT_EQ(sink_.events.size(), 400u);
}

// Each tune starts from the player's initial settings.
TEST(MusicPlayerTest, NotesAndPauses) {
  struct Case {
    const char* tune;
    std::vector<std::pair<int, int>> events;
  };
  const std::vector<Case> cases = {
      {"A", {{440, 438}, {0, 62}}},          // quarter at 120: 500 ms, 7/8
      {"O3C", {{262, 438}, {0, 62}}},
      {"O4C", {{523, 438}, {0, 62}}},
      {"O0C", {{33, 438}, {0, 62}}},
      {"O7G", {{6272, 438}, {0, 62}}},
      {"O9A", {{440, 438}, {0, 62}}},        // octave above 7: back to 3
      {"C#", {{277, 438}, {0, 62}}},
      {"C+", {{277, 438}, {0, 62}}},
      {"D-", {{277, 438}, {0, 62}}},         // flat: sharp of the note below
      {"C-", {{262, 438}, {0, 62}}},
      {"F-", {{349, 438}, {0, 62}}},
      {"E#", {{349, 438}, {0, 62}}},
      {"B#", {{523, 438}, {0, 62}}},
      {"C2", {{262, 875}, {0, 125}}},
      {"C.", {{262, 656}, {0, 94}}},         // 750 ms
      {"C..", {{262, 984}, {0, 141}}},       // 1125 ms
      {"L8C", {{262, 219}, {0, 31}}},
      {"L0C", {{262, 438}, {0, 62}}},        // invalid length: 4
      {"C0", {{262, 438}, {0, 62}}},
      {"T60C", {{262, 875}, {0, 125}}},
      {"T10C", {{262, 438}, {0, 62}}},       // invalid tempo: 120
      {"MLC", {{262, 500}}},
      {"MSC", {{262, 375}, {0, 125}}},
      {"P4", {{0, 480}}},                    // (1000/120) * (240/4)
      {"P4.", {{0, 720}}},                   // (1500/120) * 60
      {"P", {{0, 480}}},
      {"P99", {{0, 480}}},
      {"<>N xyz", {}},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    MusicPlayer player(&sink);
    player.Play(c.tune);
    EXPECT_EQ(sink.events, c.events) << c.tune;
  }
}

TEST(MusicPlayerTest, SettingsCarryOverAndKeysStop) {
  RecordingSink sink;
  MusicPlayer player(&sink);
  player.Play("T240O2L2");
  player.Play("c");
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0], std::make_pair(131, 438));
  int stops = 0;
  player.set_key_waiting([] { return true; });
  player.set_stop_hook([&stops] { ++stops; });
  player.Play("CDP4E");
  EXPECT_EQ(stops, 3);
}

TEST(ScreenTest, SizeBounds) {
  struct Case {
    int columns, rows, want_columns, want_rows;
  };
  const Case cases[] = {{80, 25, 80, 25},   {40, 8, 40, 8},   {132, 66, 132, 66},
                        {39, 7, 80, 25},    {133, 67, 80, 25}, {200, 50, 80, 50},
                        {100, 0, 100, 25}};
  for (const Case& c : cases) {
    Screen screen(c.columns, c.rows);
    EXPECT_EQ(screen.columns(), c.want_columns) << c.columns;
    EXPECT_EQ(screen.rows(), c.want_rows) << c.rows;
  }
}

TEST(ScreenTest, ConsoleWritingWrapsAndScrolls) {
  Screen screen(40, 8);
  screen.set_attribute(0x1E);
  screen.MoveCursor(39, 8);
  screen.Put('a');
  screen.Put('b');  // last cell: wraps, and at the bottom the screen scrolls
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_row(), 8);
  EXPECT_EQ(screen.Read(39, 7).ch, 'a');
  EXPECT_EQ(screen.Read(40, 7).ch, 'b');
  EXPECT_EQ(screen.Read(1, 8).attr, 0x1E);
  screen.Put('c');
  screen.Put('\b');
  screen.Put('\b');
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.Put('\a');
  EXPECT_EQ(screen.Read(1, 8).ch, 'c');
  screen.MoveCursor(5, 3);
  screen.Put('\n');
  EXPECT_EQ(screen.cursor_column(), 5);
  EXPECT_EQ(screen.cursor_row(), 4);
  screen.Put('\r');
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenTest, RectanglesAreClipped) {
  Screen screen(40, 8);
  screen.set_attribute(0x20);
  screen.Fill(38, 7, 60, 20, '#');
  EXPECT_EQ(screen.Read(40, 8).ch, '#');
  EXPECT_EQ(screen.Read(37, 8).ch, ' ');
  screen.ScrollUp(-5, -5, 100, 100, 50, 0x07);  // more lines than rows
  EXPECT_EQ(screen.Read(40, 8).ch, ' ');
  EXPECT_EQ(screen.Read(40, 8).attr, 0x07);
  screen.InsertCell(41, 1);  // off screen: nothing happens
  screen.DeleteCell(0, 1);
  screen.Write(40, 1, Cell{'z', 1});
  screen.InsertCell(1, 1);  // the last cell of the row is lost
  EXPECT_EQ(screen.Read(40, 1).ch, ' ');
  screen.Write(40, 1, Cell{'z', 1});
  screen.DeleteCell(1, 1);
  EXPECT_EQ(screen.Read(39, 1).ch, 'z');
  EXPECT_EQ(screen.Read(40, 1).attr, 0x20);
}

}  // namespace
}  // namespace converter
