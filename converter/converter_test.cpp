#include "converter/converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "converter/plain_display.h"
#include "testsupport/memory_msg_base.h"

namespace converter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::MemoryArea;
using testsupport::MemoryMessage;
using testsupport::MemoryMsgBase;
using testsupport::PutCall;

// Records what the flow shows, one event per call.
class RecordingDisplay : public Display {
 public:
  void Start(const std::string& in, const std::string& out) override {
    events.push_back("Start " + in + " " + out);
  }
  void ShowNumber(int32_t number) override {
    numbers.push_back(number);
    if (on_number) on_number(number);
  }
  void Fail(const std::string& message) override {
    events.push_back("Fail " + message);
  }
  void Warn(const std::string& message) override {
    events.push_back("Warn " + message);
  }
  void Finish(int32_t copied) override {
    events.push_back("Finish " + std::to_string(copied));
  }
  void Report(const std::string& line) override {
    events.push_back("Report " + line);
  }
  void Restore() override { events.push_back("Restore"); }

  std::vector<std::string> events;  // all calls but ShowNumber
  std::vector<int32_t> numbers;
  std::function<void(int32_t)> on_number;
};

// Opens a MemoryMsgBase on `area` as OpenArea opens a driver: the path text
// is what follows the letter, and a failing OpenBase disposes of it.
AreaOpener OpenerFor(std::shared_ptr<MemoryArea> area) {
  return [area](msgbase::Area& out, const std::string& id) {
    auto base = std::make_unique<MemoryMsgBase>(area);
    base->SetBasePath(id.substr(1));
    if (base->OpenBase() != 0) return false;
    out = std::move(base);
    return true;
  };
}

MemoryMessage TextMessage(const std::string& text) {
  MemoryMessage m;
  m.from = "Sender";
  m.text = text;
  return m;
}

class FerritTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args,
          const volatile std::sig_atomic_t* stop = nullptr) {
    AreaOpeners openers{OpenerFor(input), OpenerFor(output)};
    return RunFerrit(args, console, display, openers, stop);
  }
  int Copy() { return Run({"Jin", "Jout"}); }

  std::shared_ptr<MemoryArea> input = std::make_shared<MemoryArea>();
  std::shared_ptr<MemoryArea> output = std::make_shared<MemoryArea>();
  std::ostringstream console;
  RecordingDisplay display;
};

TEST_F(FerritTest, FewerThanTwoArgumentsPrintUsage) {
  const std::string usage =
      "Proper syntax is:\n"
      "Ferrit MsgAreaId(Input) MsgAreaId(Output)\n"
      "\n"
      "   Squish MsgAreaId Example = SC:\\Max\\Msg\\Muffin\n"
      "   Hudson MsgAreaId Example = H042C:\\TW\\MsgBase\n"
      "   *.Msg  MsgAreaId Example = FC:\\Mail\n"
      "   Ezy    MsgAreaId Example = E0001C:\\Ezy\\MsgBase\n"
      "   Jam    MsgAreaId Example = JC:\\Msg\\General\n"
      "\n"
      "Example:\n"
      "   Ferrit H042C:\\RA  JC:\\MSG\\GENERAL\n"
      "\n";
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"Jin"}}) {
    SCOPED_TRACE(args.size());
    console.str("");
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(console.str(), usage);
  }
  EXPECT_THAT(display.events, IsEmpty());  // no panel
  EXPECT_THAT(input->log, IsEmpty());
}

TEST_F(FerritTest, InputThatCannotBeOpenedEndsWithFour) {
  input->open_status = 3;
  EXPECT_EQ(Copy(), 4);
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout",
                          "Fail Unable to open input message base", "Restore"));
  EXPECT_THAT(output->log, IsEmpty());
}

TEST_F(FerritTest, OutputThatCannotBeOpenedEndsWithFive) {
  input->AddMessage(TextMessage("Hi\r"));
  output->open_status = 5;
  EXPECT_EQ(Copy(), 5);
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout",
                          "Fail Unable to open/create output message base",
                          "Restore"));
  EXPECT_THAT(display.numbers, IsEmpty());
  EXPECT_THAT(output->messages, IsEmpty());
}

