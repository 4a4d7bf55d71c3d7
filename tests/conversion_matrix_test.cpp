// The conversion matrix: one rich area in each of the five formats,
// converted by ferrit into every format and back.
//
// For each of the 25 pairs, every output message must hold every header
// value that both formats can hold, exactly; every control line exactly
// once; the rest of the text byte for byte (a NUL left out only where the
// output ends a text at a NUL); and ferrit's report must name exactly what
// the output could not keep. The copy converted back into the first format
// must then give each value back as the narrower of the two formats holds
// it (all of it where the second format holds everything the first does).
// What each format can hold is the table of conversion_formats.h.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/conversion_formats.h"
#include "tests/conversion_messages.h"
#include "msgbase/core/net_addr.h"
#include "msgbase/core/text.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"

namespace matrix {
namespace {

using testsupport::TempDir;

// `prefix`, then letters, to exactly `width` characters.
std::string Sized(const std::string& prefix, size_t width) {
  std::string s = prefix.substr(0, width);
  for (size_t i = s.size(); i < width; ++i) {
    s += static_cast<char>('a' + i % 26);
  }
  return s;
}

// A line of `width` characters made of words and single blanks.
std::string WordLine(const std::string& tag, size_t width) {
  std::string s;
  for (int n = 0; s.size() < width; ++n) s += tag + std::to_string(n) + " ";
  s.resize(width);
  if (s.back() == ' ') s.back() = 'x';
  return s;
}

Message Header(const std::string& from, const std::string& to,
               const std::string& subject, NetAddr dest, NetAddr orig,
               const std::string& date, const std::string& time) {
  Message m;
  m.from = from;
  m.to = to;
  m.subject = subject;
  m.dest = dest;
  m.orig = orig;
  m.date = date;
  m.time = time;
  return m;
}

// The messages every area starts with.
const std::vector<Written>& RichArea() {
  static const std::vector<Written> area = [] {
    const std::string k = "\x01";
    std::vector<Written> all;

    // Every kind of control line and every flag; names and subject at the
    // widths of Squish and *.MSG.
    Written w;
    w.message = Header(Sized("Anna Sender", 34), Sized("Bob Receiver", 35),
                       Sized("Every control line and every flag", 71),
                       {2, 250, 1, 5}, {2, 250, 2, 7}, "03-07-94", "09:05");
    w.message.cost = 77;
    w.message.next_reply = 2;
    w.message.flags.fill(true);
    w.kludges = {k + "MSGID: 2:250/2.7 12345678",
                 k + "REPLY: 2:250/1.5 87654321", k + "PID: Matrix 1.0",
                 k + "TZUTC: 0100", k + "CHRS: CP437 2", k + "FLAGS DIR"};
    w.body = "First line of the text\rSecond line\r\rAfter an empty line\r";
    w.seen_by = {"SEEN-BY: 250/1 2 3", "SEEN-BY: 5020/1"};
    w.path = {k + "PATH: 250/2 1"};
    all.push_back(w);

    // One character past the widths of Hudson and Ezy; zones above 255;
    // CR LF line ends and soft returns.
    w = Written();
    w.message = Header(Sized("Carla Sender", 36), Sized("Dirk Receiver", 65),
                       Sized("Subject one past Hudson", 73), {300, 1, 2, 3},
                       {1000, 4, 5, 0}, "12-31-99", "23:59");
    w.message.reply_to = 1;
    w.message.next_reply = 3;
    for (Flag f : {kPrivate, kCrash, kAuditReq, kIsReceipt})
      w.message.flags[f] = true;
    w.kludges = {k + "MSGID: 1000:4/5 00000001",
                 k + "REPLY: 300:1/2.3 00000002", k + "PID: Matrix 1.0"};
    w.body = "A line ended by CR LF\r\nAnother one\r\nSoft\x8D" "return\r";
    w.seen_by = {"SEEN-BY: 4/5"};
    w.path = {k + "PATH: 4/5", k + "PATH: 1/2"};
    all.push_back(w);

    // Past the JAM widths; lines of 300 characters; a reply link above
    // 16 bits; the highest cost.
    w = Written();
    w.message = Header(Sized("Emil Sender", 66), Sized("Fay Receiver", 34),
                       Sized("Subject past JAM", 101), {1, 2, 3, 0},
                       {1, 2, 4, 0}, "02-29-04", "00:00");
    w.message.cost = 65535;
    w.message.reply_to = 70000;
    w.message.flags[kLocal] = w.message.flags[kSent] = true;
    w.kludges = {k + "TZUTC: -0500", k + "CHRS: LATIN-1 2",
                 k + "Via 1:2/4 @20040229.000000 Matrix"};
    w.body = WordLine("first", 300) + "\r" + WordLine("second", 300) + "\r" +
             std::string(300, 'x') + "\rShort last line\r";
    all.push_back(w);

    // Empty text, no addresses, no flags.
    w = Written();
    w.message = Header("Gus", "Hal", "", {}, {}, "07-15-21", "13:37");
    all.push_back(w);

    // A text of 100,000 characters.
    w = Written();
    w.message = Header("Ida Sender", "All", "A text of 100,000 characters",
                       {2, 5020, 1, 0}, {2, 5020, 2, 0}, "01-01-80", "00:01");
    w.message.flags[kFileAttach] = w.message.flags[kFileReq] = true;
    w.kludges = {k + "MSGID: 2:5020/2 0000abcd"};
    for (int n = 0; n < 1000; ++n) {  // 1000 lines of 99 characters
      w.body += Sized("Line " + std::to_string(n) + " of the long text ", 99);
      w.body += "\r";
    }
    all.push_back(w);

    // The highest address parts; 16-bit reply links at their edge; a last
    // line without a carriage return.
    w = Written();
    w.message = Header(Sized("Jo Sender", 35), Sized("Kim Receiver", 36),
                       Sized("Subject at the JAM width", 100),
                       {65535, 65535, 65535, 65535}, {2, 1, 1, 0}, "06-15-37",
                       "23:58");
    w.message.cost = 1;
    w.message.reply_to = 65535;
    w.message.next_reply = 65536;
    for (Flag f : {kKillSent, kReceived, kReceiptReq})
      w.message.flags[f] = true;
    w.kludges = {k + "MSGID: 2:1/1 ffffffff", k + "PID: Matrix 1.0"};
    w.body = "One line without an ending";
    w.seen_by = {"SEEN-BY: 1/1"};
    w.path = {k + "PATH: 1/1"};
    all.push_back(w);

    // Texts as other programs write them: 0x8D as a letter of CP866
    // ("\x8D" is "Н") and CP437 ("ì") words, bare-LF and CR LF lines, a
    // line of 1,000 characters without blanks, four blanks at the wrap
    // column, a control line of 300 characters, a NUL, a last line without
    // a carriage return.
    w = Written();
    w.message = Header("Lev Sender", "Mia Receiver", "Bytes as they come",
                       {2, 5020, 10, 0}, {2, 5020, 20, 0}, "11-11-11",
                       "11:11");
    w.kludges = {k + "CHRS: CP866 2", k + "X-LONG: " + Sized("", 291)};
    w.body = "\x8F\xE0\xA8\xA2\xA5\xE2! \x8D\xAE\xA2\xAE\xE1\xE2\xA8: "
             "\x8D\x85\x92\r"
             "CP437: p\x8Dque l\x8D\r"
             "First bare line\nSecond bare line\n\n"
             "A CR LF line\r\nAnother\r\n" +
             std::string(1000, 'z') + "\r" + std::string(75, 'a') + "    b\r" +
             std::string("NUL\0inside\r", 11) + "Last line without an ending";
    all.push_back(w);

    // 200,000 characters in one line.
    w = Written();
    w.message = Header("Ned Sender", "All", "One long line", {}, {},
                       "10-10-10", "10:10");
    w.body = Sized("", 200000);
    all.push_back(w);
    return all;
  }();
  return area;
}

// A date or time text as the minute it names: blanks read as zeros,
// seconds left out (formats spell the same minute " 9:05" or "09:05:00").
std::string Moment(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  std::replace(s.begin(), s.end(), ' ', '0');
  return s;
}

std::string AddrText(const NetAddr& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" +
         std::to_string(a.Node) + "." + std::to_string(a.Point);
}

// The address parts the control lines give, for those `m` lacks: zones and
// net/node from INTL, points from TOPT and FMPT.
void FillFromLines(const std::vector<std::string>& control, Message* m) {
  for (const std::string& line : control) {
    if (line.compare(0, 6, "\x01INTL ") == 0) {
      const std::string rest = line.substr(1);
      NetAddr dest, orig;
      if (!msgbase::ParseNetAddr(msgbase::NthWord(rest, 2), NetAddr(), &dest) ||
          !msgbase::ParseNetAddr(msgbase::NthWord(rest, 3), NetAddr(), &orig))
        continue;
      for (auto [have, line_addr] :
           {std::pair<NetAddr*, NetAddr>{&m->dest, dest}, {&m->orig, orig}}) {
        if (have->Zone != 0) continue;
        have->Zone = line_addr.Zone;
        if (have->Net == 0 && have->Node == 0) {
          have->Net = line_addr.Net;
          have->Node = line_addr.Node;
        }
      }
    } else if (line.compare(0, 6, "\x01TOPT ") == 0 && m->dest.Point == 0) {
      m->dest.Point = static_cast<uint16_t>(std::stoul(line.substr(6)));
    } else if (line.compare(0, 6, "\x01" "FMPT ") == 0 && m->orig.Point == 0) {
      m->orig.Point = static_cast<uint16_t>(std::stoul(line.substr(6)));
    }
  }
}

// Whether an INTL line among `control` names `zone` for the destination
// (word 2) or the origin (word 3).
bool IntlCarries(const std::vector<std::string>& control, int word,
                 uint16_t zone) {
  for (const std::string& line : control) {
    if (line.compare(0, 6, "\x01INTL ") != 0) continue;
    NetAddr a;
    if (msgbase::ParseNetAddr(msgbase::NthWord(line.substr(1), word),
                              NetAddr(), &a) &&
        a.Zone == zone) {
      return true;
    }
  }
  return false;
}

// The kind a message's control lines, text and points show: echomail with
// SEEN-BY or an origin line, netmail with address lines or a point.
msgbase::MailKind TextKind(const Message& m) {
  for (const std::string& line : m.control) {
    if (line.compare(0, 9, "SEEN-BY: ") == 0) return msgbase::EchoMail;
  }
  if (m.text.compare(0, 11, " * Origin: ") == 0 || m.text.find("\r * Origin: ") != std::string::npos) {
    return msgbase::EchoMail;
  }
  if (m.dest.Point != 0 || m.orig.Point != 0) return msgbase::NetMail;
  for (const std::string& line : m.control) {
    for (const char* key : {"\x01INTL ", "\x01TOPT ", "\x01" "FMPT "}) {
      if (line.compare(0, 6, key) == 0) return msgbase::NetMail;
    }
  }
  return msgbase::LocalMail;
}

// The kind format `f` gives a message it holds as `held`, stored with
// kind `stored`: JAM keeps the kind, Hudson its netmail bit; the others
// show it in the text.
msgbase::MailKind KindGiven(const Format& f, const Message& held, msgbase::MailKind stored) {
  if (f.letter == 'J') return stored;
  const msgbase::MailKind shown = TextKind(held);
  if (f.letter == 'H') {
    if (stored == msgbase::NetMail) return msgbase::NetMail;
    return shown == msgbase::EchoMail ? msgbase::EchoMail : msgbase::LocalMail;
  }
  return shown;
}

// The zone of the MSGID address among `control`; 0 without one.
uint16_t MsgidZone(const std::vector<std::string>& control) {
  for (const std::string& line : control) {
    NetAddr a;
    if (line.compare(0, 8, "\x01MSGID: ") == 0 &&
        msgbase::ParseNetAddr(msgbase::NthWord(line.substr(1), 2), NetAddr(), &a)) {
      return a.Zone;
    }
  }
  return 0;
}

// `in` as format `f` holds it and hands it back, stored with kind `kind`.
Message Held(const Message& in, const Format& f, msgbase::MailKind kind = msgbase::LocalMail) {
  Message m = in;
  m.from = in.from.substr(0, f.from_width);
  m.to = in.to.substr(0, f.to_width);
  m.subject = in.subject.substr(0, f.subject_width);
  FillFromLines(in.control, &m);
  auto is_intl = [](const std::string& line) { return line.compare(0, 6, "\x01INTL ") == 0; };
  if (f.intl_netmail_only) {
    m.control.erase(std::remove_if(m.control.begin(), m.control.end(), is_intl),
                    m.control.end());
  }
  if (f.intl_netmail_only && kind == msgbase::NetMail && m.dest.Zone != 0 && m.orig.Zone != 0) {
    // Made again from the addresses, without points.
    m.control.push_back("\x01INTL " + msgbase::FormatNetAddr({m.dest.Zone, m.dest.Net, m.dest.Node, 0}) +
                        " " + msgbase::FormatNetAddr({m.orig.Zone, m.orig.Net, m.orig.Node, 0}));
  }
  if (f.zones_only_in_intl && kind == msgbase::NetMail && m.dest.Zone != 0 && m.orig.Zone != 0 &&
      std::none_of(m.control.begin(), m.control.end(), is_intl)) {
    // The writer makes one for netmail from the addresses.
    m.control.push_back("\x01INTL " + msgbase::FormatNetAddr({m.dest.Zone, m.dest.Net, m.dest.Node, 0}) +
                        " " + msgbase::FormatNetAddr({m.orig.Zone, m.orig.Net, m.orig.Node, 0}));
  }
  if (f.zones_only_in_intl && std::none_of(m.control.begin(), m.control.end(), is_intl)) {
    const uint16_t zone = MsgidZone(m.control);
    m.dest.Zone = m.orig.Zone = zone != 0 ? zone : 1;
  }
  for (auto [a, word] : {std::pair<NetAddr*, int>{&m.dest, 2}, {&m.orig, 3}}) {
    if (f.zone_low_byte && a->Zone > 255 &&
        !IntlCarries(in.control, word, a->Zone)) {
      a->Zone = 0;
    }
    if (!f.points_read_back) a->Point = 0;
  }
  if (!f.cost) m.cost = 0;
  if (f.reply_16_bits) {
    m.reply_to = static_cast<uint16_t>(m.reply_to);
    m.next_reply = static_cast<uint16_t>(m.next_reply);
  }
  for (size_t flag = 0; flag < kFlagCount; ++flag) {
    if (f.missing_flags & (1u << flag)) m.flags[flag] = false;
  }
  if (!f.keeps_nul) m.text = WithoutNuls(in.text);
  m.kind = KindGiven(f, m, kind);
  return m;
}

// A message of an area of `from` as ferrit copies it into a new area of
// `to`: the areas number their `count` messages from their first numbers
// on, and a reply link to a message outside the area becomes 0.
Message LinksOfCopy(Message m, size_t count, const Format& from, const Format& to) {
  auto copied = [&](int32_t link) {
    const int64_t position = int64_t{link} - from.first_number;
    return position >= 0 && position < static_cast<int64_t>(count)
               ? static_cast<int32_t>(position + to.first_number)
               : 0;
  };
  m.reply_to = copied(m.reply_to);
  m.next_reply = copied(m.next_reply);
  return m;
}

std::vector<Message> LinksOfCopies(std::vector<Message> area, const Format& from,
                                   const Format& to) {
  for (Message& m : area) m = LinksOfCopy(m, area.size(), from, to);
  return area;
}

// The bytes shown with the control characters and the high half escaped.
std::string Shown(const std::string& bytes) {
  std::string s;
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
      const char hex[] = "0123456789ABCDEF";
      s += std::string("\\x") + hex[u >> 4] + hex[u & 15];
    } else {
      s += c;
    }
  }
  return s;
}

