// The messages the peer tests send through other programs: a table of
// varied FidoNet messages (echomail with its control lines, netmail between
// points and zones, CP437 and CP866 texts, a text of about 100 KB, names
// and subjects at the widths of the fixed header fields, every flag, reply
// links), the *.MSG area they start from, written byte by byte as any
// *.MSG editor would, what our library reads of a message, and the checks
// the peer tests share (two readings alike, a message in an export).
#ifndef TESTS_PEER_MESSAGES_H_
#define TESTS_PEER_MESSAGES_H_

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/area.h"
#include "msgbase/core/net_addr.h"
#include "testsupport/temp_dir.h"

namespace peers {

// The attribute word of *.MSG and Squish headers (smapi's low 16 bits).
enum Attr : uint16_t {
  kPrivate = 0x0001,
  kCrash = 0x0002,
  kReceived = 0x0004,
  kSent = 0x0008,
  kFileAttach = 0x0010,
  kKillSent = 0x0080,
  kLocal = 0x0100,
  kFileReq = 0x0800,
  kReceiptReq = 0x1000,
  kIsReceipt = 0x2000,
  kAuditReq = 0x4000,
};

using Addr = std::array<int, 4>;  // zone, net, node, point

struct Message {
  std::string from, to, subject;
  Addr orig, dest;
  std::array<int, 5> written;  // year, month, day, hour, minute
  uint16_t attr;
  bool netmail;
  // Control lines before the text, without their leading byte 1.
  std::vector<std::string> kludges;
  std::string body;  // lines, each ended by a carriage return
  std::vector<std::string> seen_by, path;  // whole lines ("SEEN-BY: ...", "PATH: ...")
  int reply_to, next_reply;                // numbers in the area of the table
};

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r";
  return out;
}

// About 100 KB of text in lines of 64 characters.
inline std::string LongText() {
  std::string out;
  for (int i = 0; out.size() < 100 * 1024; ++i) {
    std::string line = "Line " + std::to_string(i) + " of a long text: ";
    line.append(64 - line.size(), static_cast<char>('a' + i % 26));
    out += line + "\r";
  }
  return out;
}

inline std::vector<std::string> ManySeenBy(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    out.push_back("SEEN-BY: " + std::to_string(5000 + i) +
                  "/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23");
  }
  return out;
}