// The real openers: no format has the letter X, so opening fails, and the
// plain display writes the message as one line.
TEST(FerritOpenersTest, UnknownLetterFailsThroughTheRealOpeners) {
  std::ostringstream out;
  PlainDisplay plain(out);
  EXPECT_EQ(RunFerrit({"Xin", "Xout"}, out, plain), 4);
  EXPECT_EQ(out.str(),
            "Unable to open input message base\nXin: unknown format letter\n");

  auto input = std::make_shared<MemoryArea>();
  out.str("");
  AreaOpeners openers;  // real output opener
  openers.input = OpenerFor(input);
  EXPECT_EQ(RunFerrit({"Jin", "Xout"}, out, plain, openers), 5);
  EXPECT_EQ(out.str(),
            "Unable to open/create output message base\nXout: unknown format letter\n");
}

TEST_F(FerritTest, NormalRunShowsEachNumberAndOpensPathsAsTyped) {
  for (int32_t n : {3, 7, 1234567}) {
    MemoryMessage m = TextMessage("Text\r");
    m.number = n;
    input->AddMessage(m);
  }
  EXPECT_EQ(Run({"jC:/Mail/In", "sC:/Mail/Out"}), 0);
  EXPECT_THAT(display.numbers, ElementsAre(3, 7, 1234567));
  EXPECT_THAT(display.events,
              ElementsAre("Start jC:/Mail/In sC:/Mail/Out", "Finish 3",
                          "Restore"));
  EXPECT_THAT(input->base_paths, ElementsAre("C:/Mail/In"));
  EXPECT_THAT(output->base_paths, ElementsAre("C:/Mail/Out"));
  // Each copy has the kind of its input message, which the input is asked
  // for under that kind.
  EXPECT_EQ(output->mail_kind, msgbase::LocalMail);
  EXPECT_THAT(output->log,
              ElementsAre("OpenBase", "LockBase", "SetMailKind", "WriteMessage",
                          "SetMailKind", "WriteMessage", "SetMailKind",
                          "WriteMessage", "Flush", "UnlockBase", "CloseBase"));
  EXPECT_THAT(input->log, ElementsAre("OpenBase", "SetMailKind", "SetMailKind",
                                      "SetMailKind", "SetMailKind", "SetMailKind",
                                      "SetMailKind", "CloseBase"));
  // The output numbers its copies itself.
  ASSERT_EQ(output->messages.size(), 3u);
  EXPECT_EQ(output->messages[2].number, 3);
}

TEST_F(FerritTest, PlainDisplayKeepsANormalRunQuiet) {
  input->AddMessage(TextMessage("Text\r"));
  std::ostringstream errors;
  PlainDisplay plain(cli::Console(console, errors));
  AreaOpeners openers{OpenerFor(input), OpenerFor(output)};
  EXPECT_EQ(RunFerrit({"Jin", "Jout"}, console, plain, openers), 0);
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(output->messages.size(), 1u);
}

TEST_F(FerritTest, EmptyInputLeavesOutputWithoutMessages) {
  EXPECT_EQ(Copy(), 0);
  EXPECT_THAT(display.numbers, IsEmpty());
  EXPECT_THAT(display.events, ElementsAre("Start Jin Jout", "Finish 0",
                                          "Restore"));
  EXPECT_THAT(output->messages, IsEmpty());
  EXPECT_EQ(output->Calls("CloseBase"), 1);
}

