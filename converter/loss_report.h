// What the output area could not keep of the messages copied into it.
//
// For each message the converter reads the input's header through the
// getters, sets it on the output, copies the text and then reads the
// output's header back through the same getters, before storing it. What
// differs is counted here by kind, and so are the NUL bytes a text lost
// because the output ends a text at its first NUL; at the end of the run
// Lines() gives one plain line per kind that lost something.
#ifndef CONVERTER_LOSS_REPORT_H_
#define CONVERTER_LOSS_REPORT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/net_addr.h"

namespace converter {

// The eleven attributes with a setter and a question, in report order.
enum ReportFlag : size_t {
  kReportLocal,
  kReportPrivate,
  kReportCrash,
  kReportKillSent,
  kReportSent,
  kReportFileAttach,
  kReportReceived,
  kReportReceiptReq,
  kReportAuditReq,
  kReportIsReceipt,
  kReportFileReq,
  kReportFlagCount
};

// A message header as the getters of one area show it; `Text` holds its
// texts: strings of their own (HeaderValues), or views of an area's header
// in hand (HeaderView), valid as long as the views it was read through.
template <typename Text>
struct HeaderOf {
  Text from;
  Text to;
  Text subject;
  Text date;
  Text time;
  msgbase::DateTimeRec when;  // GetDateTime
  msgbase::NetAddr orig;
  msgbase::NetAddr dest;
  uint16_t cost = 0;
  int32_t reply_to = 0;
  int32_t next_reply = 0;
  std::array<bool, kReportFlagCount> flags{};
};
using HeaderValues = HeaderOf<std::string>;
using HeaderView = HeaderOf<std::string_view>;

HeaderValues ReadHeaderValues(msgbase::MsgBase& base);
// ReadHeaderValues into `values`, whose strings keep their room from one
// header to the next.
void ReadHeaderValuesInto(msgbase::MsgBase& base, HeaderValues* values);
// The header in hand of `base`, its texts as views (MsgBase's text views).
HeaderView ReadHeaderView(msgbase::MsgBase& base);
// `values` with views of its texts.
HeaderView ViewOf(const HeaderValues& values);

// The zones an INTL control line of the copied text names.
struct IntlZones {
  bool seen = false;
  uint16_t dest = 0;
  uint16_t orig = 0;
};

// When `line` (byte 1 included) is an INTL line with two addresses, notes
// their zones in `zones`; other lines leave it alone.
void NoteIntlLine(const std::string& line, IntlZones* zones);

class LossReport {
 public:
  // Counts what `out` lost of `in`; `intl` holds the zones of the INTL line
  // that went into the output's text, if one did.
  void Compare(const HeaderView& in, const HeaderView& out,
               const IntlZones& intl);
  void Compare(const HeaderValues& in, const HeaderValues& out,
               const IntlZones& intl) {
    Compare(ViewOf(in), ViewOf(out), intl);
  }
  // Counts a reply link set after the copy was stored: `held` is what the
  // output keeps of `link`.
  void CompareLink(int32_t link, int32_t held);
  // Counts `n` NUL bytes that one text lost because a NUL would have ended
  // it in the output; 0 counts nothing.
  void CountNulsLeftOut(size_t n);
  // One line per kind that lost something, in a fixed order; empty when
  // nothing was lost.
  std::vector<std::string> Lines() const;

 private:
  // A text field: messages cut, and the longest text the output kept of
  // one of them.
  struct CutCount {
    int32_t count = 0;
    size_t longest = 0;
  };
  enum AddrPart { kZone, kNet, kNode, kPoint, kAddrParts };

  void CompareText(std::string_view in, std::string_view out, CutCount* cut);
  void CompareAddr(const msgbase::NetAddr& in, const msgbase::NetAddr& out,
                   bool intl_seen, uint16_t intl_zone);

  CutCount from_;
  CutCount to_;
  CutCount subject_;
  std::array<int32_t, kAddrParts> addr_lost_{};
  int32_t zones_in_intl_ = 0;
  int32_t dates_ = 0;
  int32_t times_ = 0;
  int32_t costs_ = 0;
  int32_t reply_links_ = 0;
  int32_t seconds_ = 0;
  int32_t years_ = 0;
  std::array<int32_t, kReportFlagCount> flags_{};
  int64_t nul_bytes_ = 0;
  int32_t nul_texts_ = 0;
};

}  // namespace converter

#endif  // CONVERTER_LOSS_REPORT_H_