void ExpectSameText(const std::string& want, const std::string& got) {
  if (got == want) return;
  const auto diff = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
  const size_t at = static_cast<size_t>(diff.first - want.begin());
  const size_t from = at < 20 ? 0 : at - 20;
  ADD_FAILURE() << "text differs at byte " << at << " (" << got.size() << " bytes, "
                << want.size() << " wanted):\n  want: " << Shown(want.substr(from, 60))
                << "\n  got:  " << Shown(got.substr(from, 60));
}

// Every control line of `want` arrives exactly once, and no other.
void ExpectSameControlLines(std::vector<std::string> want,
                            std::vector<std::string> got) {
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  std::vector<std::string> missing, extra;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                      std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                      std::back_inserter(extra));
  EXPECT_TRUE(missing.empty() && extra.empty())
      << "control lines missing: " << testing::PrintToString(missing)
      << "\n  control lines extra (or doubled): "
      << testing::PrintToString(extra);
}

void ExpectSameMessage(const Message& want, const Message& got) {
  EXPECT_EQ(got.from, want.from) << "from name";
  EXPECT_EQ(got.to, want.to) << "to name";
  EXPECT_EQ(got.subject, want.subject) << "subject";
  EXPECT_EQ(Moment(got.date, 8), Moment(want.date, 8)) << "date";
  EXPECT_EQ(Moment(got.time, 5), Moment(want.time, 5)) << "time";
  EXPECT_EQ(AddrText(got.dest), AddrText(want.dest)) << "destination";
  EXPECT_EQ(AddrText(got.orig), AddrText(want.orig)) << "origin";
  EXPECT_EQ(got.cost, want.cost) << "cost";
  EXPECT_EQ(got.reply_to, want.reply_to) << "reply-to link";
  EXPECT_EQ(got.next_reply, want.next_reply) << "next-reply link";
  EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(want.kind)) << "mail kind";
  for (size_t f = 0; f < kFlagCount; ++f) {
    EXPECT_EQ(got.flags[f], want.flags[f]) << FlagWord(f) << " flag";
  }
  ExpectSameControlLines(want.control, got.control);
  ExpectSameText(want.text, got.text);
}

