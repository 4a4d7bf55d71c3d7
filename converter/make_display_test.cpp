/*
 * Checks ChooseDisplay against a table of made-up terminal facts. The cases sit on the 80 x 24
 * boundary, probe how TERM is parsed, and test which rule wins when several apply. Each case fills
 * a TerminalFacts from a row and compares the chosen kind.
 */
#include "converter/make_display.h"

#include <gtest/gtest.h>

namespace converter {
namespace {

TEST(ChooseDisplayTest, PanelOnlyWhereItFitsAndIsUnderstood) {
  const DisplayKind kPlain = DisplayKind::kPlain;
  const DisplayKind kPanel = DisplayKind::kPanel;
  const DisplayKind kMono = DisplayKind::kMonochromePanel;
  struct Case {
    bool is_terminal;
    int columns, rows;
    const char* term;
    const char* no_color;
    DisplayKind want;
  } cases[] = {
      {true, 80, 24, "xterm", nullptr, kPanel},  // the common default size
      {true, 80, 25, "xterm-256color", nullptr, kPanel},
      {true, 132, 50, "screen.xterm-256color", nullptr, kPanel},
      {true, 80, 24, "tmux-256color", nullptr, kPanel},
      {true, 80, 24, "linux", nullptr, kPanel},
      {true, 80, 24, "XTERM", nullptr, kPanel},
      {true, 80, 23, "xterm", nullptr, kPlain},  // too low
      {true, 79, 24, "xterm", nullptr, kPlain},  // too narrow
      {false, 80, 24, "xterm", nullptr, kPlain},  // a pipe or a file
      {true, 80, 24, nullptr, nullptr, kPlain},   // TERM unset
      {true, 80, 24, "dumb", nullptr, kPlain},
      {true, 80, 24, "", nullptr, kPlain},
      {true, 80, 24, "emacs", nullptr, kPlain},
      {true, 80, 24, "xtermish", nullptr, kPlain},
      {true, 80, 24, "xterm", "1", kMono},
      {true, 80, 24, "xterm", "", kPanel},  // NO_COLOR empty counts as unset
      {true, 80, 24, "vt100", nullptr, kMono},
      {true, 80, 24, "vt220", "1", kMono},
      {true, 80, 24, "dumb", "1", kPlain},
      {true, 40, 24, "xterm", "1", kPlain},
  };
  // Each row is checked on its own, so one failure does not hide the rest.
  for (const Case& c : cases) {
    TerminalFacts facts;
    facts.is_terminal = c.is_terminal;
    facts.columns = c.columns;
    facts.rows = c.rows;
    facts.term = c.term;
    facts.no_color = c.no_color;
    // The message repeats the inputs and writes unset strings as "(unset)", which tells a null
    // TERM apart from an empty one.
    EXPECT_EQ(ChooseDisplay(facts), c.want)
        << (c.term ? c.term : "(unset)") << " " << c.columns << "x" << c.rows
        << " tty=" << c.is_terminal << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)");
  }
}

}  // namespace
}  // namespace converter
