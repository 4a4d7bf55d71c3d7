// Squish, JAM and *.MSG areas checked against husky smapi, a message base
// library of other authors, through two small tools built on it:
// smapi_dump prints every message as smapi reads it (one JSON object a
// line) and smapi_write writes and deletes messages. Areas our programs
// write must read in smapi as we meant them, and areas smapi writes must
// read in our programs as smapi meant them. The tools come from
// scripts/peers.sh; without them the tests skip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/peer_messages.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using peers::Addr;
using peers::ExpectExported;
using peers::ExpectSameParts;
using peers::ExpectSameRead;
using peers::Parts;
using peers::ReadParts;
using peers::Show;
using peers::Message;
using peers::Table;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Where smapi_dump and smapi_write are: $SMAPI_PEER_DIR, else the folder
// scripts/peers.sh builds them in.
std::string SmapiDir() {
  const char* env = std::getenv("SMAPI_PEER_DIR");
  return env && *env ? env : SMAPI_PEER_DIR;
}

bool HaveSmapi() {
  for (const char* tool : {"/smapi_dump", "/smapi_write"}) {
    if (access((SmapiDir() + tool).c_str(), X_OK) != 0) return false;
  }
  return true;
}

// One line of smapi_dump: its strings (bytes as latin-1 code points), its
// numbers and its arrays of numbers.
struct Dumped {
  std::map<std::string, std::string> text;
  std::map<std::string, long long> number;
  std::map<std::string, std::vector<long long>> list;

  long long Num(const std::string& key) const {
    auto it = number.find(key);
    return it == number.end() ? -1 : it->second;
  }
  std::string Text(const std::string& key) const {
    auto it = text.find(key);
    return it == text.end() ? std::string() : it->second;
  }
  std::vector<long long> List(const std::string& key) const {
    auto it = list.find(key);
    return it == list.end() ? std::vector<long long>() : it->second;
  }
};

// Parses the flat objects smapi_dump prints; false on anything else.
bool ParseDumpLine(const std::string& s, Dumped* out) {
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
  };
  auto string_at = [&](std::string* v) {
    if (i >= s.size() || s[i] != '"') return false;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        *v += s[i];
      } else if (i + 1 < s.size() && s[i + 1] == 'u' && i + 5 < s.size()) {
        *v += static_cast<char>(std::stoi(s.substr(i + 2, 4), nullptr, 16));
        i += 5;
      } else if (i + 1 < s.size()) {
        *v += s[++i];
      }
    }
    return i++ < s.size();
  };
  auto number_at = [&](long long* v) {
    size_t used = 0;
    try {
      *v = std::stoll(s.substr(i), &used);
    } catch (...) {
      return false;
    }
    i += used;
    return true;
  };
  if (s.empty() || s[i++] != '{') return false;
  for (skip(); i < s.size() && s[i] != '}'; skip()) {
    std::string key;
    if (!string_at(&key)) return false;
    while (i < s.size() && (s[i] == ':' || s[i] == ' ')) ++i;
    if (i >= s.size()) return false;
    if (s[i] == '"') {
      if (!string_at(&out->text[key])) return false;
    } else if (s[i] == '[') {
      std::vector<long long>& l = out->list[key];
      for (++i, skip(); i < s.size() && s[i] != ']'; skip()) {
        long long v;
        if (!number_at(&v)) return false;
        l.push_back(v);
      }
      ++i;
    } else if (!number_at(&out->number[key])) {
      return false;
    }
  }
  return i < s.size();
}

// A format as our programs and smapi name it.
struct Format {
  const char* smapi;  // smapi's type
  char letter;        // our identifier's letter
};
const Format kSquish{"squish", 'S'};
const Format kJam{"jam", 'J'};
const Format kSdm{"sdm", 'F'};

// A span of local time, as [year, month, day, hour, minute, second].
struct Window {
  std::vector<long long> from, to;
};

std::vector<long long> LocalNow() {
  std::time_t t = std::time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900LL, tm.tm_mon + 1LL, tm.tm_mday + 0LL,
          tm.tm_hour + 0LL,    tm.tm_min + 0LL,  tm.tm_sec + 0LL};
}

// Round down to the minute (the first) and up to the next (the second).
Window Span(std::vector<long long> from, std::vector<long long> to) {
  from[5] = 0;
  to[5] = 0;
  to[4] += 1;  // a minute past the end; compared as tuples only
  return {from, to};
}

