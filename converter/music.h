// The tune player of the panel's renderer. A tune is a text of notes and
// commands, read left to right, case-insensitive:
//
//   A..G [#|+|-] [length] [.]...   a note of the current octave; # and +
//                                  sharpen, - flattens; length 1 whole,
//                                  2 half, 4 quarter ...; each dot makes it
//                                  half again as long
//   L n      default note length, 1..64 (else 4)
//   O n      octave 0..7 (else 3); octave 3 holds middle C and A = 440 Hz
//   T n      tempo in quarter notes per minute, 32..255 (else 120)
//   MS MN ML articulation: 6, 7 or 8 eighths of each note sound
//   P n [.]  a pause of length n
//
// Every other character is skipped. Sound goes to a SoundSink; the default
// one is silent, since a Linux terminal has no speaker to drive.
#ifndef CONVERTER_MUSIC_H_
#define CONVERTER_MUSIC_H_

#include <cstdint>
#include <functional>
#include <string>

namespace converter {

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // A tone of `freq_hz` for `ms` milliseconds.
  virtual void Tone(int freq_hz, int ms) = 0;
  // No sound for `ms` milliseconds.
  virtual void Silence(int ms) = 0;
};

// Produces no sound and does not wait.
class NullSoundSink : public SoundSink {
 public:
  void Tone(int, int) override {}
  void Silence(int) override {}
};

// Frequency in whole hertz of a note in this system's octave numbering:
// `semitone` 0 = C ... 11 = B, octave 3 holds middle C (262 Hz) and
// A = 440 Hz. Equal temperament rounded to whole hertz.
int NoteFrequency(int octave, int semitone);

class MusicPlayer {
 public:
  // `sink` must outlive the player; nullptr means the silent sink.
  explicit MusicPlayer(SoundSink* sink = nullptr);

  // Plays a whole tune. Settings (octave, length, tempo, articulation)
  // carry over to the next tune.
  void Play(const std::string& tune);

  // After each note the player asks `key_waiting`; when it says yes,
  // `stop` is called. Both do nothing by default.
  void set_key_waiting(std::function<bool()> key_waiting) {
    key_waiting_ = std::move(key_waiting);
  }
  void set_stop_hook(std::function<void()> stop) { stop_ = std::move(stop); }

  int octave() const { return octave_; }
  int default_length() const { return default_length_; }
  int tempo() const { return tempo_; }
  int articulation() const { return articulation_; }

 private:
  void PlayNote(int semitone, int length, int dots);

  SoundSink* sink_;
  NullSoundSink silent_;
  int octave_ = 3;
  int default_length_ = 4;
  int tempo_ = 120;
  int articulation_ = 7;  // eighths of the note that sound
  int octave_offset_ = 0;
  std::function<bool()> key_waiting_;
  std::function<void()> stop_;
};

}  // namespace converter

#endif  // CONVERTER_MUSIC_H_