// "1 subject", "3 subjects".
std::string Counted(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The lines ferrit's report must show when `in` goes into format `out`.
std::vector<std::string> ExpectedReport(const std::vector<Message>& in,
                                        const Format& out) {
  int from = 0, to = 0, subject = 0, zones_in_intl = 0, zones_lost = 0;
  int costs = 0, links = 0, nul_bytes = 0, nul_texts = 0;
  int flags[kFlagCount] = {};
  for (const Message& m : in) {
    from += m.from.size() > out.from_width;
    to += m.to.size() > out.to_width;
    subject += m.subject.size() > out.subject_width;
    if (out.zone_low_byte) {
      for (auto [zone, word] : {std::pair<uint16_t, int>{m.dest.Zone, 2},
                                {m.orig.Zone, 3}}) {
        // The header keeps the low 8 bits; an INTL line of the text keeps
        // the zone, and the reader gives it back from there.
        if (zone <= 255) continue;
        (IntlCarries(m.control, word, zone) ? zones_in_intl : zones_lost)++;
      }
    }
    if (out.zones_only_in_intl) {
      // Without an INTL line the zones read back are the MSGID's or 1.
      const Message held = Held(m, out, m.kind);
      zones_lost += m.dest.Zone != 0 && held.dest.Zone != m.dest.Zone;
      zones_lost += m.orig.Zone != 0 && held.orig.Zone != m.orig.Zone;
    }
    costs += !out.cost && m.cost != 0;
    if (out.reply_16_bits) {
      links += m.reply_to < 0 || m.reply_to > 65535;
      links += m.next_reply < 0 || m.next_reply > 65535;
    }
    for (size_t f = 0; f < kFlagCount; ++f) {
      flags[f] += m.flags[f] && (out.missing_flags & (1u << f)) != 0;
    }
    const int nuls = static_cast<int>(std::count(m.text.begin(), m.text.end(), '\0'));
    if (!out.keeps_nul && nuls > 0) {
      nul_bytes += nuls;
      ++nul_texts;
    }
  }
  std::vector<std::string> lines;
  auto cut = [&](int count, const char* noun, size_t width) {
    if (count > 0)
      lines.push_back(Counted(count, noun) + " cut to " +
                      std::to_string(width) + " characters");
  };
  cut(from, "from-name", out.from_width);
  cut(to, "to-name", out.to_width);
  cut(subject, "subject", out.subject_width);
  if (zones_in_intl > 0)
    lines.push_back(Counted(zones_in_intl, "zone") +
                    " above 255 kept only in INTL lines");
  if (zones_lost > 0) lines.push_back(Counted(zones_lost, "zone") + " lost");
  if (costs > 0) lines.push_back(Counted(costs, "cost") + " dropped");
  if (links > 0) lines.push_back(Counted(links, "reply link") + " dropped");
  for (size_t f = 0; f < kFlagCount; ++f) {
    if (flags[f] > 0)
      lines.push_back(Counted(flags[f], std::string(FlagWord(f)) + " flag") +
                      " dropped");
  }
  if (nul_texts > 0)
    lines.push_back(Counted(nul_bytes, "NUL byte") + " left out of " +
                    Counted(nul_texts, "text"));
  return lines;
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// An empty directory `name` under `dir` and the identifier of an area of
// `format` in it.
std::string NewArea(const TempDir& dir, const std::string& name,
                    const Format& format) {
  const std::string path = dir / name;
  mkdir(path.c_str(), 0777);
  return format.identifier(path);
}

// Each area as written, read back: the table of conversion_formats.h says
// what it holds.
class WrittenAreaTest : public ::testing::TestWithParam<size_t> {};

TEST_P(WrittenAreaTest, HoldsWhatTheFormatCanHold) {
  const Format& f = Formats()[GetParam()];
  TempDir dir;
  const std::string id = NewArea(dir, "area", f);
  ASSERT_TRUE(WriteArea(id, f, RichArea()));
  std::vector<Message> read;
  ASSERT_TRUE(ReadArea(id, &read));
  ASSERT_EQ(read.size(), RichArea().size());
  for (size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    const Message written = AsRead(RichArea()[i]);
    ExpectSameMessage(Held(written, f), read[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WrittenAreaTest, ::testing::Range<size_t>(0, 5),
    [](const ::testing::TestParamInfo<size_t>& info) {
      return std::string(Formats()[info.param].name);
    });

using Pair = std::pair<size_t, size_t>;

class ConversionMatrixTest : public ::testing::TestWithParam<Pair> {};

TEST_P(ConversionMatrixTest, ConvertsAndComesBack) {
  const Format& a = Formats()[GetParam().first];
  const Format& b = Formats()[GetParam().second];
  TempDir dir;
  const std::string a_id = NewArea(dir, "a", a);
  const std::string b_id = NewArea(dir, "b", b);
  const std::string back_id = NewArea(dir, "back", a);
  ASSERT_TRUE(WriteArea(a_id, a, RichArea()));
  std::vector<Message> in;
  ASSERT_TRUE(ReadArea(a_id, &in));
  ASSERT_EQ(in.size(), RichArea().size());

  std::vector<Message> out;
  {
    SCOPED_TRACE(std::string(a.name) + " into " + b.name);
    e2e::SplitResult run = e2e::RunProgramSplit(FERRIT_BIN, {a_id, b_id},
                                                dir.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(OutputLines(run.err), ExpectedReport(LinksOfCopies(in, a, b), b)) << "report";
    ASSERT_TRUE(ReadArea(b_id, &out));
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      ExpectSameMessage(Held(LinksOfCopy(in[i], in.size(), a, b), b, in[i].kind), out[i]);
    }
  }

  {
    SCOPED_TRACE(std::string("back from ") + b.name + " into " + a.name);
    e2e::SplitResult run = e2e::RunProgramSplit(FERRIT_BIN, {b_id, back_id},
                                                dir.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(OutputLines(run.err), ExpectedReport(LinksOfCopies(out, b, a), a)) << "report";

    std::vector<Message> back;
    ASSERT_TRUE(ReadArea(back_id, &back));
    ASSERT_EQ(back.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      const Message held = Held(LinksOfCopy(in[i], in.size(), a, b), b, in[i].kind);
      ExpectSameMessage(Held(LinksOfCopy(held, in.size(), b, a), a, held.kind), back[i]);
    }
  }
}

std::vector<Pair> AllPairs() {
  std::vector<Pair> pairs;
  for (size_t from = 0; from < 5; ++from)
    for (size_t to = 0; to < 5; ++to) pairs.emplace_back(from, to);
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(
    AllPairs, ConversionMatrixTest, ::testing::ValuesIn(AllPairs()),
    [](const ::testing::TestParamInfo<Pair>& info) {
      return std::string(Formats()[info.param.first].name) + "To" +
             Formats()[info.param.second].name;
    });

}  // namespace
}  // namespace matrix