bool Within(const std::vector<long long>& t, const Window& w) {
  return t.size() == 6 && t >= w.from && t < w.to;
}

constexpr uint16_t kKnownAttrs = peers::kPrivate | peers::kCrash | peers::kReceived |
                                 peers::kSent | peers::kFileAttach | peers::kKillSent |
                                 peers::kLocal | peers::kFileReq | peers::kReceiptReq |
                                 peers::kIsReceipt | peers::kAuditReq;

// What smapi should see of a message.
struct Expected {
  std::string from, to, subject;
  bool check_addresses = true;
  Addr orig{}, dest{};
  uint16_t attr = 0;
  std::vector<long long> written;  // empty: within `when`
  Window when;                     // of the date arrived (and written when empty)
  long long reply_to = 0, next_reply = 0;
  std::vector<std::string> kludges;  // sorted
  std::vector<std::string> trailer;  // SEEN-BY and PATH lines, in order
  std::string body;
};

bool IsAddressLine(const std::string& k) {
  return k.rfind("INTL ", 0) == 0 || k.rfind("FMPT ", 0) == 0 || k.rfind("TOPT ", 0) == 0;
}

// The attributes smapi shows of a JAM message that has ours. JAM has no
// is-receipt bit; our audit request is JAM's confirmation request, which
// smapi takes for its is-receipt bit.
uint16_t SmapiAttrOfJam(uint16_t attr) {
  uint16_t out = attr & static_cast<uint16_t>(~(peers::kIsReceipt | peers::kAuditReq));
  return out | ((attr & peers::kAuditReq) ? peers::kIsReceipt : 0);
}

// What a message of the table should be once `format` keeps it.
// `by_us`: our programs wrote it (Squish names are then written with at
// most 34 characters).
Expected FromTable(const Message& m, const Format& format, const Window& when,
                   bool by_us = true) {
  Expected e;
  const size_t name_width = format.letter == 'S' && by_us ? 34 : 35;
  e.from = m.from.substr(0, name_width);
  e.to = m.to.substr(0, name_width);
  e.subject = m.subject;
  e.orig = m.orig;
  e.dest = m.dest;
  e.attr = m.attr;
  if (format.letter == 'J') e.attr = SmapiAttrOfJam(m.attr);
  e.written = {m.written[0], m.written[1], m.written[2], m.written[3], m.written[4], 0};
  e.when = when;
  e.reply_to = m.reply_to;
  e.next_reply = m.next_reply;
  for (const std::string& k : m.kludges) {
    if (format.letter == 'J' && IsAddressLine(k)) continue;
    e.kludges.push_back(k);
  }
  if (format.letter == 'J' && (m.orig != Addr{} || m.dest != Addr{})) {
    // JAM keeps no such lines, only the address subfields; smapi makes its
    // own lines of them, an INTL line for any message that has them.
    auto node = [](const Addr& a) {
      return std::to_string(a[0]) + ":" + std::to_string(a[1]) + "/" + std::to_string(a[2]);
    };
    e.kludges.push_back("INTL " + node(m.dest) + " " + node(m.orig));
    if (m.orig[3]) e.kludges.push_back("FMPT " + std::to_string(m.orig[3]));
    if (m.dest[3]) e.kludges.push_back("TOPT " + std::to_string(m.dest[3]));
  }
  std::sort(e.kludges.begin(), e.kludges.end());
  e.trailer = m.seen_by;
  e.trailer.insert(e.trailer.end(), m.path.begin(), m.path.end());
  e.body = m.body;
  // Echomail in JAM with no zone has no origin subfield, and smapi then
  // takes the destination from the MSGID (one of its known defects); without
  // a MSGID it reads no addresses at all.
  const bool has_msgid =
      std::any_of(m.kludges.begin(), m.kludges.end(),
                  [](const std::string& k) { return k.rfind("MSGID: ", 0) == 0; });
  e.check_addresses =
      !(format.letter == 'J' && !m.netmail && (m.orig[0] == 0 || !has_msgid));
  return e;
}

