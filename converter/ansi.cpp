/*
 * Draws a byte stream that mixes ANSI escape sequences, AVATAR commands and ANSI music onto a
 * Screen. Step dispatches each byte on state_, which carries a half-read sequence across calls, so
 * input may be split anywhere. ANSI parameters collect in params_, AVATAR arguments in args_ and
 * music text in music_, which is played through the MusicPlayer when the music ends. The colour
 * kept in attribute_ is pushed to the screen after ANSI and AVATAR colour changes.
 */
#include "converter/ansi.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace converter {

namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kAvatarRepeat = 25;
constexpr uint8_t kAvatarCommand = 22;
constexpr uint8_t kStartAttribute = 3;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the screen's colour numbers.
constexpr uint8_t kAnsiToScreenColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The zero check keeps strchr from matching the list's terminating null. ';' moves to the next
// parameter and 64 inserts cells.
bool IsFinal(uint8_t c) {
  return c == ';' || c == 64 ||
         (c != 0 && std::strchr("ABCDHJKLMPfmsu", c) != nullptr);
}

bool IsMusicChar(uint8_t c) {
  return c != 0 && std::strchr(" #+-.0123456789<>ABCDEFGLNOPST", c) != nullptr;
}

}  // namespace

AnsiRenderer::AnsiRenderer(Screen* screen, MusicPlayer* player)
    : screen_(screen), player_(player) {
  Reset();
}

// Returns to plain text in the start colour, with no insert mode, a saved position of 0,0, zeroed
// parameters and pending music discarded unplayed. The constructor relies on it to set the
// screen's colour.
void AnsiRenderer::Reset() {
  state_ = kText;
  attribute_ = kStartAttribute;
  screen_->set_attribute(kStartAttribute);
  insert_mode_ = false;
  saved_column_ = 0;
  saved_row_ = 0;
  std::fill(std::begin(params_), std::end(params_), 0);
  param_count_ = 1;
  music_.clear();
}

void AnsiRenderer::WriteAnsi(std::string_view text) {
  for (char c : text) Step(static_cast<uint8_t>(c));
}

void AnsiRenderer::WriteAnsiLine(std::string_view text) {
  WriteAnsi(text);
  // These go through Step like any other byte. If a line ends inside an unfinished ANSI sequence,
  // the CR drops that sequence and only the LF reaches the screen.
  Step('\r');
  Step('\n');
}

void AnsiRenderer::WriteChar(uint8_t c) {
  if (insert_mode_) {
    screen_->InsertCell(screen_->cursor_column(), screen_->cursor_row());
  }
  screen_->Put(c);
}

void AnsiRenderer::ClearAll() {
  state_ = kText;
  attribute_ = kStartAttribute;
  screen_->set_attribute(kStartAttribute);
  screen_->Clear();
  insert_mode_ = false;
}

