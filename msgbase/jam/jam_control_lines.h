// Control lines between a JAM header's subfields and the text: the lines
// a reader hands back around the stored text, the SEEN-BY lines a writer
// takes off the end of a composed text, and the address parts that INTL,
// TOPT and FMPT lines give.
#ifndef MSGBASE_JAM_JAM_CONTROL_LINES_H_
#define MSGBASE_JAM_JAM_CONTROL_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/net_addr.h"
#include "msgbase/jam/jam_header_texts.h"
#include "msgbase/jam/jam_subfields.h"

namespace msgbase {
namespace jam {

struct ControlLines {
  std::string before;  // lines that begin with byte 1
  std::string after;   // SEEN-BY lines, then PATH lines
};

// The control lines the subfields hold, each ended by a carriage return:
// before the text MSGID, REPLY and PID lines, then the other control lines
// (2000, FLAGS, TZUTC) in their stored order; after it "SEEN-BY: " lines
// and then "\x01PATH: " lines. A carriage return or line feed inside a
// subfield's data ends its line there. Other subfields give no line, nor
// does a subfield 2000 holding an INTL, TOPT or FMPT line (other programs
// store them): the addresses give those (AddressLinesOf).
ControlLines ControlLinesOf(const std::vector<Subfield>& subfields);
// The same appended to out->before and out->after.
void ControlLinesOf(const std::vector<Subfield>& subfields, ControlLines* out);
void ControlLinesOf(const std::vector<SubfieldView>& subfields, ControlLines* out);

// The same lines laid out straight into the room of a loaded text: Plan
// notes the lines and their sizes, PutBefore and PutAfter write them and
// return where they end. The lines point into the subfields' bytes, which
// must stay as they are until they are written.
class ControlLineLayout {
 public:
  void Plan(const std::vector<SubfieldView>& subfields);
  size_t before_size() const { return before_size_; }
  size_t after_size() const { return after_size_; }
  uint8_t* PutBefore(uint8_t* out) const;
  uint8_t* PutAfter(uint8_t* out) const;

 private:
  struct Line {
    uint8_t group;  // where it goes: 0-3 before the text, 4-5 after
    uint8_t prefix_size;
    const char* prefix;
    const char* data;
    size_t size;  // of the data, up to its first line end
  };
  static uint8_t* Put(const Line* from, const Line* to, uint8_t* out);
  std::vector<Line> lines_;
  size_t before_count_ = 0;
  size_t before_size_ = 0;
  size_t after_size_ = 0;
};

// The address lines the two addresses imply, each ended by a carriage
// return, appended to *out: INTL "<dest> <orig>" without points when
// `intl` is true and both zones are known, then FMPT and TOPT for points.
void AddressLinesOf(const NetAddr& orig, const NetAddr& dest, bool intl, std::string* out);
// The same written at `out`, which has room for kAddressLinesMax bytes;
// returns how many were written.
constexpr size_t kAddressLinesMax = 80;
size_t PutAddressLines(const NetAddr& orig, const NetAddr& dest, bool intl, uint8_t* out);

// The SEEN-BY lines at the end of the text p[0..n) (a run of lines that
// begin with the word SEEN-BY, each ended by a carriage return or the end
// of the text): their data, in order, is appended to *data, and the length
// of the text without them is returned (n when there are none).
size_t TakeSeenByLines(const uint8_t* p, size_t n, std::vector<std::string>* data);

// The parts of the two addresses that are 0 filled in from an address
// line's data: INTL "<dest> <orig>" gives zones, and net and node where
// both are 0; TOPT gives the destination's point, FMPT the origin's.
void ApplyAddressLine(AddressLine kind, const std::string& data, NetAddr* orig,
                      NetAddr* dest);
// The same with the parsers of an INTL line's two addresses kept by the
// caller from one line to the next.
struct IntlParsers {
  AddressParser dest, orig;
};
void ApplyAddressLine(AddressLine kind, const std::string& data, NetAddr* orig, NetAddr* dest,
                      IntlParsers* parsers);

}  // namespace jam
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_CONTROL_LINES_H_