// Every header value crosses over to its own setter. Each message carries
// one attribute only, so an attribute passed to the wrong setter shows.
TEST_F(FerritTest, CopyKeepsEveryHeaderField) {
  using Flags = testsupport::MessageFlags;
  std::vector<bool Flags::*> all = {
      &Flags::local,       &Flags::received,    &Flags::is_private,
      &Flags::crash,       &Flags::kill_sent,   &Flags::sent,
      &Flags::file_attach, &Flags::receipt_req, &Flags::audit_req,
      &Flags::is_receipt,  &Flags::file_req};
  for (size_t i = 0; i < all.size(); ++i) {
    MemoryMessage m;
    m.dest = {1, 2, 3, static_cast<uint16_t>(i)};
    m.orig = {4, 5, 6, 7};
    m.from = "From " + std::to_string(i);
    m.to = "To " + std::to_string(i);
    m.subject = "Subject " + std::to_string(i);
    m.cost = static_cast<uint16_t>(100 + i);
    m.reply_to = 11;
    m.next_reply = 22;
    m.date = "12-31-99";
    m.time = "23:59";
    m.flags.*all[i] = true;
    m.echo_pending = true;
    m.text = "Body\r";
    input->AddMessage(m);
  }
  ASSERT_EQ(Copy(), 0);
  // An output that keeps everything has nothing to report.
  EXPECT_THAT(display.events, ElementsAre("Start Jin Jout",
                                          "Finish 11", "Restore"));
  ASSERT_EQ(output->messages.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const MemoryMessage& in = input->messages[i];
    const MemoryMessage& out = output->messages[i];
    EXPECT_EQ(out.dest, in.dest);
    EXPECT_EQ(out.orig, in.orig);
    EXPECT_EQ(out.from, in.from);
    EXPECT_EQ(out.to, in.to);
    EXPECT_EQ(out.subject, in.subject);
    EXPECT_EQ(out.cost, in.cost);
    // A link names the copy of its message (11 is the last one, copied
    // as 11); a link past the area names none.
    EXPECT_EQ(out.reply_to, 11);
    EXPECT_EQ(out.next_reply, 0);
    EXPECT_EQ(out.date, in.date);
    EXPECT_EQ(out.time, in.time);
    EXPECT_TRUE(out.flags == in.flags);
    EXPECT_FALSE(out.echo_pending);
    EXPECT_EQ(out.text, "Body\r");
  }
}

struct TextCase {
  const char* name;
  std::string text;
  std::vector<PutCall> calls;
  std::string stored;  // the text the output ends up with
};

std::string Words(int count) {  // "word word ... " of 5 * count characters
  std::string s;
  for (int i = 0; i < count; ++i) s += "word ";
  return s;
}

// The text goes across byte for byte: everything but control lines in
// runs through PutTextBytes, each control line whole through
// PutKludgeLine.
TEST_F(FerritTest, TextIsCopiedAsBytes) {
  const std::string k = "\x01";
  const std::string huge_kludge = k + "SEEN-BY:" + Words(60);  // 309
  const std::string long_line = std::string(1000, 'x');
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2! \x8D\xAE\xA2\xAE\xE1\xE2\xA8: \x8D\x85\x92";
  const std::vector<TextCase> cases = {
      {"empty text", "", {}, ""},
      {"a line of 100 characters with blanks goes in one piece",
       Words(20) + "\r", {{PutCall::kBytes, Words(20) + "\r"}}, Words(20) + "\r"},
      {"four blanks at the wrap column stay four",
       std::string(75, 'a') + "    b\r",
       {{PutCall::kBytes, std::string(75, 'a') + "    b\r"}},
       std::string(75, 'a') + "    b\r"},
      {"an empty line after a control line stays an empty line",
       k + "MSGID: 1:2/3 abcd\r\rHi\r",
       {{PutCall::kKludgeLine, k + "MSGID: 1:2/3 abcd"}, {PutCall::kBytes, "\rHi\r"}},
       k + "MSGID: 1:2/3 abcd\r\rHi\r"},
      {"a last line without carriage return gains none",
       "Hello\rWorld", {{PutCall::kBytes, "Hello\rWorld"}}, "Hello\rWorld"},
      {"a last control line without carriage return is copied",
       "Hi\r" + k + "EOT",
       {{PutCall::kBytes, "Hi\r"}, {PutCall::kKludgeLine, k + "EOT"}},
       "Hi\r" + k + "EOT\r"},
      {"a control line of 309 characters arrives whole",
       huge_kludge + "\rBody\r",
       {{PutCall::kKludgeLine, huge_kludge}, {PutCall::kBytes, "Body\r"}},
       huge_kludge + "\rBody\r"},
      {"byte 1 inside a line is not a control line",
       long_line + k + "b\r", {{PutCall::kBytes, long_line + k + "b\r"}},
       long_line + k + "b\r"},
      {"soft returns, CP866 letters and every line end pass unchanged",
       cp866 + "\r\nbare\nCR LF\r\n\n\r\x8D",
       {{PutCall::kBytes, cp866 + "\r\nbare\nCR LF\r\n\n\r\x8D"}},
       cp866 + "\r\nbare\nCR LF\r\n\n\r\x8D"},
      {"control lines after a line feed, ended by CR LF or a line feed",
       "a\n" + k + "X\r\n" + k + "Y\nb\r\n",
       {{PutCall::kBytes, "a\n"}, {PutCall::kKludgeLine, k + "X"},
        {PutCall::kKludgeLine, k + "Y"}, {PutCall::kBytes, "b\r\n"}},
       "a\n" + k + "X\r" + k + "Y\rb\r\n"},
      {"a NUL stays where the output keeps it",
       std::string("a\0b\r", 4), {{PutCall::kBytes, std::string("a\0b\r", 4)}},
       std::string("a\0b\r", 4)},
  };
  for (const TextCase& c : cases) input->AddMessage(TextMessage(c.text));
  ASSERT_EQ(Copy(), 0);
  ASSERT_EQ(output->messages.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(output->messages[i].put_calls, cases[i].calls);
    EXPECT_EQ(output->messages[i].text, cases[i].stored);
  }
  EXPECT_THAT(display.events, ElementsAre("Start Jin Jout", "Finish 11", "Restore"));
}

