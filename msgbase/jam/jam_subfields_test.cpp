#include "msgbase/jam/jam_subfields.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/coding.h"

namespace msgbase {
namespace jam {
namespace {

TEST(JamSubfieldsTest, ControlLinesBecomeSubfields) {
  struct Case {
    std::string line;
    bool store;
    uint16_t id;
    std::string data;
  } const cases[] = {
      {"\x01MSGID: 2:250/1 12345678", true, kSfMsgId, "2:250/1 12345678"},
      {"MSGID 2:250/1 abc  ", true, kSfMsgId, "2:250/1 abc"},
      {"\x01REPLY: 2:250/2 1", true, kSfReplyId, "2:250/2 1"},
      {"\x01PID: Ferrit 1.0", true, kSfPid, "Ferrit 1.0"},
      {"\x01PATH: 250/1 250/2", true, kSfPath, "250/1 250/2"},
      {"SEEN-BY: 250/1 2 ", true, kSfSeenBy, "250/1 2"},
      {"\x01INTL 2:250/2 2:250/1", false, 0, "2:250/2 2:250/1"},
      {"\x01TOPT 3", false, 0, "3"},
      {"\x01" "FMPT 7", false, 0, "7"},
      {"\x01TZUTC: 0100", true, kSfTzUtc, "0100"},
      {"\x01" "FLAGS DIR K/S", true, kSfFlags, "DIR K/S"},
      {"\x01" "FLAGSHIP x", true, kSfKludge, "FLAGSHIP x"},
      {"\x01SEEN-BYE", true, kSfKludge, "SEEN-BYE"},
      // Keywords are whole words: these are other control lines.
      {"\x01REPLYTO 2:1/1 UUCP", true, kSfKludge, "REPLYTO 2:1/1 UUCP"},
      {"\x01REPLYADDR a@b", true, kSfKludge, "REPLYADDR a@b"},
      {"\x01PIDX 1", true, kSfKludge, "PIDX 1"},
      {"\x01INTLX", true, kSfKludge, "INTLX"},
      {"\x01MSGID", true, kSfMsgId, ""},
      {"\x01  odd one ", true, kSfKludge, "odd one"},
      {"\x01PID: " + std::string(60, 'p'), true, kSfPid, std::string(40, 'p')},
      {"\x01MSGID: " + std::string(150, 'm'), true, kSfMsgId, std::string(100, 'm')},
  };
  for (const Case& c : cases) {
    KludgeSubfield k = ParseKludgeLine(c.line);
    EXPECT_EQ(c.store, k.store) << c.line;
    EXPECT_EQ(c.store, k.address == AddressLine::kNone) << c.line;
    if (!c.store) {
      EXPECT_EQ(c.data, k.subfield.data) << c.line;
      continue;
    }
    EXPECT_EQ(c.id, k.subfield.id) << c.line;
    EXPECT_EQ(c.data, k.subfield.data) << c.line;
    EXPECT_EQ(c.id == kSfMsgId, k.is_msgid) << c.line;
    EXPECT_EQ(c.id == kSfReplyId, k.is_reply) << c.line;
  }
}

TEST(JamSubfieldsTest, EncodeThenDecode) {
  std::vector<Subfield> in = {{kSfReceiverName, "All"}, {kSfSubject, ""}, {kSfKludge, "X: y"}};
  std::string bytes = EncodeSubfields(in);
  ASSERT_EQ(8u * 3 + 3 + 4, bytes.size());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(3, DecodeU16(p));
  EXPECT_EQ(0, DecodeU16(p + 2));
  EXPECT_EQ(3u, DecodeU32(p + 4));
  EXPECT_EQ("All", bytes.substr(8, 3));
  EXPECT_EQ(in, DecodeSubfields(p, bytes.size()));
}

TEST(JamSubfieldsTest, HostileLengthsStayInsideTheArea) {
  // A length of 0xFFFFFFFF keeps what the area holds and ends the walk.
  std::string bytes = EncodeSubfields({{kSfSenderName, "Bob"}, {kSfSubject, "hello"}});
  uint8_t* second = reinterpret_cast<uint8_t*>(&bytes[11]);
  EncodeU32(second + 4, 0xFFFFFFFF);
  auto out = DecodeSubfields(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ("Bob", out[0].data);
  EXPECT_EQ("hello", out[1].data);
  // A subfield header cut by the end of the area is not read.
  out = DecodeSubfields(reinterpret_cast<const uint8_t*>(bytes.data()), 11 + 5);
  ASSERT_EQ(1u, out.size());
}

TEST(JamSubfieldsTest, NamesAndSubjectAreNeverDroppedForControlLines) {
  std::vector<Subfield> kludges;
  for (int i = 0; i < 40; ++i) kludges.push_back({kSfKludge, std::string(92, 'a' + i % 26)});
  std::vector<Subfield> fixed = {{kSfReceiverName, std::string(65, 't')},
                                 {kSfSenderName, std::string(65, 'f')},
                                 {kSfSubject, std::string(100, 's')},
                                 {kSfDestAddr, "2:250/2"},
                                 {kSfOrigAddr, "2:250/1"}};
  std::vector<Subfield> out = FitSubfields(kludges, fixed);
  size_t total = 0;
  for (const Subfield& sf : out) total += SubfieldSize(sf);
  EXPECT_LE(total, 4000u);
  ASSERT_GE(out.size(), fixed.size());
  std::vector<Subfield> tail(out.end() - fixed.size(), out.end());
  EXPECT_EQ(fixed, tail);
  // The control lines kept are the first ones, in order.
  size_t kept = out.size() - fixed.size();
  EXPECT_LT(kept, kludges.size());
  EXPECT_GT(kept, 30u);
  for (size_t i = 0; i < kept; ++i) EXPECT_EQ(kludges[i], out[i]);
}

}  // namespace
}  // namespace jam
}  // namespace msgbase