// `start` filled up to `width` characters.
inline std::string Width(const std::string& start, size_t width) {
  std::string out = start;
  for (size_t i = 0; out.size() < width; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// The messages, numbered 1.. in this order. Every flag the formats share
// is set on some message; the reply links join messages 1, 2 and 3.
inline const std::vector<Message>& Table() {
  static const std::vector<Message> table = {
      {"Sysop", "All", "Welcome to the echo", {0, 5020, 1024, 0}, {0, 5020, 0, 0},
       {2026, 2, 8, 20, 40}, kLocal | kSent, false,
       {"MSGID: 2:5020/1024 6d2c7a01", "PID: Editor 1.0", "TZUTC: 0300", "CHRS: IBMPC 2"},
       Lines({"Box drawing in CP437: \xC9\xCD\xCD\xBB \xB0\xB1\xB2 \x81" "ber \x8D!",
              "", "  Indented line", "--- Editor 1.0",
              " * Origin: A test node (2:5020/1024)"}),
       {"SEEN-BY: 5020/0 1024 1025", "SEEN-BY: 5030/1 2"}, {"PATH: 5020/1024"}, 0, 2},
      {"\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", "Sysop", "Re: Welcome to the echo",
       {0, 5020, 1025, 0}, {0, 5020, 0, 0}, {2026, 2, 9, 7, 5}, kReceived, false,
       {"MSGID: 2:5020/1025 6d2c7a02", "REPLY: 2:5020/1024 6d2c7a01", "TZUTC: -0500",
        "CHRS: CP866 2"},
       Lines({"\x8D\xA5\xE2, \xE1\xAF\xA0\xE1\xA8\xA1\xAE \x8D\x8D\x8D \xA7\xA0 "
              "\xAF\xA8\xE1\xEC\xAC\xAE.",
              "A line longer than the converter's seventy-eight characters, so that it "
              "travels in pieces and must still arrive as one single line of text.",
              " * Origin: Another node (2:5020/1025)"}),
       {"SEEN-BY: 5020/0 1024 1025"}, {"PATH: 5020/1025", "PATH: 5020/1024"}, 1, 3},
      {"Point Seven", "Point Three", "Netmail between points", {2, 250, 1, 7},
       {2, 250, 1, 3}, {2025, 12, 31, 23, 58}, kPrivate | kCrash | kKillSent | kLocal, true,
       {"INTL 2:250/1 2:250/1", "FMPT 7", "TOPT 3", "MSGID: 2:250/1.7 00000001",
        "REPLY: 2:5020/1025 6d2c7a02"},
       Lines({"Hello Three,", "netmail from one point to another.", "Seven"}), {}, {}, 2,
       0},
      {"Other Zone", "Sysop", "list.txt", {1, 123, 456, 0}, {2, 250, 1, 0},
       {2024, 2, 29, 12, 0}, kFileReq | kReceiptReq | kAuditReq | kSent, true,
       {"INTL 2:250/1 1:123/456", "MSGID: 1:123/456 00abcdef", "PID: Mailer 2"},
       Lines({"Please send the list."}), {}, {}, 0, 0},
      {"Receipt Robot", "Other Zone", "f1.zip f2.zip Flags kept?", {2, 250, 1, 0},
       {1, 123, 456, 0}, {2024, 3, 1, 0, 1}, kIsReceipt | kLocal | kFileAttach, true,
       {"INTL 1:123/456 2:250/1"}, Lines({"Your mail arrived."}), {}, {}, 0, 0},
      {Width("Abcdefghij Klmnopqrst Uvwxy", 35), Width("Zyxwvutsrq Ponmlkjihg Fedcb", 35),
       Width("A subject as long as its field holds: ", 71),
       {0, 5020, 1024, 0}, {0, 5020, 0, 0}, {1999, 1, 2, 3, 4}, kLocal, false,
       {"MSGID: 2:5020/1024 6d2c7a03"}, Lines({"Names and subject at their widths."}),
       {"SEEN-BY: 5020/1024"}, {"PATH: 5020/1024"}, 0, 0},
      {"Long Writer", "All", "A long text", {0, 5020, 1024, 0}, {0, 5020, 0, 0},
       {2026, 1, 15, 10, 30}, kLocal, false,
       {"MSGID: 2:5020/1024 6d2c7a04", "PID: Editor 1.0"}, LongText(), ManySeenBy(100),
       {"PATH: 5020/1024 1025", "PATH: 5030/1"}, 0, 0},
      {"Plain Local", "Someone", "No control lines", {0, 0, 0, 0}, {0, 0, 0, 0},
       {2020, 6, 1, 8, 0}, kPrivate | kLocal, false, {}, Lines({"Just text."}), {}, {}, 0,
       0},
  };
  return table;
}

// The DOS packed date (high word) and time (low word) of a date written.
inline uint16_t DosDate(const std::array<int, 5>& w) {
  return static_cast<uint16_t>(((w[0] - 1980) << 9) | (w[1] << 5) | w[2]);
}
inline uint16_t DosTime(const std::array<int, 5>& w) {
  return static_cast<uint16_t>((w[3] << 11) | (w[4] << 5));
}

// "DD Mon YY  HH:MM:SS", the date text of *.MSG headers.
inline std::string FtscDate(const std::array<int, 5>& w) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[32];
  snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:00", w[2], kMonths[w[1] - 1],
           w[0] % 100, w[3], w[4]);
  return buf;
}

inline void PutWord(std::string& out, size_t at, unsigned v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void PutField(std::string& out, size_t at, size_t size, const std::string& text) {
  out.replace(at, std::min(size - 1, text.size()), text.substr(0, size - 1));
}

// The file of one message in the layout every *.MSG program shares: a
// header of 190 bytes (the dates written and arrived at 176 and 180 as DOS
// date word then time word), then the control lines, the text, the SEEN-BY
// and PATH lines and a NUL.
inline std::string MsgFile(const Message& m) {
  std::string out(190, '\0');
  PutField(out, 0, 36, m.from);
  PutField(out, 36, 36, m.to);
  PutField(out, 72, 72, m.subject);
  PutField(out, 144, 20, FtscDate(m.written));
  PutWord(out, 166, m.dest[2]);
  PutWord(out, 168, m.orig[2]);
  PutWord(out, 172, m.orig[1]);
  PutWord(out, 174, m.dest[1]);
  for (size_t at : {176, 180}) {
    PutWord(out, at, DosDate(m.written));
    PutWord(out, at + 2, DosTime(m.written));
  }
  PutWord(out, 184, m.reply_to);
  PutWord(out, 186, m.attr);
  PutWord(out, 188, m.next_reply);
  for (const std::string& k : m.kludges) out += "\x01" + k + "\r";
  out += m.body;
  for (const std::string& s : m.seen_by) out += s + "\r";
  for (const std::string& p : m.path) out += "\x01" + p + "\r";
  out += '\0';
  return out;
}

// Writes the table into `dir` (which exists) as 1.msg, 2.msg, ...
inline void WriteMsgArea(const std::string& dir) {
  int n = 0;
  for (const Message& m : Table()) {
    testsupport::WriteWholeFile(dir + "/" + std::to_string(++n) + ".msg", MsgFile(m));
  }
}

// A message as our library reads it, its control lines handed out with the
// text (without their leading byte 1, in order), the other lines apart.
struct Read {
  int number = 0;
  std::string from, to, subject, date, time;
  msgbase::NetAddr orig, dest;
  uint16_t attr = 0;
  int reply_to = 0, next_reply = 0;
  std::vector<std::string> kludges, trailer;  // before the text; SEEN-BY and PATH
  std::string body;                           // lines ended by carriage returns
};

// The message with its reply links as its copy carries them: the copy of
// `from[i]` is numbered `to[i].number`; a link to a message not copied
// becomes 0.
inline Read Relinked(Read r, const std::vector<Read>& from, const std::vector<Read>& to) {
  for (int* link : {&r.reply_to, &r.next_reply}) {
    int copy = 0;
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
      if (*link != 0 && from[i].number == *link) copy = to[i].number;
    }
    *link = copy;
  }
  return r;
}