// Where a NUL would end the output's text, it is left out, the rest of
// the text follows, and the report counts the bytes and the texts.
TEST_F(FerritTest, NulsTheOutputCannotKeepAreLeftOutAndCounted) {
  output->keeps_nul = false;
  const std::string k = "\x01";
  input->AddMessage(TextMessage(std::string("a\0b\0\0c\r", 7)));
  input->AddMessage(TextMessage("no NUL\r"));
  input->AddMessage(TextMessage(k + std::string("PID: x\0y\r\0z", 11)));
  ASSERT_EQ(Copy(), 0);
  ASSERT_EQ(output->messages.size(), 3u);
  EXPECT_EQ(output->messages[0].text, "abc\r");
  EXPECT_EQ(output->messages[1].text, "no NUL\r");
  EXPECT_EQ(output->messages[2].put_calls,
            (std::vector<PutCall>{{PutCall::kKludgeLine, k + "PID: xy"},
                                  {PutCall::kBytes, "z"}}));
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Finish 3",
                          "Report 5 NUL bytes left out of 2 texts", "Restore"));
}

TEST_F(FerritTest, DeletedMessagesAreSkipped) {
  for (int i = 1; i <= 3; ++i) {
    MemoryMessage m = TextMessage("Text " + std::to_string(i) + "\r");
    m.deleted = (i == 2);
    input->AddMessage(m);
  }
  EXPECT_EQ(Copy(), 0);
  EXPECT_THAT(display.numbers, ElementsAre(1, 3));
  ASSERT_EQ(output->messages.size(), 2u);
  EXPECT_EQ(output->messages[0].text, "Text 1\r");
  EXPECT_EQ(output->messages[1].text, "Text 3\r");
  EXPECT_FALSE(output->messages[1].deleted);
}

TEST_F(FerritTest, UnreadableMessagesAreNamedSkippedAndEndWithSeven) {
  for (int i = 1; i <= 5; ++i) {
    MemoryMessage m = TextMessage("Text " + std::to_string(i) + "\r");
    if (i == 2 || i == 4) m.load_status = 5;
    input->AddMessage(m);
  }
  EXPECT_EQ(Copy(), 7);
  EXPECT_THAT(display.numbers, ElementsAre(1, 3, 5));
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Warn Unable to read message 2",
                          "Warn Unable to read message 4", "Finish 3", "Restore"));
  ASSERT_EQ(output->messages.size(), 3u);
  EXPECT_EQ(output->messages[0].text, "Text 1\r");
  EXPECT_EQ(output->messages[1].text, "Text 3\r");
  EXPECT_EQ(output->messages[2].text, "Text 5\r");
}

