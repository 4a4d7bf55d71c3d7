// Helpers of the Squish driver's tests: areas in a temporary directory and
// the numbers of their files read at given offsets.
#ifndef MSGBASE_SQUISH_SQUISH_TEST_UTIL_H_
#define MSGBASE_SQUISH_SQUISH_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/coding.h"
#include "msgbase/squish/squish_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace squish_test {

inline uint32_t U32At(const std::string& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) {
    ADD_FAILURE() << "offset " << offset << " past " << bytes.size();
    return 0;
  }
  return DecodeU32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

inline uint16_t U16At(const std::string& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) {
    ADD_FAILURE() << "offset " << offset << " past " << bytes.size();
    return 0;
  }
  return DecodeU16(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

inline void PutU32At(std::string& bytes, size_t offset, uint32_t v) {
  ASSERT_LE(offset + 4, bytes.size());
  EncodeU32(reinterpret_cast<uint8_t*>(&bytes[offset]), v);
}

// A driver on `base`, created when missing (with `max_msgs`) and opened.
inline std::unique_ptr<SquishMsgBase> OpenSquish(const std::string& base,
                                                 uint16_t max_msgs = 0) {
  auto area = std::make_unique<SquishMsgBase>();
  area->SetBasePath(base);
  if (!area->BaseExists()) {
    EXPECT_EQ(0, area->CreateBase(max_msgs, 0));
  }
  Status s = area->OpenBase();
  EXPECT_EQ(0, s) << base;
  if (s != 0) return nullptr;
  return area;
}

// Stores a plain message.
inline Status WritePlain(MsgBase& area, const std::string& to, const std::string& text) {
  area.StartNewMessage();
  area.SetFromName("Sysop");
  area.SetToName(to);
  area.SetSubject("Subject");
  area.SetDateText("03-05-93");
  area.SetTimeText("13:05");
  area.PutText(text);
  return area.WriteMessage();
}

// The text of the current message, read byte by byte from the start.
inline std::string ReadText(MsgBase& area) {
  area.RewindText();
  std::string text;
  for (;;) {
    uint8_t c = area.NextChar();
    if (area.AtTextEnd()) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// The unique ids a walk visits, and how many of them load.
struct Walk {
  std::vector<int32_t> ids;
  std::vector<int32_t> loaded;
};

inline Walk WalkArea(MsgBase& area) {
  Walk w;
  area.SeekFirst(1);
  for (int guard = 0; area.SeekFound() && guard < 100000; ++guard) {
    w.ids.push_back(area.CurrentNumber());
    area.LoadHeader();
    if (area.LoadStatus() == 0) {
      ReadText(area);
      w.loaded.push_back(area.CurrentNumber());
    }
    area.SeekNext();
  }
  return w;
}

}  // namespace squish_test
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_TEST_UTIL_H_
