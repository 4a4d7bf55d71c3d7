#include "converter/music.h"

#include <cctype>
#include <cmath>
#include <cstddef>

namespace converter {

namespace {

// Dots past this many change nothing; it keeps a pathological tune from
// asking for hours of sound (and the arithmetic from overflowing).
constexpr int kMaxDots = 16;

// Semitone of the natural notes A..G counted from C.
constexpr int kNaturalSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// Reads decimal digits at `pos`; `*present` says whether there were any.
int ReadNumber(const std::string& text, size_t* pos, bool* present) {
  long value = 0;
  *present = false;
  while (*pos < text.size() &&
         std::isdigit(static_cast<unsigned char>(text[*pos]))) {
    *present = true;
    if (value < 100000) value = value * 10 + (text[*pos] - '0');
    ++*pos;
  }
  return static_cast<int>(value);
}

int ReadDots(const std::string& text, size_t* pos) {
  int dots = 0;
  while (*pos < text.size() && text[*pos] == '.') {
    ++dots;
    ++*pos;
  }
  return dots < kMaxDots ? dots : kMaxDots;
}

}  // namespace

int NoteFrequency(int octave, int semitone) {
  // Octave 3 of this system is octave 4 of scientific pitch, where A4 is
  // semitone 57 counted from C0.
  const int from_c0 = 12 * (octave + 1) + semitone;
  return static_cast<int>(
      std::lround(440.0 * std::pow(2.0, (from_c0 - 57) / 12.0)));
}

MusicPlayer::MusicPlayer(SoundSink* sink)
    : sink_(sink != nullptr ? sink : &silent_) {}

void MusicPlayer::PlayNote(int semitone, int length, int dots) {
  double total = 240.0 * 1000.0 / (static_cast<double>(tempo_) * length);
  for (int i = 0; i < dots; ++i) total *= 1.5;
  const long total_ms = std::lround(total);
  const long sound_ms = std::lround(total_ms * articulation_ / 8.0);
  if (sound_ms > 0) {
    sink_->Tone(NoteFrequency(octave_, semitone), static_cast<int>(sound_ms));
  }
  if (total_ms > sound_ms) sink_->Silence(static_cast<int>(total_ms - sound_ms));
  if (key_waiting_ && key_waiting_() && stop_) stop_();
}

void MusicPlayer::Play(const std::string& tune) {
  std::string text;
  text.reserve(tune.size());
  for (char c : tune) {
    text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }

  size_t pos = 0;
  bool present = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c >= 'A' && c <= 'G') {
      const int natural = kNaturalSemitone[c - 'A'];
      int semitone = natural;
      if (pos < text.size() && (text[pos] == '#' || text[pos] == '+')) {
        semitone = natural + 1;
        ++pos;
      } else if (pos < text.size() && text[pos] == '-') {
        // A flat sounds as the sharp of the natural note below it; below C
        // and F lie B and E, whose "sharps" are C and F themselves.
        if (natural != 0 && natural != 5) semitone = natural - 1;
        ++pos;
      }
      int length = ReadNumber(text, &pos, &present);
      if (!present || length < 1 || length > 64) length = default_length_;
      const int dots = ReadDots(text, &pos);
      PlayNote(semitone, length, dots);
    } else if (c == 'L') {
      const int n = ReadNumber(text, &pos, &present);
      default_length_ = (n >= 1 && n <= 64) ? n : 4;
    } else if (c == 'O') {
      const int n = ReadNumber(text, &pos, &present) + octave_offset_;
      octave_ = n > 7 ? 3 : n;
    } else if (c == 'T') {
      const int n = ReadNumber(text, &pos, &present);
      tempo_ = (n >= 32 && n <= 255) ? n : 120;
    } else if (c == 'M') {
      if (pos < text.size()) {
        const char kind = text[pos];
        if (kind == 'S' || kind == 'N' || kind == 'L') {
          articulation_ = kind == 'S' ? 6 : kind == 'N' ? 7 : 8;
          ++pos;
        }
      }
    } else if (c == 'P') {
      int length = ReadNumber(text, &pos, &present);
      if (!present || length < 1 || length > 64) length = default_length_;
      const int dots = ReadDots(text, &pos);
      long whole = 1000;
      for (int i = 0; i < dots; ++i) whole = whole * 3 / 2;
      const long ms = (whole / tempo_) * (240 / length);
      if (ms > 0) sink_->Silence(static_cast<int>(ms));
    }
    // Anything else (including "<", ">" and "N") is skipped.
  }
}

}  // namespace converter
