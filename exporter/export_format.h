// The text that the exporter writes for one message.
//
// Layout of one exported message (every line ends with CR LF):
//
//   ------...------            74 '-'
//   Message Number: 12  (Priv) (Rcvd)
//   From: <sender padded or cut to 45>Date: MM/DD/YY <time text>
//   To: <recipient>
//   Subj: <subject>
//   <empty line>
//   <text, one line per NextLine(78)>
//
// "  (Priv)" and " (Rcvd)" appear only for private and received messages.
// Nothing separates one message's text from the next separator.
#ifndef EXPORTER_EXPORT_FORMAT_H_
#define EXPORTER_EXPORT_FORMAT_H_

#include <cstdint>
#include <string>

#include "msgbase/core/msg_base.h"

namespace exporter {

constexpr int kSeparatorLength = 74;
constexpr uint16_t kFromWidth = 45;
constexpr uint16_t kTextLineLength = 78;
extern const char kLineEnd[];  // CR LF

// Appends the separator, the header lines and the text of the message in
// hand to *out. The caller has loaded the header; the text is read from its
// start. A last line that the reader returns together with the end of the
// text is written like any other line.
void AppendMessage(msgbase::MsgBase& area, std::string* out);

}  // namespace exporter

#endif  // EXPORTER_EXPORT_FORMAT_H_