// A message's control information and text as smapi hands them out.
Parts SmapiParts(const Dumped& d) {
  Parts p;
  std::string ctrl = d.Text("ctrl");
  for (size_t at = 0; at < ctrl.size();) {
    size_t end = ctrl.find('\x01', at + 1);
    std::string k = ctrl.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? ctrl.size() : end;
    while (!k.empty() && (k.back() == '\0' || k.back() == '\r')) k.pop_back();
    if (!k.empty() && k[0] == '\x01') k.erase(0, 1);
    if (!k.empty()) p.kludges.push_back(k);
  }
  std::string text = d.Text("text");
  while (!text.empty() && text.back() == '\0') text.pop_back();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\r', at);
    std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (line.rfind("SEEN-BY: ", 0) == 0 || line.rfind("\x01PATH: ", 0) == 0) {
      p.trailer.push_back(line[0] == '\x01' ? line.substr(1) : line);
    } else if (!line.empty() && line[0] == '\x01') {
      p.kludges.push_back(line.substr(1));
    } else {
      p.body += line + "\r";
    }
  }
  std::sort(p.kludges.begin(), p.kludges.end());
  return p;
}

// Compares one message smapi read with what was meant, field by field.
void ExpectSmapiSees(const Expected& e, const Dumped& d) {
  ASSERT_EQ("", d.Text("error"));
  EXPECT_EQ(e.from, d.Text("from"));
  EXPECT_EQ(e.to, d.Text("to"));
  EXPECT_EQ(e.subject, d.Text("subject"));
  if (e.check_addresses) {
    EXPECT_EQ(std::vector<long long>(e.orig.begin(), e.orig.end()), d.List("orig"));
    EXPECT_EQ(std::vector<long long>(e.dest.begin(), e.dest.end()), d.List("dest"));
  }
  EXPECT_EQ(e.attr, d.Num("attr") & kKnownAttrs);
  if (e.written.empty()) {
    EXPECT_TRUE(Within(d.List("date_written"), e.when)) << "written " << d.Text("ftsc_date");
  } else {
    EXPECT_EQ(e.written, d.List("date_written"));
  }
  EXPECT_TRUE(Within(d.List("date_arrived"), e.when))
      << "arrived " << ::testing::PrintToString(d.List("date_arrived"));
  EXPECT_EQ(e.reply_to, d.Num("replyto"));
  std::vector<long long> replies = d.List("replies");
  EXPECT_EQ(e.next_reply, replies.empty() ? -1 : replies[0]);
  ExpectSameParts(e.kludges, e.trailer, e.body, SmapiParts(d));
}

class SmapiPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSmapi()) {
      GTEST_SKIP() << "smapi_dump and smapi_write are not in " << SmapiDir()
                   << " (scripts/peers.sh builds them)";
    }
    root_ = fs::canonical(tmp_.path()).string();
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  e2e::ProgramResult Run(const char* bin, const std::vector<std::string>& args) {
    return e2e::RunProgram(bin, args, root_);
  }

  // Every message of an area as smapi reads it.
  std::vector<Dumped> Dump(const Format& f, const std::string& base) {
    std::vector<Dumped> out;
    e2e::SplitResult r =
        e2e::RunProgramSplit(SmapiDir() + "/smapi_dump", {f.smapi, base}, root_);
    EXPECT_EQ(0, r.exit_code) << r.err << r.out.substr(0, 2000);
    for (size_t at = 0; at < r.out.size();) {
      size_t end = r.out.find('\n', at);
      if (end == std::string::npos) end = r.out.size();
      Dumped d;
      EXPECT_TRUE(ParseDumpLine(r.out.substr(at, end - at), &d))
          << r.out.substr(at, std::min<size_t>(end - at, 300));
      out.push_back(d);
      at = end + 1;
    }
    return out;
  }

  // smapi_write with a description; its output.
  std::string SmapiWrite(const Format& f, const std::string& base,
                         const std::string& description) {
    WriteWholeFile(Path("description"), description);
    e2e::ProgramResult r = e2e::RunProgram(
        "/bin/sh",
        {"-c", "exec \"$0\" \"$1\" \"$2\" < description", SmapiDir() + "/smapi_write",
         f.smapi, base},
        root_);
    EXPECT_EQ(0, r.exit_code) << r.output;
    return r.output;
  }

  // The path of a new area in folder `name`: smapi's BASE, and our
  // identifier after its letter.
  std::string Base(const Format& f, const std::string& name) {
    fs::create_directories(Path(name));
    return f.letter == 'F' ? Path(name) : Path(name + "/area");
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The smapi_write description of a message of the table.
std::string Describe(const Message& m) {
  std::string ctrl, text = m.body;
  for (const std::string& k : m.kludges) ctrl += "\x01" + k;
  for (const std::string& s : m.seen_by) text += s + "\r";
  for (const std::string& p : m.path) text += "\x01" + p + "\r";
  auto addr = [](const Addr& a) {
    return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]) +
           " " + std::to_string(a[3]);
  };
  char written[64];
  snprintf(written, sizeof written, "%d %d %d %d %d 0", m.written[0], m.written[1],
           m.written[2], m.written[3], m.written[4]);
  return "msg\nattr " + std::to_string(m.attr) + "\nfrom " + Hex(m.from) + "\nto " +
         Hex(m.to) + "\nsubj " + Hex(m.subject) + "\norig " + addr(m.orig) + "\ndest " +
         addr(m.dest) + "\nwritten " + written + "\narrived " + written + "\nreplyto " +
         std::to_string(m.reply_to) + "\nreplies " + std::to_string(m.next_reply) +
         "\nctrl " + Hex(ctrl) + "\ntext " + Hex(text + std::string(1, '\0')) + "\nend\n";
}

