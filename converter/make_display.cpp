/*
 * Turns facts about standard output into a display object. MakeDisplay reads whether stdout is a
 * terminal, its size, TERM and NO_COLOR, and passes them to ChooseDisplay. ChooseDisplay reads
 * nothing from the system itself, so tests can give it any facts. The chosen kind then becomes a
 * coloured TtyDisplay, a colourless TtyDisplay, or a PlainDisplay over std::cout and std::cerr.
 */
#include "converter/make_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/console.h"
#include "converter/plain_display.h"
#include "converter/tty_display.h"

namespace converter {

namespace {

// kUnknown covers every TERM family missing from kTermFamilies; ChooseDisplay gives such a
// terminal plain output.
enum class TermKind { kUnknown, kColour, kMonochrome };

// Terminal families by the part of TERM before the first '-' or '.'
// ("xterm-256color", "screen.xterm-256color"): all of them take ANSI cursor
// positioning and UTF-8 text; the DEC VT models show no colours.
struct TermFamily {
  const char* name;
  TermKind kind;
};
constexpr TermFamily kTermFamilies[] = {
    {"xterm", TermKind::kColour},      {"screen", TermKind::kColour},
    {"tmux", TermKind::kColour},       {"linux", TermKind::kColour},
    {"rxvt", TermKind::kColour},       {"ansi", TermKind::kColour},
    {"konsole", TermKind::kColour},    {"gnome", TermKind::kColour},
    {"putty", TermKind::kColour},      {"alacritty", TermKind::kColour},
    {"foot", TermKind::kColour},       {"st", TermKind::kColour},
    {"wezterm", TermKind::kColour},    {"cygwin", TermKind::kColour},
    {"eterm", TermKind::kColour},      {"mintty", TermKind::kColour},
    {"iterm", TermKind::kColour},      {"iterm2", TermKind::kColour},
    {"vt100", TermKind::kMonochrome},  {"vt102", TermKind::kMonochrome},
    {"vt220", TermKind::kMonochrome},  {"vt320", TermKind::kMonochrome},
};

// Only ASCII capitals in `a` are folded, and `b` is compared as given, so the table names must
// stay lowercase; "XTERM" matches "xterm".
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

TermKind KindOfTerm(const char* term) {
  if (term == nullptr) return TermKind::kUnknown;
  std::string family(term);
  // With no '-' or '.', find_first_of gives npos and the whole TERM is kept:
  // "screen.xterm-256color" gives "screen", "xtermish" stays whole and matches nothing, and ""
  // matches nothing.
  family = family.substr(0, family.find_first_of("-."));
  for (const TermFamily& f : kTermFamilies) {
    if (EqualsIgnoringCase(family, f.name)) return f.kind;
  }
  return TermKind::kUnknown;  // "dumb", "", "emacs", "unknown", ...
}

}  // namespace

DisplayKind ChooseDisplay(const TerminalFacts& facts) {
  // Size and terminal checks come first, so even a known colour terminal smaller than 80 x 24 gets
  // plain output.
  if (!facts.is_terminal || facts.columns < kMinPanelColumns ||
      facts.rows < kMinPanelRows) {
    return DisplayKind::kPlain;
  }
  const TermKind kind = KindOfTerm(facts.term);
  // An unknown TERM wins over NO_COLOR: "dumb" with NO_COLOR=1 is still plain.
  if (kind == TermKind::kUnknown) return DisplayKind::kPlain;
  // An empty NO_COLOR counts as unset.
  const bool no_color = facts.no_color != nullptr && facts.no_color[0] != '\0';
  if (kind == TermKind::kMonochrome || no_color) {
    return DisplayKind::kMonochromePanel;
  }
  return DisplayKind::kPanel;
}

std::unique_ptr<Display> MakeDisplay() {
  TerminalFacts facts;
  struct winsize size {};
  // If the ioctl fails, the output is treated as no terminal; `size` then stays zeroed, and so do
  // the columns and rows.
  facts.is_terminal = isatty(STDOUT_FILENO) &&
                      ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
  facts.columns = size.ws_col;
  facts.rows = size.ws_row;
  facts.term = std::getenv("TERM");
  facts.no_color = std::getenv("NO_COLOR");
  switch (ChooseDisplay(facts)) {
    case DisplayKind::kPanel:
      return std::make_unique<TtyDisplay>(STDOUT_FILENO, size.ws_col, size.ws_row);
    case DisplayKind::kMonochromePanel:
      return std::make_unique<TtyDisplay>(STDOUT_FILENO, size.ws_col, size.ws_row,
                                          /*colour=*/false);
    case DisplayKind::kPlain:
      break;
  }
  return std::make_unique<PlainDisplay>(cli::Console(std::cout, std::cerr));
}

}  // namespace converter
