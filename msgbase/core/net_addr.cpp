#include "msgbase/core/net_addr.h"

#include <string_view>

#include "msgbase/core/coding.h"
#include "msgbase/core/text.h"

namespace msgbase {

namespace {

// One part of an address: blanks around it are ignored, the number is kept
// as its low 16 bits ("-1" is 65535). False, and 0, for a bad number; an
// empty part is a bad number.
bool ParsePart(std::string_view text, uint16_t* part) {
  // Nearly every part is a few plain digits: read those at once; anything
  // else (blanks, a sign, '$', more digits) goes through the number reader.
  if (!text.empty() && text.size() <= 9) {
    uint32_t v = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (i == text.size()) {
      *part = static_cast<uint16_t>(v);
      return true;
    }
  }
  int32_t v = 0;
  bool ok = ParseLong(text, &v);
  *part = ok ? static_cast<uint16_t>(static_cast<uint32_t>(v)) : 0;
  return ok;
}

// Writes the decimal digits of v (one to five) at p; the end of them.
char* PutNumber(char* p, uint16_t v) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

}  // namespace

std::string FormatNetAddr(const NetAddr& addr) {
  std::string s;
  AppendNetAddr(addr, s);
  return s;
}

void AppendNetAddr(const NetAddr& addr, std::string& s) {
  // Formatted in place and appended once: "65535:65535/65535.65535" is 23
  // characters.
  char text[24];
  char* p = PutNumber(text, addr.Zone);
  *p++ = ':';
  p = PutNumber(p, addr.Net);
  *p++ = '/';
  p = PutNumber(p, addr.Node);
  if (addr.Point != 0) {
    *p++ = '.';
    p = PutNumber(p, addr.Point);
  }
  s.append(text, static_cast<size_t>(p - text));
}

bool ParseNetAddr(std::string_view text, const NetAddr& def, NetAddr* addr) {
  std::string_view t = text;
  // Current mail programs append the network's name ("2:250/12@fidonet");
  // it names no part of the address.
  size_t at = t.find('@');
  if (at != std::string_view::npos) t = t.substr(0, at);
  t = TrimView(t, ' ');

  NetAddr a;
  bool ok = true;

  size_t sep = t.find(':');
  if (sep != std::string_view::npos) {
    ok &= ParsePart(t.substr(0, sep), &a.Zone);
    t.remove_prefix(sep + 1);
  } else {
    a.Zone = def.Zone;
  }

  sep = t.find('/');
  if (sep != std::string_view::npos) {
    ok &= ParsePart(t.substr(0, sep), &a.Net);
    t.remove_prefix(sep + 1);
  } else {
    a.Net = def.Net;
  }

  // A bad point is taken as no point; it does not make the address bad.
  sep = t.find('.');
  if (sep != std::string_view::npos) {
    ParsePart(t.substr(sep + 1), &a.Point);
    t = t.substr(0, sep);
  } else {
    a.Point = 0;
  }

  t = TrimView(t, ' ');
  if (!t.empty()) {
    ok &= ParsePart(t, &a.Node);
  } else {
    a.Node = def.Node;
  }

  *addr = a;
  return ok;
}

NetAddr DecodeNetAddr(const uint8_t* p) {
  return NetAddr{DecodeU16(p), DecodeU16(p + 2), DecodeU16(p + 4), DecodeU16(p + 6)};
}

void EncodeNetAddr(const NetAddr& addr, uint8_t* p) {
  EncodeU16(p, addr.Zone);
  EncodeU16(p + 2, addr.Net);
  EncodeU16(p + 4, addr.Node);
  EncodeU16(p + 6, addr.Point);
}

}  // namespace msgbase