// --- our programs write, smapi reads ---

TEST_F(SmapiPeerTest, AreasFerritWritesReadAsMeant) {
  fs::create_directory(Path("src"));
  peers::WriteMsgArea(Path("src"));
  for (const Format& f : {kSquish, kJam, kSdm}) {
    SCOPED_TRACE(f.smapi);
    const std::string base = Base(f, std::string("out-") + f.smapi);
    std::vector<long long> before = LocalNow();
    e2e::ProgramResult r = Run(FERRIT_BIN, {"Fsrc", std::string(1, f.letter) + base});
    ASSERT_EQ(0, r.exit_code) << r.output;
    Window when = Span(before, LocalNow());
    std::vector<Dumped> seen = Dump(f, base);
    ASSERT_EQ(Table().size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      // The source has zones only in INTL lines: a copy takes its zones from
      // the MSGID address, else zone 1 (a *.MSG copy of echomail holds no
      // zone). Its links name the copies, which a *.MSG area numbers from 2,
      // the others from 1.
      peers::Message m = Table()[i];
      if (!m.netmail && f.letter != 'F') {
        const int zone = peers::ZoneWithoutIntl(m.kludges);
        m.orig[0] = m.dest[0] = zone;
      }
      if (f.letter == 'F') {
        for (int* link : {&m.reply_to, &m.next_reply}) *link += *link != 0 ? 1 : 0;
      }
      ExpectSmapiSees(FromTable(m, f, when), seen[i]);
    }
  }

  // The Squish index holds the hash of each recipient's name, its high bit
  // set for a message received: the same as smapi keeps for the same
  // message (names short enough to be the same in both).
  const std::string ref = Base(kSquish, "ref-squish");
  std::string description;
  for (const Message& m : Table()) description += Describe(m);
  SmapiWrite(kSquish, ref, description);
  std::vector<Dumped> ours = Dump(kSquish, Path("out-squish/area"));
  std::vector<Dumped> theirs = Dump(kSquish, ref);
  ASSERT_EQ(Table().size(), ours.size());
  ASSERT_EQ(Table().size(), theirs.size());
  for (size_t i = 0; i < Table().size(); ++i) {
    if (Table()[i].to.size() > 34) continue;
    EXPECT_EQ(theirs[i].Num("hash"), ours[i].Num("hash")) << "message " << i + 1;
  }
}

// The text file postello posts for a message of the table: directive lines
// for the header, then the control lines and the text.
std::string PostelloFile(const Message& m) {
  auto score = [](std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
  };
  std::string out = "%F" + score(m.from) + "\n%T" + score(m.to) + "\n%S" +
                    score(m.subject) + "\n%O" + peers::AddrText(m.orig) + "\n%D" +
                    peers::AddrText(m.dest) + "\n";
  if (m.attr & peers::kPrivate) out += "%P\n";
  for (const std::string& k : m.kludges) out += "\x01" + k + "\n";
  std::string body = m.body;
  std::replace(body.begin(), body.end(), '\r', '\n');
  out += body;
  for (const std::string& s : m.seen_by) out += s + "\n";
  for (const std::string& p : m.path) out += "\x01" + p + "\n";
  return out;
}

