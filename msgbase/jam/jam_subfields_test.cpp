/*
 * Tests the JAM subfield code: control lines turned into subfields and address parts, the byte
 * layout and round trip of encoded subfields, and the clipping of lengths that run past the area.
 * It also checks that a long list of subfields is written whole and in order after bytes already
 * in the string.
 */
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
    uint16_t id;
    std::string data;
  } const cases[] = {
      {"\x01MSGID: 2:250/1 12345678", kSfMsgId, "2:250/1 12345678"},
      {"MSGID 2:250/1 abc  ", kSfMsgId, "2:250/1 abc"},
      {"\x01REPLY: 2:250/2 1", kSfReplyId, "2:250/2 1"},
      {"\x01PID: Ferrit 1.0", kSfPid, "Ferrit 1.0"},
      {"\x01PATH: 250/1 250/2", kSfPath, "250/1 250/2"},
      {"SEEN-BY: 250/1 2 ", kSfSeenBy, "250/1 2"},
      {"\x01TZUTC: 0100", kSfTzUtc, "0100"},
      {"\x01" "FLAGS DIR K/S", kSfFlags, "DIR K/S"},
      // Keywords are whole words: these are other control lines.
      {"\x01" "FLAGSHIP x", kSfKludge, "FLAGSHIP x"},
      {"\x01SEEN-BYE", kSfKludge, "SEEN-BYE"},
      {"\x01REPLYTO 2:1/1 UUCP", kSfKludge, "REPLYTO 2:1/1 UUCP"},
      {"\x01REPLYADDR a@b", kSfKludge, "REPLYADDR a@b"},
      {"\x01PIDX 1", kSfKludge, "PIDX 1"},
      {"\x01INTLX", kSfKludge, "INTLX"},
      {"\x01MSGID", kSfMsgId, ""},
      {"\x01  odd one ", kSfKludge, "odd one"},
      {"\x01PID: " + std::string(60, 'p'), kSfPid, std::string(40, 'p')},
      {"\x01MSGID: " + std::string(150, 'm'), kSfMsgId, std::string(100, 'm')},
  };
  // Every line here is a non-address line, so the two flags must follow the id and no address kind
  // is reported.
  for (const Case& c : cases) {
    KludgeSubfield k = ParseKludgeLine(c.line);
    EXPECT_EQ(c.id, k.subfield.id) << c.line;
    EXPECT_EQ(c.data, k.subfield.data) << c.line;
    EXPECT_EQ(c.id == kSfMsgId, k.is_msgid) << c.line;
    EXPECT_EQ(c.id == kSfReplyId, k.is_reply) << c.line;
    EXPECT_EQ(AddressLine::kNone, k.address) << c.line;
  }
}

TEST(JamSubfieldsTest, AddressLinesGiveTheirDataAndNoSubfield) {
  struct Case {
    std::string line;
    AddressLine address;
    std::string address_data;
  } const cases[] = {
      {"\x01INTL 2:250/2 2:250/1", AddressLine::kIntl, "2:250/2 2:250/1"},
      {"\x01TOPT 3 ", AddressLine::kTopt, "3"},
      {"\x01" "FMPT: 7", AddressLine::kFmpt, "7"},
      {"\x01" "FMPT", AddressLine::kFmpt, ""},
      // As another program stores it, in a subfield 2000 without the mark.
      {"INTL 1:2/3 1:2/4", AddressLine::kIntl, "1:2/3 1:2/4"},
      {"\x01INTLX 1:2/3 1:2/4", AddressLine::kNone, ""},
      {"\x01" "FMPTS 2", AddressLine::kNone, ""},
      {"intl 1:2/3 1:2/4", AddressLine::kNone, ""},
  };
  // ParseKludgeLine and AddressLineOf must agree on each line; a lowercase keyword is not matched.
  for (const Case& c : cases) {
    KludgeSubfield k = ParseKludgeLine(c.line);
    EXPECT_EQ(c.address, k.address) << c.line;
    EXPECT_EQ(c.address_data, k.address_data) << c.line;
    std::string data;
    EXPECT_EQ(c.address, AddressLineOf(c.line, &data)) << c.line;
    EXPECT_EQ(c.address_data, data) << c.line;
    if (c.address != AddressLine::kNone) {
      // An address line leaves the subfield at its default, id 0 and empty.
      EXPECT_EQ(Subfield(), k.subfield) << c.line;
    } else {
      EXPECT_EQ(kSfKludge, k.subfield.id) << c.line;
    }
  }
}

