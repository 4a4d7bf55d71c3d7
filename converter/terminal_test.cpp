/*
 * Tests the code page mapping, the colour sequences and TerminalPresenter against a screen with
 * the panel drawn on it by DrawPanel through AnsiRenderer. Presenter output is checked by removing
 * the CSI sequences with WithoutSequences and comparing the text that is left, its size, or the
 * sequences it must contain.
 */
#include "converter/terminal.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "converter/ansi.h"
#include "converter/music.h"
#include "converter/panel.h"
#include "converter/screen.h"

namespace converter {
namespace {

// One byte as the UTF-8 text the presenter would send for it.
std::string Utf8(uint8_t byte) {
  std::string s;
  AppendUtf8(Cp437ToUnicode(byte), &s);
  return s;
}

// What is left of the output once every CSI sequence is taken out.
std::string WithoutSequences(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e)) ++i;
      continue;
    }
    text += out[i];
  }
  return text;
}

TEST(Cp437Test, MapsToUnicode) {
  EXPECT_EQ(Utf8('A'), "A");
  EXPECT_EQ(Utf8(0), " ");
  EXPECT_EQ(Utf8(176), "\u2591");  // light shade
  EXPECT_EQ(Utf8(177), "\u2592");
  EXPECT_EQ(Utf8(219), "\u2588");  // full block
  EXPECT_EQ(Utf8(220), "\u2584");
  EXPECT_EQ(Utf8(222), "\u2590");
  EXPECT_EQ(Utf8(223), "\u2580");
  EXPECT_EQ(Utf8(201), "\u2554");  // double-line frame
  EXPECT_EQ(Utf8(205), "\u2550");
  EXPECT_EQ(Utf8(187), "\u2557");
  EXPECT_EQ(Utf8(186), "\u2551");
  EXPECT_EQ(Utf8(200), "\u255A");
  EXPECT_EQ(Utf8(188), "\u255D");
  EXPECT_EQ(Utf8(0x82), "\u00E9");
  EXPECT_EQ(Utf8(0xE1), "\u00DF");
  EXPECT_EQ(Utf8(0x9B), "\u00A2");  // not the 8-bit CSI
  EXPECT_EQ(Utf8(27), "\u2190");    // ESC shows as a picture
  EXPECT_EQ(Utf8(7), "\u2022");
  EXPECT_EQ(Utf8(127), "\u2302");
  EXPECT_EQ(Utf8(255), "\u00A0");
  EXPECT_EQ(Utf8(176), "\xE2\x96\x91");
  // No byte ever shows as a control character.
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) << b;
  }
}

