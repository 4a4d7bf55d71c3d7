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

// "00" to "99": two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutPair(char* p, unsigned v) {
  p[0] = kDigitPairs[2 * v];
  p[1] = kDigitPairs[2 * v + 1];
  return p + 2;
}

// Writes the decimal digits of v (one to five) at p; the end of them.
char* PutNumber(char* p, uint16_t v) {
  if (v < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  if (v < 100) return PutPair(p, v);
  if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    return PutPair(p + 1, v % 100u);
  }
  if (v < 10000) return PutPair(PutPair(p, v / 100u), v % 100u);
  *p = static_cast<char>('0' + v / 10000);
  const unsigned rest = v % 10000u;
  return PutPair(PutPair(p + 1, rest / 100), rest % 100);
}

}  // namespace

std::string FormatNetAddr(const NetAddr& addr) {
  std::string s;
  AppendNetAddr(addr, s);
  return s;
}

char* PutNetAddr(const NetAddr& addr, char* p) {
  p = PutNumber(p, addr.Zone);
  *p++ = ':';
  p = PutNumber(p, addr.Net);
  *p++ = '/';
  p = PutNumber(p, addr.Node);
  if (addr.Point != 0) {
    *p++ = '.';
    p = PutNumber(p, addr.Point);
  }
  return p;
}

void AppendNetAddr(const NetAddr& addr, std::string& s) {
  // Formatted in place and appended once.
  char text[kNetAddrTextMax];
  s.append(text, static_cast<size_t>(PutNetAddr(addr, text) - text));
}

namespace {

// The plain spellings, nearly every address read: "zone:net/node.point"
// with the zone, the net and the point each optional, every part one to
// nine digits, nothing around them but an "@domain" after. Read in one
// pass; false for anything else (the caller then takes the full way, which
// reads these the same).
bool ParsePlainNetAddr(std::string_view text, const NetAddr& def, NetAddr* addr) {
  const char* p = text.data();
  const char* const end = p + text.size();
  // The digits at p, one to nine of them, as the low 16 bits of their
  // value; false when there are none or more.
  auto number = [&](uint16_t* part) {
    const char* const start = p;
    uint32_t v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 10) {
      v = v * 10 + static_cast<uint32_t>(*p - '0');
      ++p;
    }
    *part = static_cast<uint16_t>(v);
    return p > start && p - start <= 9;
  };
  NetAddr a;
  uint16_t first = 0;
  if (!number(&first)) return false;
  if (p < end && *p == ':') {
    a.Zone = first;
    ++p;
    if (!number(&first)) return false;
  } else {
    a.Zone = def.Zone;
  }
  if (p < end && *p == '/') {
    a.Net = first;
    ++p;
    if (!number(&a.Node)) return false;
  } else {
    a.Net = def.Net;
    a.Node = first;
  }
  if (p < end && *p == '.') {
    ++p;
    if (!number(&a.Point)) return false;
  }
  if (p < end && *p != '@') return false;
  *addr = a;
  return true;
}

}  // namespace

bool ParseNetAddr(std::string_view text, const NetAddr& def, NetAddr* addr) {
  if (ParsePlainNetAddr(text, def, addr)) return true;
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
