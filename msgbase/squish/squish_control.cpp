#include "msgbase/squish/squish_control.h"

#include <cstring>
#include <vector>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace squish {

namespace {

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

void FillPoint(const std::string& word, uint16_t* point) {
  int32_t n = 0;
  if (*point == 0 && ParseLong(word, &n) && n > 0 && n <= 0xFFFF) {
    *point = static_cast<uint16_t>(n);
  }
}

}  // namespace

std::string ControlAreaLines(const uint8_t* area, size_t size) {
  const void* nul = std::memchr(area, 0, size);
  const uint8_t* end = nul != nullptr ? static_cast<const uint8_t*>(nul) : area + size;
  std::string lines;
  const uint8_t* p = area;
  while (p < end) {
    const uint8_t* piece = *p == kKludgeMark ? p + 1 : p;
    const void* next = std::memchr(piece, kKludgeMark, static_cast<size_t>(end - piece));
    const uint8_t* stop = next != nullptr ? static_cast<const uint8_t*>(next) : end;
    if (stop > piece) {
      lines.push_back(static_cast<char>(kKludgeMark));
      lines.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(stop - piece));
      lines.push_back(static_cast<char>(kCr));
    }
    p = stop;
  }
  return lines;
}

bool FitsControlArea(const std::string& line) {
  if (line.size() < 2 || static_cast<uint8_t>(line[0]) != kKludgeMark) return false;
  static const char kNotInside[] = {static_cast<char>(kKludgeMark), '\0', '\r', '\n'};
  if (line.find_first_of(kNotInside, 1, sizeof kNotInside) != std::string::npos) return false;
  return line.compare(0, 6, "\x01PATH:") != 0;
}

void FillAddressesFromLine(const std::string& line, NetAddr* orig, NetAddr* dest) {
  if (line.empty() || static_cast<uint8_t>(line[0]) != kKludgeMark) return;
  std::vector<std::string> words = Words(line.substr(1));
  if (words.size() < 2) return;
  const std::string key = UpperText(words[0]);
  if (key == "INTL" && words.size() >= 3) {
    NetAddr to, from;
    if (ParseNetAddr(words[1], NetAddr(), &to)) FillMissingNode(to, dest);
    if (ParseNetAddr(words[2], NetAddr(), &from)) FillMissingNode(from, orig);
  } else if (key == "TOPT") {
    FillPoint(words[1], &dest->Point);
  } else if (key == "FMPT") {
    FillPoint(words[1], &orig->Point);
  }
}

}  // namespace squish
}  // namespace msgbase
