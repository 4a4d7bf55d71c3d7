// The panel's terminal renderer: a state machine fed one byte at a time.
// It interprets ANSI escape sequences (cursor, clearing, colours, insert and
// delete), AVATAR control codes and ANSI music, and writes every other byte
// to the cell screen with the current attribute. A sequence may span any
// number of WriteAnsi calls: the state carries over.
#ifndef CONVERTER_ANSI_H_
#define CONVERTER_ANSI_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/music.h"
#include "converter/screen.h"

namespace converter {

class AnsiRenderer {
 public:
  // Both must outlive the renderer. Starts reset: plain text, attribute 3
  // (cyan on black) also given to the screen, insert mode off.
  AnsiRenderer(Screen* screen, MusicPlayer* player);

  void Reset();
  void Step(uint8_t c);
  void WriteAnsi(std::string_view text);
  // WriteAnsi(text), then carriage return and line feed.
  void WriteAnsiLine(std::string_view text);

  uint8_t attribute() const { return attribute_; }
  bool insert_mode() const { return insert_mode_; }
  const std::string& music() const { return music_; }

  // Room for the argument bytes of one AVATAR command; longer commands
  // are cut to it.
  static constexpr size_t kArgCapacity = 200;
  static constexpr size_t kMaxMusic = 121;

 private:
  enum State : uint16_t {
    kText = 0,
    kEscape = 1,
    kSequence = 2,
    kRepeatChar = 5,
    kRepeatCount = 6,
    kAvatar = 7,
    kAvatarAttr = 8,
    kAvatarRow = 9,
    kAvatarColumn = 10,
    kAvatarArgs = 11,
    kMusicStart = 12,
    kMusic = 13,
  };

  void StepText(uint8_t c);
  void StepSequence(uint8_t c);
  void StepAvatar(uint8_t c);
  void StepAvatarArgs(uint8_t c);
  void StepMusic(uint8_t c);

  void WriteChar(uint8_t c);
  void ClearAll();
  void FinalAction(uint8_t c);
  void ApplyColour(uint8_t code);
  void PerformAvatar();
  void PlayMusic();
  // Parameter n with 0 counted as 1.
  int AtLeastOne(int index) const {
    return params_[index] == 0 ? 1 : params_[index];
  }

  Screen* screen_;
  MusicPlayer* player_;

  uint16_t state_ = kText;
  uint8_t attribute_ = 3;
  uint8_t params_[10] = {};
  uint8_t param_count_ = 1;
  int saved_column_ = 0;
  int saved_row_ = 0;
  bool insert_mode_ = false;

  // AVATAR multi-byte commands.
  uint8_t pending_ = 0;
  int args_expected_ = 0;  // bytes still to come, may exceed the buffer
  size_t args_received_ = 0;
  uint8_t args_[kArgCapacity] = {};
  uint8_t last_arg_ = 0;
  uint8_t avatar_row_ = 0;
  uint8_t repeat_char_ = 0;

  std::string music_;
};

}  // namespace converter

#endif  // CONVERTER_ANSI_H_