TEST_F(FerritTest, UnreadableLinesGoToTheErrorStreamInPlainMode) {
  input->AddMessage(TextMessage("Text\r"));
  MemoryMessage bad = TextMessage("Lost\r");
  bad.load_status = 202;
  input->AddMessage(bad);
  std::ostringstream errors;
  PlainDisplay plain(cli::Console(console, errors));
  AreaOpeners openers{OpenerFor(input), OpenerFor(output)};
  EXPECT_EQ(RunFerrit({"Jin", "Jout"}, console, plain, openers), 7);
  EXPECT_EQ(console.str(), "");
  EXPECT_EQ(errors.str(), "Unable to read message 2\n");
  EXPECT_EQ(output->messages.size(), 1u);
}

TEST_F(FerritTest, FailedSaveAfterAnUnreadableMessageStillEndsWithSix) {
  MemoryMessage bad = TextMessage("Lost\r");
  bad.load_status = 5;
  input->AddMessage(bad);
  for (int i = 2; i <= 3; ++i) input->AddMessage(TextMessage("Text\r"));
  output->fail_write_at = 1;
  output->fail_write_status = 101;
  EXPECT_EQ(Copy(), 6);
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Warn Unable to read message 1",
                          "Fail Error: Unable to save message", "Restore"));
}

TEST_F(FerritTest, AreaCopiedIntoItselfCopiesEachMessageOnce) {
  for (int i = 1; i <= 3; ++i) {
    input->AddMessage(TextMessage("Text " + std::to_string(i) + "\r"));
  }
  output = input;
  // Without the bound the copy would run on forever: stop it instead.
  volatile std::sig_atomic_t stop = 0;
  display.on_number = [&stop](int32_t n) {
    if (n > 100) stop = SIGINT;
  };
  EXPECT_EQ(Run({"Jin", "Jout"}, &stop), 0);
  EXPECT_THAT(display.numbers, ElementsAre(1, 2, 3));
  ASSERT_EQ(input->messages.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(input->messages[i + 3].text, input->messages[i].text);
    EXPECT_EQ(input->messages[i + 3].number, static_cast<int32_t>(i + 4));
  }
}

// Reply links name the copies: a link back is known when its message is
// copied, a link ahead (or to the message itself) is set once its target
// is stored, and a link to a message not copied becomes 0.
TEST_F(FerritTest, ReplyLinksNameTheCopies) {
  struct Link {
    int32_t number;
    int32_t reply_to;
    int32_t next_reply;
    bool deleted;
  };
  const Link in[] = {
      {10, 0, 30, false},  // ahead
      {20, 10, 40, true},  // not copied
      {30, 10, 40, false},
      {40, 20, 99, false},  // to the deleted one and past the area
      {50, 50, 0, false},   // to itself
  };
  for (const Link& l : in) {
    MemoryMessage m = TextMessage("Text\r");
    m.number = l.number;
    m.reply_to = l.reply_to;
    m.next_reply = l.next_reply;
    m.deleted = l.deleted;
    input->AddMessage(m);
  }
  ASSERT_EQ(Copy(), 0);
  ASSERT_EQ(output->messages.size(), 4u);
  const std::pair<int32_t, int32_t> want[] = {{0, 2}, {1, 3}, {0, 0}, {4, 0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(output->messages[i].number, static_cast<int32_t>(i + 1));
    EXPECT_EQ(output->messages[i].reply_to, want[i].first);
    EXPECT_EQ(output->messages[i].next_reply, want[i].second);
  }
  EXPECT_THAT(display.events, ElementsAre("Start Jin Jout", "Finish 4", "Restore"));
}

TEST_F(FerritTest, FailedSaveEndsWithSixAndStillClosesTheOutput) {
  for (int i = 1; i <= 5; ++i) input->AddMessage(TextMessage("Text\r"));
  output->fail_write_at = 3;
  output->fail_write_status = 101;
  EXPECT_EQ(Copy(), 6);
  EXPECT_EQ(output->messages.size(), 2u);
  // Only the stored copies are shown.
  EXPECT_THAT(display.numbers, ElementsAre(1, 2));
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Fail Error: Unable to save message",
                          "Restore"));
  EXPECT_THAT(output->log,
              ElementsAre("OpenBase", "LockBase", "SetMailKind", "WriteMessage",
                          "SetMailKind", "WriteMessage", "SetMailKind",
                          "WriteMessage", "Flush", "UnlockBase", "CloseBase"));
  EXPECT_FALSE(output->locked);
  EXPECT_EQ(input->Calls("CloseBase"), 1);
}