// The zone of a message without an INTL line, as our library reads it from
// *.MSG: the zone of the MSGID address among its control lines, else zone 1.
inline int ZoneWithoutIntl(const std::vector<std::string>& kludges) {
  for (const std::string& k : kludges) {
    if (k.rfind("MSGID: ", 0) == 0) {
      const int zone = std::atoi(k.c_str() + 7);
      if (zone > 0) return zone;
    }
  }
  return 1;
}

inline std::vector<Read> ReadWithLibrary(const std::string& id) {
  std::vector<Read> out;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return out;
  area->SetKludgesInText(true);
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    if (area->IsDeleted()) continue;
    Read r;
    r.number = area->CurrentNumber();
    r.from = area->GetFromName();
    r.to = area->GetToName();
    r.subject = area->GetSubject();
    r.date = area->GetDateText();
    r.time = area->GetTimeText();
    area->GetOrigAddr(r.orig);
    area->GetDestAddr(r.dest);
    const std::pair<bool, uint16_t> flags[] = {
        {area->IsPrivate(), kPrivate},       {area->IsCrash(), kCrash},
        {area->IsReceived(), kReceived},     {area->IsSent(), kSent},
        {area->IsFileAttach(), kFileAttach}, {area->IsKillSent(), kKillSent},
        {area->IsLocal(), kLocal},           {area->IsFileReq(), kFileReq},
        {area->IsReceiptReq(), kReceiptReq}, {area->IsReceipt(), kIsReceipt},
        {area->IsAuditReq(), kAuditReq}};
    for (const auto& f : flags) r.attr |= f.first ? f.second : 0;
    r.reply_to = area->GetReplyTo();
    r.next_reply = area->GetNextReply();
    area->RewindText();
    std::string text;
    while (!area->AtTextEnd()) {
      uint8_t c = area->NextChar();
      if (area->AtTextEnd() && c == 0) break;
      text += static_cast<char>(c);
    }
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\r', at);
      std::string line = text.substr(at, end == std::string::npos ? end : end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      if (line.rfind("\x01PATH: ", 0) == 0 || line.rfind("SEEN-BY: ", 0) == 0) {
        r.trailer.push_back(line[0] == '\x01' ? line.substr(1) : line);
      } else if (!line.empty() && line[0] == '\x01') {
        r.kludges.push_back(line.substr(1));
      } else {
        r.body += line + "\r";
      }
    }
    out.push_back(r);
  }
  msgbase::CloseArea(area);
  return out;
}

// "MM-DD-YY" and "HH:MM" of a date written.
inline std::string DateText(const std::array<int, 5>& w) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02d-%02d-%02d", w[1], w[2], w[0] % 100);
  return buf;
}
inline std::string TimeText(const std::array<int, 5>& w) {
  char buf[16];
  snprintf(buf, sizeof buf, "%02d:%02d", w[3], w[4]);
  return buf;
}

inline std::string AddrText(const Addr& a) {
  std::string s = std::to_string(a[0]) + ":" + std::to_string(a[1]) + "/" +
                  std::to_string(a[2]);
  return a[3] ? s + "." + std::to_string(a[3]) : s;
}
inline Addr ToAddr(const msgbase::NetAddr& a) { return {a.Zone, a.Net, a.Node, a.Point}; }