TEST_F(SmapiPeerTest, AreasPostelloWritesReadAsMeant) {
  fs::create_directory(Path("in"));
  fs::create_directory(Path("empty"));
  for (const Format& f : {kSquish, kJam, kSdm}) {
    SCOPED_TRACE(f.smapi);
    const std::string base = Base(f, std::string("out-") + f.smapi);
    // postello posts into areas that exist; ferrit makes a new one.
    e2e::ProgramResult made = Run(FERRIT_BIN, {"Fempty", std::string(1, f.letter) + base});
    ASSERT_EQ(0, made.exit_code) << made.output;
    std::vector<long long> before = LocalNow();
    for (size_t i = 0; i < Table().size(); ++i) {
      // One file a run: a directive holds for the files after it.
      WriteWholeFile(Path("in/post.txt"), PostelloFile(Table()[i]));
      e2e::ProgramResult r =
          Run(POSTELLO_BIN, {"in/post.txt", "/A" + std::string(1, f.letter) + base});
      ASSERT_EQ(0, r.exit_code) << r.output;
    }
    Window when = Span(before, LocalNow());
    std::vector<Dumped> seen = Dump(f, base);
    ASSERT_EQ(Table().size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      const Message& m = Table()[i];
      Expected e = FromTable(m, f, when);
      e.attr = peers::kLocal | (m.attr & peers::kPrivate);
      e.subject = m.subject;  // no file request here
      e.written.clear();
      e.reply_to = e.next_reply = 0;
      ExpectSmapiSees(e, seen[i]);
    }
  }
}

// --- smapi writes, our programs read ---

// The messages smapi_write stores, less the second and the last, which it
// then deletes.
const std::vector<size_t> kKept = {0, 2, 3, 4, 5, 6};


// Our library's reading of a message against smapi's reading of it.
void ExpectWeReadAsSmapi(const Format& f, const Dumped& d, const peers::Read& r) {
  ASSERT_EQ("", d.Text("error"));
  EXPECT_EQ(d.Text("from"), r.from);
  EXPECT_EQ(d.Text("to"), r.to);
  EXPECT_EQ(d.Text("subject"), r.subject);
  std::vector<long long> w = d.List("date_written");
  ASSERT_EQ(6u, w.size());
  char date[16], time[16];
  snprintf(date, sizeof date, "%02lld-%02lld-%02lld", w[1], w[2], w[0] % 100);
  snprintf(time, sizeof time, "%02lld:%02lld", w[3], w[4]);
  EXPECT_EQ(date, r.date);
  EXPECT_EQ(time, peers::ShortTime(r.time));
  Addr orig = peers::ToAddr(r.orig), dest = peers::ToAddr(r.dest);
  if (f.letter == 'J' && d.List("orig") == std::vector<long long>{0, 0, 0, 0}) {
    // smapi stored no address subfields; reading such a message it takes
    // the MSGID address for the destination (one of its known defects).
    EXPECT_EQ((Addr{0, 0, 0, 0}), orig);
    EXPECT_EQ((Addr{0, 0, 0, 0}), dest);
  } else {
    std::vector<long long> want_orig = d.List("orig"), want_dest = d.List("dest");
    if (f.letter == 'F' && want_orig.size() == 4 && want_dest.size() == 4 &&
        want_orig[0] == 0 && want_dest[0] == 0) {
      // No INTL line: smapi reads zone 0, our library the zone of the
      // MSGID address (else zone 1).
      want_orig[0] = want_dest[0] = peers::ZoneWithoutIntl(r.kludges);
    }
    EXPECT_EQ(want_orig, std::vector<long long>(orig.begin(), orig.end()));
    EXPECT_EQ(want_dest, std::vector<long long>(dest.begin(), dest.end()));
  }
  EXPECT_EQ(d.Num("attr") & kKnownAttrs, f.letter == 'J' ? SmapiAttrOfJam(r.attr) : r.attr);
  EXPECT_EQ(d.Num("replyto"), r.reply_to);
  std::vector<long long> replies = d.List("replies");
  EXPECT_EQ(replies.empty() ? -1 : replies[0], r.next_reply);
  Parts smapi = SmapiParts(d);
  ExpectSameParts(smapi.kludges, smapi.trailer, smapi.body, ReadParts(r));
}