TEST_F(FerritTest, StopSignalFinishesTheMessageInHandAndCloses) {
  for (int i = 1; i <= 5; ++i) input->AddMessage(TextMessage("Text\r"));
  volatile std::sig_atomic_t stop = 0;
  display.on_number = [&stop](int32_t n) {
    if (n == 2) stop = SIGTERM;
  };
  EXPECT_EQ(Run({"Jin", "Jout"}, &stop), 128 + SIGTERM);
  EXPECT_THAT(display.numbers, ElementsAre(1, 2));
  EXPECT_EQ(output->messages.size(), 2u);  // the second one was finished
  EXPECT_THAT(display.events, ElementsAre("Start Jin Jout", "Restore"));
  EXPECT_EQ(output->Calls("UnlockBase"), 1);
  EXPECT_EQ(output->Calls("CloseBase"), 1);
  EXPECT_EQ(input->Calls("CloseBase"), 1);
}


// An output narrower than the input: subjects keep 10 characters, there
// is no audit-request flag, and zones keep their low 8 bits.
class NarrowMsgBase : public MemoryMsgBase {
 public:
  using MemoryMsgBase::MemoryMsgBase;
  void SetSubject(const std::string& s) override {
    MemoryMsgBase::SetSubject(s.substr(0, 10));
  }
  void SetAuditReqFlag(bool) override {}
  void SetDestAddr(const msgbase::NetAddr& a) override {
    MemoryMsgBase::SetDestAddr(LowZone(a));
  }
  void SetOrigAddr(const msgbase::NetAddr& a) override {
    MemoryMsgBase::SetOrigAddr(LowZone(a));
  }

 private:
  static msgbase::NetAddr LowZone(msgbase::NetAddr a) {
    a.Zone &= 0xFF;
    return a;
  }
};

// An input that notes whether it was asked for its control lines before
// the first header was loaded.
class WatchedInput : public MemoryMsgBase {
 public:
  WatchedInput(std::shared_ptr<MemoryArea> area, bool* asked)
      : MemoryMsgBase(std::move(area)), asked_(asked) {}
  void SetKludgesInText(bool on) override {
    if (!loaded_) *asked_ = on;
  }
  void LoadHeader() override {
    loaded_ = true;
    MemoryMsgBase::LoadHeader();
  }

 private:
  bool* asked_;
  bool loaded_ = false;
};

template <typename Base, typename... Extra>
AreaOpener OpenerOf(std::shared_ptr<MemoryArea> area, Extra... extra) {
  return [area, extra...](msgbase::Area& out, const std::string&) {
    out = std::make_unique<Base>(area, extra...);
    return out->OpenBase() == 0;
  };
}

class FerritReportTest : public FerritTest {
 protected:
  int CopyNarrow(Display& shown) {
    AreaOpeners openers{OpenerOf<WatchedInput>(input, &asked_for_kludges),
                        OpenerOf<NarrowMsgBase>(output)};
    return RunFerrit({"Jin", "Jout"}, console, shown, openers);
  }
  MemoryMessage Message(const std::string& subject, bool audit) {
    MemoryMessage m = TextMessage("Body\r");
    m.subject = subject;
    m.flags.audit_req = audit;
    return m;
  }
  bool asked_for_kludges = false;
};

TEST_F(FerritReportTest, NarrowOutputReportsExactlyWhatItLost) {
  input->AddMessage(Message("Short", true));
  input->AddMessage(Message("A subject of 25 characters", false));
  input->AddMessage(Message("Twelve chars", false));
  EXPECT_EQ(CopyNarrow(display), 0);
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Finish 3",
                          "Report 2 subjects cut to 10 characters",
                          "Report 1 audit-request flag dropped", "Restore"));
  EXPECT_EQ(output->messages[1].subject, "A subject ");
  EXPECT_TRUE(asked_for_kludges);
}

TEST_F(FerritReportTest, NothingLostMeansNoReportLine) {
  input->AddMessage(Message("Short", false));
  input->AddMessage(Message("Also short", false));
  EXPECT_EQ(CopyNarrow(display), 0);
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Finish 2", "Restore"));
}

