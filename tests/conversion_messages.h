// The messages of the conversion matrix: one rich area written with a
// driver through the area functions, and the messages of an area read
// back the way ferrit reads them (control lines with the text).
#ifndef TESTS_CONVERSION_MESSAGES_H_
#define TESTS_CONVERSION_MESSAGES_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/net_addr.h"
#include "tests/conversion_formats.h"

namespace matrix {

using msgbase::NetAddr;

// A message as the getters and the combined text show it.
struct Message {
  std::string from;
  std::string to;
  std::string subject;
  std::string date;  // "MM-DD-YY"
  std::string time;  // "HH:MM"
  NetAddr dest;
  NetAddr orig;
  uint16_t cost = 0;
  int32_t reply_to = 0;
  int32_t next_reply = 0;
  std::array<bool, kFlagCount> flags{};
  msgbase::MailKind kind = msgbase::LocalMail;  // GetMailKind
  // Lines that begin with byte 1 or "SEEN-BY: ", in the order read,
  // without their line ends.
  std::vector<std::string> control;
  // Every other byte of the text, in order: the other lines with their
  // line ends exactly as stored (CR, LF, CR LF or none).
  std::string text;
};

// What is written into each area before the conversions: `message` as the
// setters get it, then control lines, text and trailing lines.
struct Written {
  Message message;                   // header values; control/lines unused
  std::vector<std::string> kludges;  // byte-1 lines put first
  std::string body;                  // raw bytes, put as they are
  std::vector<std::string> seen_by;  // "SEEN-BY: ..." lines
  std::vector<std::string> path;     // byte-1 "PATH: ..." lines
};

inline bool IsControlLine(const std::string& line) {
  return (!line.empty() && line[0] == '\x01') ||
         line.compare(0, 9, "SEEN-BY: ") == 0;
}

// Splits a combined text into control lines and the bytes of the other
// lines. A line ends at a carriage return, a line feed, or both in this
// order.
inline void SplitText(const std::string& text, Message* m) {
  m->control.clear();
  m->text.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    size_t next = end;
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    const std::string line = text.substr(pos, end - pos);
    if (IsControlLine(line)) {
      m->control.push_back(line);
    } else {
      m->text.append(text, pos, next - pos);
    }
    pos = next;
  }
}

