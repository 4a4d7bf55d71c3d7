// Network addresses zone:net/node.point and their text form.
#ifndef MSGBASE_CORE_NET_ADDR_H_
#define MSGBASE_CORE_NET_ADDR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {

struct NetAddr {
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
  uint16_t Point = 0;  // 0: no point

  bool operator==(const NetAddr& o) const {
    return Zone == o.Zone && Net == o.Net && Node == o.Node && Point == o.Point;
  }
  bool operator!=(const NetAddr& o) const { return !(*this == o); }
};

// The address as a record of the formats that keep it as numbers: zone,
// net, node and point, each a little-endian 16-bit word, 8 bytes in all.
constexpr size_t kNetAddrRecordSize = 8;
NetAddr DecodeNetAddr(const uint8_t* p);
void EncodeNetAddr(const NetAddr& addr, uint8_t* p);

// "zone:net/node", with ".point" when the point is not 0.
std::string FormatNetAddr(const NetAddr& addr);
// The same, appended to `out`.
void AppendNetAddr(const NetAddr& addr, std::string& out);
// The same, written at `p`, which has room for kNetAddrTextMax characters;
// returns the end of them.
constexpr size_t kNetAddrTextMax = 23;  // "65535:65535/65535.65535"
char* PutNetAddr(const NetAddr& addr, char* p);

// Reads an address; parts the text leaves out come from `def` (the point is
// 0 unless given). A trailing "@domain" is ignored. Returns false when a
// zone, net or node part is present but not a valid number; *addr is
// written in every case.
bool ParseNetAddr(std::string_view text, const NetAddr& def, NetAddr* addr);

}  // namespace msgbase

#endif  // MSGBASE_CORE_NET_ADDR_H_