// A zone above 255 that an INTL line of the text still carries is told
// apart from one that is simply gone; each address counts.
TEST_F(FerritReportTest, ZonesAbove255AreCountedByWhereTheySurvive) {
  MemoryMessage with_intl = Message("Short", false);
  with_intl.dest = {300, 1, 2, 0};
  with_intl.orig = {301, 3, 4, 0};
  with_intl.text = "\x01INTL 300:1/2 301:3/4\rBody\r";
  input->AddMessage(with_intl);
  MemoryMessage without = Message("Short", false);
  without.dest = {512, 1, 2, 0};
  without.orig = {2, 3, 4, 0};
  input->AddMessage(without);
  EXPECT_EQ(CopyNarrow(display), 0);
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Finish 2",
                          "Report 2 zones above 255 kept only in INTL lines",
                          "Report 1 zone lost", "Restore"));
}

// The report does not change how the run ends: a skipped message still
// ends it with 7, and in plain mode the lines go to the error stream after
// the warning.
TEST_F(FerritReportTest, ReportKeepsTheExitCodeAndGoesToTheErrorStream) {
  input->AddMessage(Message("A subject of 25 characters", false));
  MemoryMessage broken = Message("Short", false);
  broken.load_status = 3;
  input->AddMessage(broken);
  std::ostringstream errors;
  PlainDisplay plain(cli::Console(console, errors));
  EXPECT_EQ(CopyNarrow(plain), 7);
  EXPECT_EQ(errors.str(),
            "Unable to read message 2\n"
            "1 subject cut to 10 characters\n");
}