void AnsiRenderer::Step(uint8_t c) {
  switch (state_) {
    case kText:
      StepText(c);
      break;
    case kEscape:
      // ESC [ opens a sequence with a single zero parameter. ESC ESC prints one ESC and stays in
      // kEscape. ESC followed by a form feed clears the screen. After any other byte, the ESC is
      // printed and that byte is handled as text.
      if (c == '[') {
        state_ = kSequence;
        std::fill(std::begin(params_), std::end(params_), 0);
        param_count_ = 1;
      } else if (c == kEsc) {
        WriteChar(kEsc);
      } else if (c == kFormFeed) {
        ClearAll();
      } else {
        WriteChar(kEsc);
        state_ = kText;
        StepText(c);
      }
      break;
    case kSequence:
      StepSequence(c);
      break;
    case kRepeatChar:
      repeat_char_ = c;
      state_ = kRepeatCount;
      break;
    case kRepeatCount:
      // The count byte is the number of copies, from 0 to 255, so a count of 0 writes nothing.
      for (int i = 0; i < c; ++i) WriteChar(repeat_char_);
      state_ = kText;
      break;
    case kAvatar:
      StepAvatar(c);
      break;
    case kAvatarAttr:
      attribute_ = c;
      screen_->set_attribute(c);
      insert_mode_ = false;
      state_ = kText;
      break;
    case kAvatarRow:
      avatar_row_ = c;
      state_ = kAvatarColumn;
      break;
    case kAvatarColumn:
      screen_->MoveCursor(c, avatar_row_);
      insert_mode_ = false;
      state_ = kText;
      break;
    case kAvatarArgs:
      StepAvatarArgs(c);
      break;
    case kMusicStart:
      state_ = kMusic;
      // Only upper-case 'F' or 'B' right after ESC[M is dropped. A lower-case 'f' or 'b' is
      // upper-cased and stored as music.
      if (c != 'F' && c != 'B') {
        StepMusic(static_cast<uint8_t>(std::toupper(c)));
      }
      break;
    case kMusic:
      StepMusic(static_cast<uint8_t>(std::toupper(c)));
      break;
    default:
      state_ = kText;
      break;
  }
}

void AnsiRenderer::StepText(uint8_t c) {
  switch (c) {
    case kEsc:
      state_ = kEscape;
      break;
    case kFormFeed:
      ClearAll();
      break;
    case kAvatarRepeat:
      state_ = kRepeatChar;
      break;
    case kAvatarCommand:
      state_ = kAvatar;
      break;
    default:
      WriteChar(c);
      break;
  }
}

void AnsiRenderer::StepSequence(uint8_t c) {
  if (c >= '0' && c <= '9') {
    uint8_t& p = params_[param_count_ - 1];
    // The result wraps modulo 256: "300" gives 300 - 256 = 44.
    p = static_cast<uint8_t>(p * 10 + (c - '0'));  // kept in 8 bits
  } else if (IsFinal(c)) {
    FinalAction(c);
  } else if (c == kEsc) {
    WriteChar(kEsc);
    WriteChar('[');
    state_ = kEscape;
  } else {
    state_ = kText;  // unknown sequence: dropped
  }
}

void AnsiRenderer::FinalAction(uint8_t c) {
  const int column = screen_->cursor_column();
  const int row = screen_->cursor_row();
  const int columns = screen_->columns();
  const int rows = screen_->rows();
  state_ = kText;
  switch (c) {
    case ';':
      // There are at most ten parameters. From the eleventh on, each ';' zeroes the tenth, so
      // later digits replace it.
      if (param_count_ < 10) {
        ++param_count_;
      } else {
        params_[9] = 0;  // further parameters overwrite the tenth
      }
      state_ = kSequence;
      break;
    case 64:
      for (int i = 0; i < AtLeastOne(0); ++i) screen_->InsertCell(column, row);
      break;
    case 'A':
      screen_->MoveCursor(column, row - AtLeastOne(0));
      break;
    case 'B':
      screen_->MoveCursor(column, row + AtLeastOne(0));
      break;
    case 'C':
      screen_->MoveCursor(column + AtLeastOne(0), row);
      break;
    case 'D':
      screen_->MoveCursor(column - AtLeastOne(0), row);
      break;
    case 'H':
    case 'f':
      // H and f take the row first, so the second parameter is the column.
      screen_->MoveCursor(AtLeastOne(1), AtLeastOne(0));
      break;
    case 'J':
      if (params_[0] == 0) {
        screen_->ClearToEndOfLine();
        screen_->Fill(1, row + 1, columns, rows, ' ');
      } else if (params_[0] == 1) {
        screen_->Fill(1, 1, columns, row - 1, ' ');
        screen_->Fill(1, row, column - 1, row, ' ');
      } else if (params_[0] == 2) {
        screen_->set_attribute(attribute_);
        screen_->Clear();
      }
      break;
    case 'K':
      if (params_[0] == 0) {
        screen_->ClearToEndOfLine();
      } else if (params_[0] == 1) {
        screen_->Fill(1, row, column - 1, row, ' ');
      } else if (params_[0] == 2) {
        screen_->Fill(1, row, columns, row, ' ');
      }
      break;
    case 'L':
      screen_->ScrollDown(1, row, columns, rows, AtLeastOne(0),
                          screen_->attribute());
      break;
    case 'M':
      // ESC[M with no digits and no ';' starts music, and so does ESC[0M, because its one
      // parameter is zero. Any other parameter scrolls up instead.
      if (param_count_ == 1 && params_[0] == 0) {
        state_ = kMusicStart;
        music_.clear();
      } else {
        screen_->ScrollUp(1, row, columns, rows, AtLeastOne(0),
                          screen_->attribute());
      }
      break;
    case 'P':
      for (int i = 0; i < AtLeastOne(0); ++i) screen_->DeleteCell(column, row);
      break;
    case 'm':
      // Parameters apply in order: ESC[0;1;31m gives 7, then 15, then 12.
      for (int i = 0; i < param_count_; ++i) ApplyColour(params_[i]);
      screen_->set_attribute(attribute_);
      break;
    case 's':
      saved_column_ = column;
      saved_row_ = row;
      break;
    case 'u':
      screen_->MoveCursor(saved_column_, saved_row_);
      break;
    default:
      break;
  }
}