// `text` without its NUL bytes.
inline std::string WithoutNuls(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

// The control lines the addresses call for: an INTL line naming the two
// nodes when both zones are known, TOPT and FMPT for points.
inline std::vector<std::string> AddressLines(const Message& m) {
  std::vector<std::string> lines;
  if (m.dest.Zone != 0 && m.orig.Zone != 0) {
    const NetAddr dest{m.dest.Zone, m.dest.Net, m.dest.Node, 0};
    const NetAddr orig{m.orig.Zone, m.orig.Net, m.orig.Node, 0};
    lines.push_back("\x01INTL " + msgbase::FormatNetAddr(dest) + " " +
                    msgbase::FormatNetAddr(orig));
  }
  if (m.dest.Point != 0)
    lines.push_back("\x01TOPT " + std::to_string(m.dest.Point));
  if (m.orig.Point != 0)
    lines.push_back("\x01" "FMPT " + std::to_string(m.orig.Point));
  return lines;
}

// The message as the area should hand it back: header values as set,
// control lines and text as put.
inline Message AsRead(const Written& w) {
  Message m = w.message;
  std::string text;
  for (const std::string& k : w.kludges) text += k + "\r";
  for (const std::string& k : AddressLines(m)) text += k + "\r";
  text += w.body;
  for (const std::string& s : w.seen_by) text += s + "\r";
  for (const std::string& p : w.path) text += p + "\r";
  SplitText(text, &m);
  return m;
}

// Writes the messages into a new area of format `f`, as ferrit writes a
// copy: header setters, then control lines through PutKludgeLine (the
// address lines too), the text, SEEN-BY lines through PutLine and PATH
// lines through PutKludgeLine. A format that ends a text at a NUL gets the
// text without its NULs. False when the area cannot be made or a message
// not stored.
inline bool WriteArea(const std::string& id, const Format& f,
                      const std::vector<Written>& messages) {
  msgbase::Area area;
  if (!msgbase::OpenOrCreateArea(area, id)) return false;
  area->SetMailKind(msgbase::LocalMail);
  area->LockBase();
  bool ok = true;
  for (const Written& w : messages) {
    const Message& m = w.message;
    area->StartNewMessage();
    area->SetDestAddr(m.dest);
    area->SetOrigAddr(m.orig);
    area->SetFromName(m.from);
    area->SetToName(m.to);
    area->SetSubject(m.subject);
    area->SetCost(m.cost);
    area->SetReplyTo(m.reply_to);
    area->SetNextReply(m.next_reply);
    area->SetDateText(m.date);
    area->SetTimeText(m.time);
    area->SetLocalFlag(m.flags[kLocal]);
    area->SetPrivateFlag(m.flags[kPrivate]);
    area->SetCrashFlag(m.flags[kCrash]);
    area->SetKillSentFlag(m.flags[kKillSent]);
    area->SetSentFlag(m.flags[kSent]);
    area->SetFileAttachFlag(m.flags[kFileAttach]);
    area->SetReceivedFlag(m.flags[kReceived]);
    area->SetReceiptReqFlag(m.flags[kReceiptReq]);
    area->SetAuditReqFlag(m.flags[kAuditReq]);
    area->SetIsReceiptFlag(m.flags[kIsReceipt]);
    area->SetFileReqFlag(m.flags[kFileReq]);
    for (const std::string& k : w.kludges) area->PutKludgeLine(k);
    for (const std::string& k : AddressLines(m)) area->PutKludgeLine(k);
    area->PutText(f.keeps_nul ? w.body : WithoutNuls(w.body));
    for (const std::string& s : w.seen_by) area->PutLine(s);
    for (const std::string& p : w.path) area->PutKludgeLine(p);
    if (area->WriteMessage() != 0) ok = false;
  }
  area->UnlockBase();
  return msgbase::CloseArea(area) && ok;
}

// Every message of an area that is not deleted, read with the control
// lines in the text. False when the area cannot be opened.
inline bool ReadArea(const std::string& id, std::vector<Message>* out) {
  out->clear();
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return false;
  area->SetKludgesInText(true);
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    if (area->IsDeleted()) continue;
    Message m;
    m.from = area->GetFromName();
    m.to = area->GetToName();
    m.subject = area->GetSubject();
    m.date = area->GetDateText();
    m.time = area->GetTimeText();
    area->GetDestAddr(m.dest);
    area->GetOrigAddr(m.orig);
    m.cost = area->GetCost();
    m.reply_to = area->GetReplyTo();
    m.next_reply = area->GetNextReply();
    m.flags[kLocal] = area->IsLocal();
    m.flags[kPrivate] = area->IsPrivate();
    m.flags[kCrash] = area->IsCrash();
    m.flags[kKillSent] = area->IsKillSent();
    m.flags[kSent] = area->IsSent();
    m.flags[kFileAttach] = area->IsFileAttach();
    m.flags[kReceived] = area->IsReceived();
    m.flags[kReceiptReq] = area->IsReceiptReq();
    m.flags[kAuditReq] = area->IsAuditReq();
    m.flags[kIsReceipt] = area->IsReceipt();
    m.flags[kFileReq] = area->IsFileReq();
    m.kind = area->GetMailKind();
    area->RewindText();
    std::string text;
    // Bounded: no area of the matrix holds more than this.
    for (uint8_t c = area->NextChar(); !area->AtTextEnd() && text.size() < 1000000;
         c = area->NextChar()) {
      text += static_cast<char>(c);
    }
    SplitText(text, &m);
    out->push_back(m);
  }
  return msgbase::CloseArea(area);
}

}  // namespace matrix

#endif  // TESTS_CONVERSION_MESSAGES_H_