// A time text as "HH:MM", whether a format gives " H:MM" or "HH:MM:SS".
inline std::string ShortTime(std::string t) {
  if (!t.empty() && t[0] == ' ') t[0] = '0';
  return t.substr(0, 5);
}

inline std::string Show(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "\n  [" + l + "]";
  return out;
}

// A message's control information and text as a reader hands them out: the
// control lines kept apart and those in the text (without byte 1,
// sorted), the SEEN-BY and PATH lines in order, and the other lines.
struct Parts {
  std::vector<std::string> kludges, trailer;
  std::string body;
};

// Control lines, SEEN-BY and PATH lines and text: each line once, where
// it belongs.
inline void ExpectSameParts(const std::vector<std::string>& kludges,
                     const std::vector<std::string>& trailer, const std::string& body,
                     const Parts& seen) {
  EXPECT_EQ(kludges, seen.kludges) << "expected" << Show(kludges) << "\nseen"
                                   << Show(seen.kludges);
  EXPECT_EQ(trailer, seen.trailer) << "expected" << Show(trailer) << "\nseen"
                                   << Show(seen.trailer);
  EXPECT_EQ(body, seen.body);
}

inline Parts ReadParts(const Read& r) {
  Parts p{r.kludges, r.trailer, r.body};
  std::sort(p.kludges.begin(), p.kludges.end());
  return p;
}

// Two readings by our library of the same message, the second from a
// copy in a format that keeps names of at most `width` characters and the
// attributes of `attrs`.
inline void ExpectSameRead(const Read& a, const Read& b, size_t width = 35,
                           uint16_t attrs = 0xFFFF) {
  EXPECT_EQ(a.from.substr(0, width), b.from);
  EXPECT_EQ(a.to.substr(0, width), b.to);
  EXPECT_EQ(a.subject, b.subject);
  EXPECT_EQ(a.date, b.date);
  EXPECT_EQ(ShortTime(a.time), ShortTime(b.time));
  EXPECT_EQ(a.orig, b.orig);
  EXPECT_EQ(a.dest, b.dest);
  EXPECT_EQ(a.attr & attrs, b.attr);
  EXPECT_EQ(a.reply_to, b.reply_to);
  EXPECT_EQ(a.next_reply, b.next_reply);
  Parts pa = ReadParts(a);
  ExpectSameParts(pa.kludges, pa.trailer, pa.body, ReadParts(b));
}

// The block spoolard writes for a message: its header lines and the lines
// of its text, in order.
inline void ExpectExported(const Read& m, const std::string& exported, size_t* at) {
  size_t start = exported.find("Message Number: " + std::to_string(m.number), *at);
  ASSERT_NE(std::string::npos, start) << m.subject;
  size_t end = exported.find("\r\n-----", start);
  end = end == std::string::npos ? exported.size() : end + 2;
  const std::string block = exported.substr(start, end - start);
  *at = end;
  std::string from = "From: " + m.from;
  from.append(std::max<size_t>(from.size(), 51) - from.size(), ' ');
  const std::string date = "Date: " + m.date.substr(0, 2) + "/" + m.date.substr(3, 2) + "/" +
                           m.date.substr(6, 2) + " " + m.time.substr(0, 5);
  for (const std::string& line : {"\r\n" + from + date, "\r\nTo: " + m.to + "\r\n",
                                  "\r\nSubj: " + m.subject + "\r\n"}) {
    EXPECT_NE(std::string::npos, block.find(line)) << "no line " << line << "\nin\n" << block;
  }
  EXPECT_EQ((m.attr & kPrivate) != 0,
            block.find("\r\n", 0) > block.find("(Priv)"));
  size_t pos = block.find("\r\n\r\n");
  ASSERT_NE(std::string::npos, pos);
  for (size_t b = 0; b < m.body.size();) {
    size_t e = m.body.find('\r', b);
    std::string line = m.body.substr(b, e - b);
    b = e + 1;
    if (line.size() > 78) continue;  // wrapped by the exporter
    size_t found = block.find("\r\n" + line + "\r\n", pos);
    if (found == std::string::npos) {
      // The exporter's line reader may drop soft returns (0x8D).
      line.erase(std::remove(line.begin(), line.end(), '\x8D'), line.end());
      found = block.find("\r\n" + line + "\r\n", pos);
    }
    ASSERT_NE(std::string::npos, found) << "no text line " << ::testing::PrintToString(line);
    pos = found + line.size() + 2;
  }
}

}  // namespace peers

#endif  // TESTS_PEER_MESSAGES_H_
