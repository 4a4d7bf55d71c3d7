// Fills an area with plain numbered messages that tests can tell apart by
// subject and text after a program has copied, exported or skipped some.
#ifndef TESTS_NUMBERED_MESSAGES_H_
#define TESTS_NUMBERED_MESSAGES_H_

#include <gtest/gtest.h>

#include <string>

#include "msgbase/area.h"

namespace e2e {

// Stores messages 1 to `n` in the area `id` (made when missing), from
// "Sender" to "All", with subjects "<subject> i" and texts "Text of
// message i".
inline void StoreNumbered(const std::string& id, int n, const std::string& subject) {
  msgbase::Area area;
  ASSERT_TRUE(msgbase::OpenOrCreateArea(area, id)) << id;
  for (int i = 1; i <= n; ++i) {
    area->StartNewMessage();
    area->SetFromName("Sender");
    area->SetToName("All");
    area->SetSubject(subject + " " + std::to_string(i));
    area->SetDateText("03-05-93");
    area->SetTimeText("14:20");
    area->PutLine("Text of message " + std::to_string(i));
    ASSERT_EQ(area->WriteMessage(), 0);
  }
  ASSERT_TRUE(msgbase::CloseArea(area)) << id;
}

}  // namespace e2e

#endif  // TESTS_NUMBERED_MESSAGES_H_