TEST_F(SmapiPeerTest, AreasSmapiWritesReadAsSmapiMeant) {
  for (const Format& f : {kSquish, kJam, kSdm}) {
    SCOPED_TRACE(f.smapi);
    const std::string base = Base(f, std::string("smapi-") + f.smapi);
    std::string description;
    for (const Message& m : Table()) description += Describe(m);
    SmapiWrite(f, base, description);
    SmapiWrite(f, base, "kill 8\nkill 2\n");
    const std::string id = std::string(1, f.letter) + base;

    // Our library, which the programs read with, against smapi.
    std::vector<Dumped> seen = Dump(f, base);
    std::vector<peers::Read> read = peers::ReadWithLibrary(id);
    ASSERT_EQ(kKept.size(), seen.size());
    ASSERT_EQ(kKept.size(), read.size());
    for (size_t i = 0; i < kKept.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(kKept[i] + 1));
      EXPECT_EQ(Table()[kKept[i]].from, seen[i].Text("from"));
      ExpectWeReadAsSmapi(f, seen[i], read[i]);
    }

    // ferrit copies the area into a new one of the same format.
    const std::string copy = Base(f, std::string("copy-") + f.smapi);
    e2e::ProgramResult r = Run(FERRIT_BIN, {id, std::string(1, f.letter) + copy});
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::vector<peers::Read> copied = peers::ReadWithLibrary(std::string(1, f.letter) + copy);
    ASSERT_EQ(kKept.size(), copied.size());
    for (size_t i = 0; i < kKept.size(); ++i) {
      SCOPED_TRACE("copy of message " + std::to_string(kKept[i] + 1));
      // Links to the deleted second message become 0.
      ExpectSameRead(peers::Relinked(read[i], read, copied), copied[i],
                     f.letter == 'S' ? 34 : 35);
    }

    // spoolard exports every message that is left.
    r = Run(SPOOLARD_BIN, {"export.txt", id});
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::string exported = ReadWholeFile(Path("export.txt"));
    size_t at = 0;
    for (const peers::Read& m : read) {
      SCOPED_TRACE("exported message " + std::to_string(m.number));
      ExpectExported(m, exported, &at);
    }
    EXPECT_EQ(std::string::npos, exported.find("Message Number: ", at));
  }
}

// --- Squish frames smapi freed ---

TEST_F(SmapiPeerTest, SquishFramesSmapiFreedAreReusedWithoutHarm) {
  // smapi writes the table and deletes the long text and the second
  // message, which leaves their frames free.
  const std::string base = Base(kSquish, "sq");
  std::string description;
  for (const Message& m : Table()) description += Describe(m);
  SmapiWrite(kSquish, base, description);
  SmapiWrite(kSquish, base, "kill 7\nkill 2\n");
  const std::vector<size_t> kept = {0, 2, 3, 4, 5, 7};
  const std::string sqd = base + ".sqd";
  const auto size_before = fs::file_size(sqd);

  // postello posts two short messages, which fit in those frames.
  fs::create_directory(Path("in"));
  const std::vector<const Message*> posted = {&Table()[2], &Table()[5]};
  std::vector<long long> before = LocalNow();
  for (const Message* m : posted) {
    WriteWholeFile(Path("in/post.txt"), PostelloFile(*m));
    e2e::ProgramResult r = Run(POSTELLO_BIN, {"in/post.txt", "/AS" + base});
    ASSERT_EQ(0, r.exit_code) << r.output;
  }
  Window when = Span(before, LocalNow());
  EXPECT_EQ(size_before, fs::file_size(sqd)) << "the free frames were not reused";

  // Then smapi writes one more, after ours.
  SmapiWrite(kSquish, base, Describe(Table()[1]));

  const Window any{{0}, {9999}};
  std::vector<Dumped> seen = Dump(kSquish, base);
  ASSERT_EQ(kept.size() + posted.size() + 1, seen.size());
  size_t i = 0;
  for (size_t k : kept) {
    SCOPED_TRACE("message " + std::to_string(k + 1));
    ExpectSmapiSees(FromTable(Table()[k], kSquish, any, false), seen[i++]);
  }
  for (const Message* m : posted) {
    SCOPED_TRACE("posted " + m->subject);
    Expected e = FromTable(*m, kSquish, when);
    e.attr = peers::kLocal | (m->attr & peers::kPrivate);
    e.written.clear();
    e.reply_to = e.next_reply = 0;
    ExpectSmapiSees(e, seen[i++]);
  }
  {
    SCOPED_TRACE("smapi's last");
    ExpectSmapiSees(FromTable(Table()[1], kSquish, any, false), seen[i]);
  }
  // Our library reads them all too.
  std::vector<peers::Read> read = peers::ReadWithLibrary("S" + base);
  ASSERT_EQ(seen.size(), read.size());
  for (size_t j = 0; j < read.size(); ++j) {
    SCOPED_TRACE("read back " + std::to_string(j + 1));
    ExpectWeReadAsSmapi(kSquish, seen[j], read[j]);
  }
}

}  // namespace