TEST(JamSubfieldsTest, EncodeThenDecode) {
  std::vector<Subfield> in = {{kSfReceiverName, "All"}, {kSfSubject, ""}, {kSfKludge, "X: y"}};
  std::string bytes = EncodeSubfields(in);
  // Three 8-byte headers, plus 3 bytes for "All", none for the empty subject and 4 for "X: y",
  // make 27.
  ASSERT_EQ(8u * 3 + 3 + 4, bytes.size());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The first header holds id 3 (the receiver name), HiID 0 and length 3.
  EXPECT_EQ(3, DecodeU16(p));
  EXPECT_EQ(0, DecodeU16(p + 2));
  EXPECT_EQ(3u, DecodeU32(p + 4));
  EXPECT_EQ("All", bytes.substr(8, 3));
  EXPECT_EQ(in, DecodeSubfields(p, bytes.size()));
}

TEST(JamSubfieldsTest, HostileLengthsStayInsideTheArea) {
  // A length of 0xFFFFFFFF keeps what the area holds and ends the walk.
  std::string bytes = EncodeSubfields({{kSfSenderName, "Bob"}, {kSfSubject, "hello"}});
  // "Bob" takes 8 + 3 = 11 bytes, so the second subfield starts at 11 and its length field at 15.
  uint8_t* second = reinterpret_cast<uint8_t*>(&bytes[11]);
  EncodeU32(second + 4, 0xFFFFFFFF);
  auto out = DecodeSubfields(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ("Bob", out[0].data);
  // Clipped to the 5 bytes left, the second subfield still reads "hello".
  EXPECT_EQ("hello", out[1].data);
  // A subfield header cut by the end of the area is not read.
  out = DecodeSubfields(reinterpret_cast<const uint8_t*>(bytes.data()), 11 + 5);
  ASSERT_EQ(1u, out.size());
}

TEST(JamSubfieldsTest, EverySubfieldIsKeptWholeInOrder) {
  // Far past 4000 bytes.
  std::vector<Subfield> kludges;
  for (int i = 0; i < 40; ++i) kludges.push_back({kSfKludge, std::string(92, 'a' + i % 26)});
  // 70000 bytes exceed what a 16-bit length could hold, which exercises the 32-bit length field.
  kludges.push_back({kSfSeenBy, std::string(70000, 's')});
  kludges.push_back({kSfPath, "250/1"});
  std::vector<Subfield> fixed = {{kSfReceiverName, std::string(65, 't')},
                                 {kSfSenderName, std::string(65, 'f')},
                                 {kSfSubject, std::string(100, 's')},
                                 {kSfDestAddr, "2:250/2"},
                                 {kSfOrigAddr, "2:250/1"}};
  // The refs point into the vectors' strings, which outlive the encode call.
  auto refs = [](const std::vector<Subfield>& v) {
    std::vector<SubfieldRef> r;
    for (const Subfield& sf : v) r.push_back({sf.id, &sf.data});
    return r;
  };
  // A non-empty start checks that EncodeInOrder appends rather than replaces.
  std::string bytes = "head";
  EncodeInOrder(refs(kludges), refs(fixed), &bytes);
  ASSERT_EQ("head", bytes.substr(0, 4));
  std::vector<Subfield> all = kludges;
  all.insert(all.end(), fixed.begin(), fixed.end());
  EXPECT_EQ(all, DecodeSubfields(reinterpret_cast<const uint8_t*>(bytes.data()) + 4,
                                 bytes.size() - 4));
}

}  // namespace
}  // namespace jam
}  // namespace msgbase