void AnsiRenderer::ApplyColour(uint8_t code) {
  uint8_t a = attribute_;
  // Bits 0-2 hold the foreground and bits 4-6 the background. Code 1 sets bit 3 and code 5 sets
  // bit 7.
  if (code == 0) {
    a = 7;
  } else if (code == 1) {
    a |= 0x08;
  } else if (code == 4) {
    a = static_cast<uint8_t>((a & 0xF8) | 1);
  } else if (code == 5) {
    a |= 0x80;
  } else if (code == 7) {
    const uint8_t fg = a & 0x07;
    const uint8_t bg = (a >> 4) & 0x07;
    // This swaps foreground and background and keeps bits 3 and 7, so 0x1E becomes 0x69.
    a = static_cast<uint8_t>((a & 0x88) | (fg << 4) | bg);
  } else if (code == 8) {
    a &= 0x88;
  } else if (code >= 30 && code <= 37) {
    a = static_cast<uint8_t>((a & 0xF8) | kAnsiToScreenColour[code - 30]);
  } else if (code >= 40 && code <= 47) {
    a = static_cast<uint8_t>((a & 0x8F) | (kAnsiToScreenColour[code - 40] << 4));
  }
  attribute_ = a;
}

// AVATAR: the byte after character 22.
void AnsiRenderer::StepAvatar(uint8_t c) {
  const int column = screen_->cursor_column();
  const int row = screen_->cursor_row();
  // Commands 1 to 14 end insert mode, except 9, which starts it. Command 25 and unknown bytes
  // leave insert mode as it is.
  if (c != 9 && c != 25 && c >= 1 && c <= 14) insert_mode_ = false;
  state_ = kText;
  switch (c) {
    case 1:
      state_ = kAvatarAttr;
      break;
    case 2:
      attribute_ |= 0x80;
      screen_->set_attribute(attribute_);
      break;
    case 3:
      if (row > 1) screen_->MoveCursor(column, row - 1);
      break;
    case 4:
      screen_->MoveCursor(column, row + 1);
      break;
    case 5:
      if (column > 1) screen_->MoveCursor(column - 1, row);
      break;
    case 6:
      screen_->MoveCursor(column + 1, row);
      break;
    case 7:
      screen_->ClearToEndOfLine();
      break;
    case 8:
      state_ = kAvatarRow;
      break;
    case 9:
      insert_mode_ = true;
      break;
    case 10:
    case 11:
      pending_ = c;
      args_expected_ = 5;
      args_received_ = 0;
      state_ = kAvatarArgs;
      break;
    case 12:
      pending_ = c;
      args_expected_ = 3;
      args_received_ = 0;
      state_ = kAvatarArgs;
      break;
    case 13:
      pending_ = c;
      args_expected_ = 4;
      args_received_ = 0;
      state_ = kAvatarArgs;
      break;
    case 14:
      screen_->DeleteCell(column, row);
      break;
    case 25:
      pending_ = c;
      args_expected_ = 1;  // the length; the rest is known once it comes
      args_received_ = 0;
      state_ = kAvatarArgs;
      break;
    default:
      state_ = kAvatar;  // not a command: the next byte is one again
      break;
  }
}

