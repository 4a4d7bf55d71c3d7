// Small helpers of the JAM driver's tests: an area in a fresh directory,
// messages written in one call, and the raw bytes of its files.
#ifndef MSGBASE_JAM_JAM_TEST_UTIL_H_
#define MSGBASE_JAM_JAM_TEST_UTIL_H_

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/coding.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_subfields.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace jamtest {

inline uint32_t U32At(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0xDEADBEEF;
  return DecodeU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

inline void PutU32At(std::string& bytes, size_t at, uint32_t v) {
  EncodeU32(reinterpret_cast<uint8_t*>(&bytes[at]), v);
}

class JamAreaTest : public ::testing::Test {
 protected:
  std::string base() const { return dir_ / "echo"; }
  std::string File(const char* ext) const { return testsupport::ReadWholeFile(base() + ext); }
  void Put(const char* ext, const std::string& bytes) {
    testsupport::WriteWholeFile(base() + ext, bytes);
  }

  // A driver on base(), created when missing and opened.
  std::unique_ptr<JamMsgBase> Open() {
    auto b = std::make_unique<JamMsgBase>();
    b->SetBasePath(base());
    if (!b->BaseExists()) {
      EXPECT_EQ(0, b->CreateBase(0, 0));
    }
    EXPECT_EQ(0, b->OpenBase());
    return b;
  }

  // Stores a message with the given names, subject and text.
  static void Write(MsgBase& b, const std::string& to, const std::string& subject,
                    const std::string& text = "text\r") {
    b.StartNewMessage();
    b.SetFromName("Sender");
    b.SetToName(to);
    b.SetSubject(subject);
    b.SetDateText("03-07-94");
    b.SetTimeText("09:05");
    b.PutText(text);
    ASSERT_EQ(0, b.WriteMessage()) << subject;
  }

  // An area of `n` messages, closed again; subjects "m1".."mn".
  void MakeArea(int n) {
    auto b = Open();
    for (int i = 1; i <= n; ++i) Write(*b, "All", "m" + std::to_string(i));
    ASSERT_EQ(0, b->CloseBase());
  }

  // Appends a message as another program may have stored it: the given
  // attributes, subfields in the given order and text, to the area's
  // files (the area exists and is closed).
  void PutRawMessage(uint32_t attributes, const std::vector<jam::Subfield>& subfields,
                     const std::string& text = "text\r") {
    std::string jhr = File(".jhr"), jdt = File(".jdt"), jdx = File(".jdx");
    const std::string sf = jam::EncodeSubfields(subfields);
    jam::MessageHeader h;
    h.SubfieldLen = static_cast<uint32_t>(sf.size());
    h.MsgNum = static_cast<uint32_t>(jdx.size() / 8 + 1);
    h.Attributes = attributes;
    h.TextOffset = static_cast<uint32_t>(jdt.size());
    h.TextLength = static_cast<uint32_t>(text.size());
    std::string fixed(jam::kMsgHeaderSize, '\0');
    jam::EncodeMsgHeader(h, reinterpret_cast<uint8_t*>(&fixed[0]));
    jam::IndexEntry e;
    e.ToNameCrc = 0;
    e.HeaderOffset = static_cast<uint32_t>(jhr.size());
    std::string entry(jam::kIndexEntrySize, '\0');
    jam::EncodeIndexEntry(e, reinterpret_cast<uint8_t*>(&entry[0]));
    PutU32At(jhr, 12, U32At(jhr, 12) + 1);  // ActiveMsgs
    Put(".jhr", jhr + fixed + sf);
    Put(".jdt", jdt + text);
    Put(".jdx", jdx + entry);
  }

  testsupport::TempDir dir_;
};

}  // namespace jamtest
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_TEST_UTIL_H_