TEST(AttributeSgrTest, ColoursBrightAndBlink) {
  EXPECT_EQ(AttributeSgr(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(AttributeSgr(0x03), "\x1b[0;36;40m");
  EXPECT_EQ(AttributeSgr(0x0A), "\x1b[0;92;40m");
  EXPECT_EQ(AttributeSgr(0x1E), "\x1b[0;93;44m");
  EXPECT_EQ(AttributeSgr(0x8C), "\x1b[0;5;91;40m");
  EXPECT_EQ(AttributeSgr(0x08), "\x1b[0;90;40m");
  // 0x60 has foreground 0 → "30" and background 6 → digit '3', which is "43".
  EXPECT_EQ(AttributeSgr(0x60), "\x1b[0;30;43m");
}

class PresenterTest : public ::testing::Test {
 protected:
  // screen_ and player_ are declared before ansi_, so both are built before ansi_ takes their
  // addresses.
  PresenterTest() : screen_(80, 25), ansi_(&screen_, &player_) {
    DrawPanel(&ansi_);
  }
  Screen screen_;
  MusicPlayer player_;
  AnsiRenderer ansi_;
  TerminalPresenter presenter_;
};

TEST_F(PresenterTest, RedrawsOnlyWhatChanged) {
  const std::string begin = presenter_.Begin();
  EXPECT_EQ(begin.find("\x1b[2J") != std::string::npos, true);
  const std::string first = presenter_.Present(screen_);
  // Every cell drawn once: 23 rows of 79 shaded or framed cells, as UTF-8.
  const std::string text = WithoutSequences(first);
  size_t shade = 0;
  // Counts the occurrences of the shade character; ++pos moves past the start of each match.
  for (size_t pos = 0; (pos = text.find("\u2591", pos)) != std::string::npos; ++pos) {
    ++shade;
  }
  EXPECT_GT(shade, 1000u);
  // The explicit length 6 keeps the leading NUL in the set of forbidden bytes.
  EXPECT_EQ(text.find_first_of(std::string("\x00\x07\x08\x0a\x0d\x1b", 6)),
            std::string::npos);

  // With nothing changed, Present sends nothing at all.
  EXPECT_EQ(presenter_.Present(screen_), "");

  WriteAt(&screen_, kNumberColumn, kNumberRow, PanelNumber(17), kPanelTextAttribute);
  const std::string update = presenter_.Present(screen_);
  EXPECT_EQ(WithoutSequences(update), "17");
  EXPECT_LT(update.size(), 40u);
  EXPECT_NE(update.find("\x1b[20;55H"), std::string::npos);

  WriteAt(&screen_, kNumberColumn, kNumberRow, PanelNumber(18), kPanelTextAttribute);
  const std::string next = presenter_.Present(screen_);
  // From 17 to 18 only the second digit changes, so only "8" is sent.
  EXPECT_EQ(WithoutSequences(next), "8");
  EXPECT_LT(next.size(), 20u);

  // A thousand numbers cost a few bytes each, never a repaint.
  size_t total = 0;
  // A thousand four-digit numbers must average under 20 bytes a Present.
  for (int n = 1000; n < 2000; ++n) {
    WriteAt(&screen_, kNumberColumn, kNumberRow, PanelNumber(n), kPanelTextAttribute);
    total += presenter_.Present(screen_).size();
  }
  EXPECT_LT(total, 1000u * 20u);
}

TEST_F(PresenterTest, EscapeBytesInCellsAreShownAsPictures) {
  presenter_.Begin();
  presenter_.Present(screen_);
  // Writes ESC, "[2J" and a bell into cells; they must come out as pictures, so the terminal
  // neither clears nor rings.
  WriteAt(&screen_, 41, 4, "\x1b[2J\x07", kPanelTextAttribute);
  const std::string out = presenter_.Present(screen_);
  EXPECT_EQ(WithoutSequences(out), "\u2190[2J\u2022");
}

TEST_F(PresenterTest, EndPlacesCursorAndResets) {
  presenter_.Begin();
  presenter_.Present(screen_);
  screen_.MoveCursor(1, 25);
  // The first End sends the cursor move and the reset. The second sends no move, because the
  // tracked cursor is already at 1,25.
  EXPECT_EQ(presenter_.End(screen_), "\x1b[25;1H\x1b[0m\x1b[?25h");
  EXPECT_EQ(presenter_.End(screen_), "\x1b[0m\x1b[?25h");
}

TEST_F(PresenterTest, WithoutColourNoColourSequenceIsSent) {
  TerminalPresenter mono(/*colour=*/false);
  mono.Begin();
  // Only cursor moves ("ESC [ row ; column H") between the characters.
  const std::regex only_moves("(\x1b\\[[0-9;]*H|[^\x1b])*");
  const std::string first = mono.Present(screen_);
  EXPECT_TRUE(std::regex_match(first, only_moves));
  presenter_.Begin();
  // The colour and mono presenters must send the same characters; only their sequences differ.
  EXPECT_EQ(WithoutSequences(first), WithoutSequences(presenter_.Present(screen_)));
  WriteAt(&screen_, kNumberColumn, kNumberRow, PanelNumber(17), kPanelTextAttribute);
  const std::string update = mono.Present(screen_);
  EXPECT_TRUE(std::regex_match(update, only_moves));
  EXPECT_EQ(WithoutSequences(update), "17");
}

}  // namespace
}  // namespace converter