// An output that gathers its copies and writes them three at a time, in a
// room for a limited number of messages (a full disk): a batch that does
// not fit is dropped whole, and the converter then copies its messages
// one at a time. It stores exactly the messages that fit, and counts and
// shows only what is stored.
TEST_F(FerritTest, GatheredCopiesCountOnlyOnceStored) {
  struct Case {
    const char* what;
    int old_messages;   // already in the output
    int room;           // messages the output holds (-1: no limit)
    int fail_write_at;  // the WriteMessage that fails alone (0: none)
    int want_code;
    int want_stored;  // of the ten copies
  } cases[] = {
      {"everything fits", 0, -1, 0, 0, 10},
      {"room for exactly all", 2, 12, 0, 0, 10},
      {"a batch does not fit", 0, 7, 0, 6, 7},
      {"the batch written at the end does not fit", 0, 9, 0, 6, 9},
      {"the first batch does not fit", 0, 0, 0, 6, 0},
      {"messages already stored take room", 3, 8, 0, 6, 5},
      {"one message fails alone", 0, -1, 5, 6, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = std::make_shared<MemoryArea>();
    for (int i = 1; i <= 10; ++i) in->AddMessage(TextMessage("Text " + std::to_string(i) + "\r"));
    auto out = std::make_shared<MemoryArea>();
    for (int i = 1; i <= c.old_messages; ++i) out->AddMessage(TextMessage("Old\r"));
    out->gather = 3;
    out->room = c.room;
    out->fail_write_at = c.fail_write_at;
    out->fail_write_status = 101;
    RecordingDisplay shown;
    EXPECT_EQ(RunFerrit({"Jin", "Jout"}, console, shown, {OpenerFor(in), OpenerFor(out)}),
              c.want_code);

    std::vector<int32_t> want_numbers;
    for (int32_t i = 1; i <= c.want_stored; ++i) want_numbers.push_back(i);
    EXPECT_EQ(shown.numbers, want_numbers);
    ASSERT_EQ(out->messages.size(), static_cast<size_t>(c.old_messages + c.want_stored));
    for (int i = 1; i <= c.want_stored; ++i) {
      const MemoryMessage& m = out->messages[static_cast<size_t>(c.old_messages + i - 1)];
      EXPECT_EQ(m.text, "Text " + std::to_string(i) + "\r");
      EXPECT_EQ(m.number, c.old_messages + i);
    }
    if (c.want_code == 0) {
      EXPECT_THAT(shown.events, ElementsAre("Start Jin Jout",
                                            "Finish " + std::to_string(c.want_stored),
                                            "Restore"));
    } else {
      EXPECT_THAT(shown.events, ElementsAre("Start Jin Jout",
                                            "Fail Error: Unable to save message", "Restore"));
    }
    // The copies went through batches, and what was gathered was written
    // before the lock was released.
    EXPECT_GT(out->batches_written + out->batches_dropped, 0);
    const auto unlock = std::find(out->log.begin(), out->log.end(), "UnlockBase");
    ASSERT_NE(unlock, out->log.begin());
    ASSERT_NE(unlock, out->log.end());
    EXPECT_EQ(*(unlock - 1), "Flush");
    EXPECT_FALSE(out->locked);
  }
}

// A batch that fails once (a passing error) is copied again one message
// at a time and the copy goes on: every message stored once, in order,
// counted once in the copied number and in the report, and the reply
// links set on the copies.
TEST_F(FerritTest, BatchThatFailsOnceIsCopiedAgainAndTheCopyGoesOn) {
  for (int i = 1; i <= 8; ++i) {
    MemoryMessage m = TextMessage("Text " + std::to_string(i) + "\r");
    m.subject = "A subject longer than ten";
    m.reply_to = i > 1 ? i - 1 : 0;
    m.next_reply = i < 8 ? i + 1 : 0;
    input->AddMessage(m);
  }
  output->gather = 3;
  output->fail_batch_at = 2;  // the batch of messages 4 to 6
  AreaOpeners openers{OpenerFor(input), OpenerOf<NarrowMsgBase>(output)};
  EXPECT_EQ(RunFerrit({"Jin", "Jout"}, console, display, openers), 0);
  EXPECT_EQ(output->batches_dropped, 1);
  EXPECT_THAT(display.numbers, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_THAT(display.events,
              ElementsAre("Start Jin Jout", "Finish 8",
                          "Report 8 subjects cut to 10 characters", "Restore"));
  ASSERT_EQ(output->messages.size(), 8u);
  for (int32_t i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    const MemoryMessage& m = output->messages[static_cast<size_t>(i - 1)];
    EXPECT_EQ(m.number, i);
    EXPECT_EQ(m.text, "Text " + std::to_string(i) + "\r");
    EXPECT_EQ(m.reply_to, i > 1 ? i - 1 : 0);
    EXPECT_EQ(m.next_reply, i < 8 ? i + 1 : 0);
  }
}

// An output that raises the stop signal once it has accepted `after`
// messages, as a Ctrl-C that comes while copies are gathered.
class StoppingOutput : public MemoryMsgBase {
 public:
  StoppingOutput(std::shared_ptr<MemoryArea> area, volatile std::sig_atomic_t* stop, int after)
      : MemoryMsgBase(std::move(area)), stop_(stop), after_(after) {}
  msgbase::Status WriteMessage() override {
    const msgbase::Status status = MemoryMsgBase::WriteMessage();
    if (++accepted_ == after_) *stop_ = SIGINT;
    return status;
  }

 private:
  volatile std::sig_atomic_t* stop_;
  int after_;
  int accepted_ = 0;
};

// A stop while copies are gathered: they are written and shown before the
// lock is released, and nothing after them is copied.
TEST_F(FerritTest, StopWritesAndShowsTheGatheredCopies) {
  for (int i = 1; i <= 8; ++i) input->AddMessage(TextMessage("Text\r"));
  output->gather = 3;
  volatile std::sig_atomic_t stop = 0;
  AreaOpeners openers{OpenerFor(input), OpenerOf<StoppingOutput>(output, &stop, 4)};
  EXPECT_EQ(RunFerrit({"Jin", "Jout"}, console, display, openers, &stop), 128 + SIGINT);
  EXPECT_EQ(output->messages.size(), 4u);
  EXPECT_THAT(display.numbers, ElementsAre(1, 2, 3, 4));
  const auto unlock = std::find(output->log.begin(), output->log.end(), "UnlockBase");
  ASSERT_NE(unlock, output->log.begin());
  ASSERT_NE(unlock, output->log.end());
  EXPECT_EQ(*(unlock - 1), "Flush");
}

}  // namespace
}  // namespace converter