void AnsiRenderer::StepAvatarArgs(uint8_t c) {
  if (args_received_ < kArgCapacity) args_[args_received_] = c;
  ++args_received_;
  last_arg_ = c;
  --args_expected_;
  // For 25, the first argument is the pattern length n, so n + 1 more bytes follow. Length 2 with
  // pattern "ab" and count 3 reads 2, 'a', 'b', 3.
  if (pending_ == 25 && args_received_ == 1) {
    // The pattern bytes, then the repeat count.
    args_expected_ = c + 1;
  }
  if (args_expected_ > 0) return;
  state_ = kText;
  PerformAvatar();
}

void AnsiRenderer::PerformAvatar() {
  const int column = screen_->cursor_column();
  const int row = screen_->cursor_row();
  switch (pending_) {
    case 10:
      // The five bytes are reordered for the call: byte 0 goes last, bytes 2 and 1 give the first
      // corner's column and row, and bytes 4 and 3 give the second corner's column and row.
      screen_->ScrollUp(args_[2], args_[1], args_[4], args_[3], args_[0],
                        screen_->attribute());
      break;
    case 11:
      screen_->ScrollDown(args_[2], args_[1], args_[4], args_[3], args_[0],
                          screen_->attribute());
      break;
    case 12:
      // The attribute byte is set on the screen but not in attribute_, so the next ANSI colour
      // change starts from the earlier colour.
      screen_->set_attribute(args_[0]);
      screen_->Fill(column, row, column + args_[2], row + args_[1], ' ');
      break;
    case 13:
      screen_->set_attribute(args_[0]);
      screen_->Fill(column, row, column + args_[3], row + args_[2], args_[1]);
      break;
    case 25: {
      // args_: length, pattern..., count. A command longer than the buffer
      // keeps the pattern bytes that fit and its final count byte.
      const size_t pattern_end =
          args_received_ <= kArgCapacity ? args_received_ - 1 : kArgCapacity;
      for (int n = 0; n < last_arg_; ++n) {
        for (size_t i = 1; i < pattern_end; ++i) WriteChar(args_[i]);
      }
      break;
    }
    default:
      break;
  }
}

// Music collection; `c` is upper-cased already.
void AnsiRenderer::StepMusic(uint8_t c) {
  if (c == kEsc) {
    state_ = kEscape;
    PlayMusic();
  } else if (c == 14) {
    state_ = kText;
    PlayMusic();
  } else if (c == '\r') {
    PlayMusic();
  } else if (c == '\n') {
    // ignored
  } else if (IsMusicChar(c)) {
    // A full buffer is played before the new byte is stored, so a long tune plays in pieces of at
    // most kMaxMusic bytes.
    if (music_.size() >= kMaxMusic) PlayMusic();
    music_.push_back(static_cast<char>(c));
  } else {
    // The byte that ends the music is itself dropped, not drawn.
    state_ = kText;
    PlayMusic();
  }
}

void AnsiRenderer::PlayMusic() {
  // An empty collection plays nothing, so two ends in a row, such as CR and then 14, play only
  // once.
  if (!music_.empty()) player_->Play(music_);
  music_.clear();
}

}  // namespace converter
