#include "msgbase/core/address_lines.h"

#include <cstring>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace {

std::string Marked(const std::string& text) {
  return std::string(1, static_cast<char>(kKludgeMark)) + text;
}

}  // namespace

std::string IntlLine(const NetAddr& dest, const NetAddr& orig) {
  // Two nodes, never a point: a reader that finds a point here may refuse
  // the whole address. The points travel in TOPT and FMPT.
  // Made in place and copied once.
  char line[6 + 2 * kNetAddrTextMax + 1];
  char* p = line;
  *p++ = static_cast<char>(kKludgeMark);
  std::memcpy(p, "INTL ", 5);
  p = PutNetAddr(NetAddr{dest.Zone, dest.Net, dest.Node, 0}, p + 5);
  *p++ = ' ';
  p = PutNetAddr(NetAddr{orig.Zone, orig.Net, orig.Node, 0}, p);
  return std::string(line, static_cast<size_t>(p - line));
}

std::string ToptLine(uint16_t point) { return Marked("TOPT " + LongToText(point)); }

std::string FmptLine(uint16_t point) { return Marked("FMPT " + LongToText(point)); }

bool LacksNode(const NetAddr& addr) {
  return addr.Zone == 0 || (addr.Net == 0 && addr.Node == 0);
}

void FillMissingNode(const NetAddr& given, NetAddr* addr) {
  if (addr->Zone == 0) addr->Zone = given.Zone;
  if (addr->Net == 0 && addr->Node == 0) {
    addr->Net = given.Net;
    addr->Node = given.Node;
  }
}

}  // namespace msgbase
