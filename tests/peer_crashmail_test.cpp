// CrashMail, a tosser of other authors, tosses packets into a JAM area and
// a *.MSG area that our converter wrote: our programs then read every
// message of both areas, ours and the tosser's, whole. crashmail and
// crashwrite come from scripts/peers.sh; without them the test skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/crashmail_prefs.h"
#include "tests/peer_messages.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using peers::Read;
using peers::Relinked;
using peers::Table;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// A message the tosser brings: crashwrite's arguments, the text it is
// given, and what our programs must read of it.
struct Tossed {
  std::string args;
  std::string text;  // lines ended by line feeds, as crashwrite takes them
  std::string from, to, subject, orig, dest;
  std::vector<std::string> kludges;  // some of the control lines it carries
  std::string body_start;            // the text's lines, before the tear line
};

const std::vector<Tossed>& EchoMail() {
  static const std::vector<Tossed> mail = {
      {"FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME All TOADDR 2:250/1 "
       "SUBJECT \"Echo test\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
       "\x01MSGID: 2:250/2 1234abcd\n\x01" "CHRS: CP866 2\n"
       "\x8D\xA5\xE2, \xE1\xAF\xA0\xE1\xA8\xA1\xAE.\nSecond line.\n",
       "Peer Sysop", "All", "Echo test", "2:250/2", "",
       {"MSGID: 2:250/2 1234abcd", "CHRS: CP866 2"},
       "\x8D\xA5\xE2, \xE1\xAF\xA0\xE1\xA8\xA1\xAE.\rSecond line.\r"},
      {"FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME Sysop TOADDR 2:250/1 "
       "SUBJECT \"Re: Welcome to the echo\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
       "\x01REPLY: 2:5020/1024 6d2c7a01\nA reply to one of ours.\n", "Peer Sysop", "Sysop",
       "Re: Welcome to the echo", "2:250/2", "", {"REPLY: 2:5020/1024 6d2c7a01"},
       "A reply to one of ours.\r"},
  };
  return mail;
}

const std::vector<Tossed>& NetMail() {
  static const std::vector<Tossed> mail = {
      {"FROMNAME \"Peer Point\" FROMADDR 2:250/2.3 TONAME \"Test Sysop\" "
       "TOADDR 2:250/1 SUBJECT \"Net test\"",
       "\x01MSGID: 2:250/2.3 00000007\nA netmail from a point.\n", "Peer Point",
       "Test Sysop", "Net test", "2:250/2.3", "2:250/1",
       {"MSGID: 2:250/2.3 00000007", "INTL 2:250/1 2:250/2", "FMPT 3"},
       "A netmail from a point.\r"},
  };
  return mail;
}

class CrashmailTossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!crashmail::Installed()) {
      GTEST_SKIP() << "crashmail is not installed (scripts/peers.sh installs it)";
    }
    root_ = fs::canonical(tmp_.path()).string();
    for (const char* d : {"in", "out", "tmp", "pkt", "msg", "msg/net", "src"}) {
      fs::create_directory(Path(d));
    }
    WriteWholeFile(Path("crashmail.prefs"),
                   crashmail::Prefs(root_, {"NETMAIL", "MSG", "msg/net"},
                                    {{"BAD", "JAM", "msg/bad"},
                                     {"TEST.ECHO", "JAM", "msg/echo"}}));
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  e2e::ProgramResult Run(const std::string& bin, const std::vector<std::string>& args) {
    return e2e::RunProgram(bin, args, root_);
  }

  // crashwrite makes a packet of each message, crashmail tosses them all.
  void Toss(const std::vector<Tossed>& mail) {
    for (const Tossed& t : mail) {
      WriteWholeFile(Path("text.txt"), t.text);
      e2e::ProgramResult r =
          Run("/bin/sh", {"-c", "exec crashwrite DIR pkt TEXT text.txt " + t.args});
      ASSERT_EQ(0, r.exit_code) << r.output;
    }
    e2e::ProgramResult r = Run(
        "/bin/sh", {"-c", "exec crashmail SETTINGS crashmail.prefs TOSSDIR pkt NOSECURITY"});
    ASSERT_EQ(0, r.exit_code) << r.output;
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

// The reading without its INTL, FMPT and TOPT lines.
Read WithoutAddressLines(Read r) {
  r.kludges.erase(std::remove_if(r.kludges.begin(), r.kludges.end(),
                                 [](const std::string& k) {
                                   return k.rfind("INTL ", 0) == 0 ||
                                          k.rfind("FMPT ", 0) == 0 ||
                                          k.rfind("TOPT ", 0) == 0;
                                 }),
                  r.kludges.end());
  return r;
}

// What our library reads of a message the tosser stored.
void ExpectTossed(const Tossed& t, const Read& r) {
  EXPECT_EQ(t.from, r.from);
  EXPECT_EQ(t.to, r.to);
  EXPECT_EQ(t.subject, r.subject);
  EXPECT_EQ(t.orig, msgbase::FormatNetAddr(r.orig));
  if (!t.dest.empty()) {
    EXPECT_EQ(t.dest, msgbase::FormatNetAddr(r.dest));
  }
  for (const std::string& k : t.kludges) {
    EXPECT_EQ(1, std::count(r.kludges.begin(), r.kludges.end(), k))
        << k << peers::Show(r.kludges);
  }
  EXPECT_EQ(0u, r.body.find(t.body_start)) << ::testing::PrintToString(r.body);
}

TEST_F(CrashmailTossTest, OurProgramsReadEveryMessageOfAreasItTossedInto) {
  peers::WriteMsgArea(Path("src"));
  for (const char* out : {"Jmsg/echo", "Fmsg/net"}) {
    e2e::ProgramResult r = Run(FERRIT_BIN, {"Fsrc", out});
    ASSERT_EQ(0, r.exit_code) << r.output;
  }
  std::vector<Tossed> mail = EchoMail();
  mail.insert(mail.end(), NetMail().begin(), NetMail().end());
  Toss(mail);

  const std::vector<Read> source = peers::ReadWithLibrary("F" + Path("src"));
  ASSERT_EQ(Table().size(), source.size());
  struct Case {
    std::string id;
    const std::vector<Tossed>& tossed;
    uint16_t attrs;  // the attributes the format keeps
    // The format keeps the INTL, FMPT and TOPT lines themselves; JAM keeps
    // only the addresses they stand for, which are compared whole.
    bool keeps_address_lines;
  } const cases[] = {
      {"J" + Path("msg/echo"), EchoMail(),
       static_cast<uint16_t>(~peers::kIsReceipt),  // JAM has no is-receipt bit
       false},
      {"F" + Path("msg/net"), NetMail(), 0xFFFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<Read> read = peers::ReadWithLibrary(c.id);
    ASSERT_EQ(Table().size() + c.tossed.size(), read.size())
        << ReadWholeFile(Path("crashmail.log"));
    for (size_t i = 0; i < source.size(); ++i) {
      SCOPED_TRACE("ours, message " + std::to_string(i + 1));
      // The copies' links name the copies.
      const Read want = Relinked(source[i], source, read);
      if (c.keeps_address_lines) {
        peers::ExpectSameRead(want, read[i], 35, c.attrs);
      } else {
        peers::ExpectSameRead(WithoutAddressLines(want), WithoutAddressLines(read[i]),
                              35, c.attrs);
      }
    }
    for (size_t i = 0; i < c.tossed.size(); ++i) {
      SCOPED_TRACE("tossed " + c.tossed[i].subject);
      ExpectTossed(c.tossed[i], read[source.size() + i]);
    }

    // ferrit copies the whole area into Squish, which reads the same.
    const std::string copy = Path("copy" + std::to_string(&c - cases));
    e2e::ProgramResult r = Run(FERRIT_BIN, {c.id, "S" + copy});
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::vector<Read> copied = peers::ReadWithLibrary("S" + copy);
    ASSERT_EQ(read.size(), copied.size());
    for (size_t i = 0; i < read.size(); ++i) {
      SCOPED_TRACE("copy of message " + std::to_string(i + 1));
      peers::ExpectSameRead(Relinked(read[i], read, copied), copied[i], 34);
    }

    // spoolard exports every message, ours and the tosser's.
    r = Run(SPOOLARD_BIN, {"export.txt", c.id});
    ASSERT_EQ(0, r.exit_code) << r.output;
    const std::string exported = ReadWholeFile(Path("export.txt"));
    size_t at = 0;
    for (const Read& m : read) {
      SCOPED_TRACE("exported message " + std::to_string(m.number));
      peers::ExpectExported(m, exported, &at);
    }
  }
}

}  // namespace
