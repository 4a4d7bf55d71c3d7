// Damaged and hostile areas: no crash, no read out of bounds, the
// documented statuses, and nothing stored is changed by reading them.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_test_util.h"

namespace msgbase {
namespace {

using jamtest::PutU32At;
using jamtest::U32At;

class JamBadInputTest : public jamtest::JamAreaTest {
 protected:
  // Walks the area as the programs do: subjects of the loadable messages,
  // "-" for each one that cannot be read, "(deleted)" for each deleted
  // one, every text read to its end.
  std::vector<std::string> Walk(MsgBase& b) {
    std::vector<std::string> seen;
    b.SeekFirst(1);
    for (int guard = 0; b.SeekFound() && guard < 100; ++guard) {
      b.LoadHeader();
      if (b.LoadStatus() != 0) {
        // Only a message whose entry is unused is taken for deleted.
        EXPECT_EQ(b.LoadStatus() == kStatusMessageMissing, b.IsDeleted());
        seen.push_back(b.IsDeleted() ? "(deleted)" : "-");
      } else {
        b.RewindText();
        for (int lines = 0; lines < 10000; ++lines) {
          b.NextLine(78);
          if (b.AtTextEnd()) break;
        }
        seen.push_back(b.GetSubject());
      }
      b.SeekNext();
    }
    return seen;
  }
  // How message `number` reads: its status, subject and text.
  static std::string Reading(MsgBase& b, int32_t number) {
    b.SetPosition(number);
    b.LoadHeader();
    std::string r = std::to_string(b.LoadStatus()) + ":" + b.GetSubject() + ":";
    b.RewindText();
    for (int lines = 0; lines < 100; ++lines) {
      std::string line = b.NextLine(78);
      if (b.AtTextEnd()) break;
      r += line + "|";
    }
    return r;
  }
  std::string HeaderAt(int k) { return std::to_string(U32At(File(".jdx"), k * 8 + 4)); }
};

TEST_F(JamBadInputTest, BaseHeadersThatDoNotOpen) {
  MakeArea(1);
  std::string jhr = File(".jhr");
  struct Case {
    const char* name;
    std::string bytes;
    Status status;
  } const cases[] = {
      {"short", jhr.substr(0, 1000), kShortRead},
      {"empty", "", kShortRead},
      {"signature", "JAN" + jhr.substr(3), kStatusNotOfFormat},
  };
  for (const Case& c : cases) {
    Put(".jhr", c.bytes);
    JamMsgBase b;
    b.SetBasePath(base());
    EXPECT_EQ(c.status, b.OpenBase()) << c.name;
    EXPECT_EQ(c.bytes, File(".jhr")) << c.name;
  }
}

TEST_F(JamBadInputTest, DamagedMessagesAreUnloadableAndTheRestReads) {
  struct Case {
    const char* name;
    std::function<void(std::string& jhr, std::string& jdx, std::string& jdt)> damage;
    std::vector<std::string> walk;
    Status status;  // LoadStatus of message 2
    Status refusal = 0;  // DamageStatus, and what a write gives
  };
  const uint32_t kFar = 0xFFFFFFF0;
  const std::vector<Case> cases = {
      {"index entry past the header file",
       [&](std::string&, std::string& jdx, std::string&) { PutU32At(jdx, 12, kFar); },
       {"m1", "-", "m3"}, kStatusMessageDamaged},
      {"index entry into the base header",
       [&](std::string&, std::string& jdx, std::string&) { PutU32At(jdx, 12, 8); },
       {"m1", "-", "m3"}, kStatusMessageDamaged},
      {"header without signature",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         jhr[U32At(jdx, 12)] = 'X';
       },
       {"m1", "-", "m3"}, kStatusMessageDamaged},
      {"text offset past the text file",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         PutU32At(jhr, U32At(jdx, 12) + 60, kFar);
       },
       {"m1", "-", "m3"}, kStatusMessageDamaged},
      {"text length of 4 GB",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         PutU32At(jhr, U32At(jdx, 12) + 64, 0xFFFFFFFF);
       },
       {"m1", "-", "m3"}, kStatusMessageDamaged},
      {"SubfieldLen of 0xFFFFFFFF",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         PutU32At(jhr, U32At(jdx, 12) + 8, 0xFFFFFFFF);
       },
       {"m1", "m2", "m3"}, 0},
      {"subfield of length 0xFFFFFFFF",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         PutU32At(jhr, U32At(jdx, 12) + 76 + 4, 0xFFFFFFFF);  // the first one
       },
       {"m1", "", "m3"}, 0},
      {"last header cut short",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         jhr.resize(U32At(jdx, 20) + 40);
       },
       {"m1", "m2", "-"}, 0, kStatusBaseInconsistent},
      {"last index entry past the header file",
       [&](std::string&, std::string& jdx, std::string&) { PutU32At(jdx, 20, 0x00100000); },
       {"m1", "m2", "-"}, 0, kStatusBaseInconsistent},
      {"zeroed header",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         std::fill(jhr.begin() + U32At(jdx, 12), jhr.begin() + U32At(jdx, 12) + 76, '\0');
       },
       {"m1", "-", "m3"}, kStatusMessageDamaged},
      {"index with a cut last entry",
       [&](std::string&, std::string& jdx, std::string&) { jdx.resize(20); },
       {"m1", "m2"}, 0},
      {"deleted entry",
       [&](std::string&, std::string& jdx, std::string&) {
         PutU32At(jdx, 8, 0xFFFFFFFF);
         PutU32At(jdx, 12, 0xFFFFFFFF);
       },
       {"m1", "(deleted)", "m3"}, kStatusMessageMissing},
      {"text file cut short",
       [&](std::string&, std::string&, std::string& jdt) { jdt.resize(6); },
       {"m1", "-", "-"}, kStatusMessageDamaged, kStatusBaseInconsistent},
      {"empty text file",
       [&](std::string&, std::string&, std::string& jdt) { jdt.clear(); },
       {"-", "-", "-"}, kStatusMessageDamaged, kStatusBaseInconsistent},
      {"text file cut short of a deleted last message",
       [&](std::string&, std::string& jdx, std::string& jdt) {
         PutU32At(jdx, 16, 0xFFFFFFFF);
         PutU32At(jdx, 20, 0xFFFFFFFF);
         jdt.resize(12);
       },
       {"m1", "m2", "(deleted)"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) remove((base() + ext).c_str());
    MakeArea(3);
    std::string jhr = File(".jhr"), jdx = File(".jdx"), jdt = File(".jdt");
    c.damage(jhr, jdx, jdt);
    Put(".jhr", jhr);
    Put(".jdx", jdx);
    Put(".jdt", jdt);
    {
      auto b = Open();
      EXPECT_EQ(c.walk, Walk(*b));
      b->SeekFirst(2);
      b->LoadHeader();
      EXPECT_EQ(c.status, b->LoadStatus());
      b->FindFirstTo("All", "");
      for (int guard = 0; b->FoundTo() && guard < 10; ++guard) b->FindNextTo();
      b->GetLastRead(1);
      EXPECT_EQ(0, b->CloseBase());
    }
    // Reading changed nothing.
    EXPECT_EQ(jhr, File(".jhr"));
    EXPECT_EQ(jdx, File(".jdx"));
    EXPECT_EQ(jdt, File(".jdt"));
    // Deleting or rewriting an unloadable message does nothing either.
    {
      auto b = Open();
      b->SeekFirst(2);
      b->LoadHeader();
      if (b->LoadStatus() != 0) {
        b->DeleteCurrent();
        b->RewriteHeader();
        EXPECT_EQ(0, b->CloseBase());
        EXPECT_EQ(jhr, File(".jhr"));
        EXPECT_EQ(jdx, File(".jdx"));
      }
    }
    auto b = Open();
    EXPECT_EQ(c.refusal, b->DamageStatus());
    std::vector<std::string> before;
    for (int32_t n = 1; n <= static_cast<int32_t>(c.walk.size()); ++n) {
      before.push_back(Reading(*b, n));
    }
    if (c.refusal != 0) {
      // A damaged area is not written to.
      b->StartNewMessage();
      b->PutLine("new text");
      EXPECT_EQ(c.refusal, b->WriteMessage());
      EXPECT_EQ(0, b->CloseBase());
      EXPECT_EQ(jhr, File(".jhr"));
      EXPECT_EQ(jdx, File(".jdx"));
      EXPECT_EQ(jdt, File(".jdt"));
      continue;
    }
    // A new message still goes in behind the whole entries, over none of
    // the old ones: those that loaded read as before, and none shows the
    // new text.
    Write(*b, "All", "new", "new text\r");
    EXPECT_EQ(static_cast<int32_t>(c.walk.size()) + 1, b->CurrentNumber());
    // Its text lies past every text the three headers pointed at, also
    // when the .jdt was cut short of the last one's.
    const uint32_t new_header = U32At(File(".jdx"), c.walk.size() * 8 + 4);
    EXPECT_LE(15u, U32At(File(".jhr"), new_header + 60));
    EXPECT_EQ("0:new:new text|", Reading(*b, b->CurrentNumber()));
    for (int32_t n = 1; n <= static_cast<int32_t>(c.walk.size()); ++n) {
      const std::string now = Reading(*b, n);
      if (before[n - 1].compare(0, 2, "0:") == 0) {
        EXPECT_EQ(before[n - 1], now) << n;
      }
      EXPECT_EQ(std::string::npos, now.find("new text")) << n;
    }
  }
}

TEST_F(JamBadInputTest, AnIndexCutShortOfItsEntriesIsNotAMessage) {
  MakeArea(2);
  std::string jdx = File(".jdx");
  Put(".jdx", jdx + "\x01\x02\x03");
  auto b = Open();
  EXPECT_EQ(2, b->HighestNumber());
}

TEST_F(JamBadInputTest, EveryNumberOfTheIndexIsWalkedOrTheAreaRefused) {
  // Two messages to "All" under various base numbers: from 0 up to those
  // that put them past the largest number a cursor holds. An area whose
  // numbers a cursor cannot reach does not open: no message is hidden.
  struct Case {
    uint32_t base;
    Status open;
    std::vector<std::string> walked;
    std::vector<int32_t> found;
  } const cases[] = {
      {0, 0, {"m1", "m2"}, {0, 1}},
      {1, 0, {"m1", "m2"}, {1, 2}},
      {0xFFFFFFFFu, kStatusNumbersExhausted, {}, {}},
      {0xFFFFFF01u, kStatusNumbersExhausted, {}, {}},
      {0x80000000u, kStatusNumbersExhausted, {}, {}},
      {0x7FFFFFFFu, kStatusNumbersExhausted, {}, {}},
      {0x7FFFFFFEu, kStatusNumbersExhausted, {}, {}},
      {0x7FFFFFFDu, 0, {"m1", "m2"}, {0x7FFFFFFD, 0x7FFFFFFE}},
  };
  MakeArea(2);
  std::string jhr = File(".jhr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    PutU32At(jhr, 20, c.base);
    Put(".jhr", jhr);
    JamMsgBase b;
    b.SetBasePath(base());
    ASSERT_EQ(c.open, b.OpenBase());
    if (c.open != 0) continue;
    EXPECT_EQ(c.walked, Walk(b));
    std::vector<int32_t> numbers;
    for (b.SeekFirst(1); b.SeekFound(); b.SeekNext()) numbers.push_back(b.CurrentNumber());
    EXPECT_EQ(c.found, numbers);
    std::vector<int32_t> found;
    b.FindFirstTo("all", "");
    for (int guard = 0; b.FoundTo() && guard < 10; ++guard) {
      found.push_back(b.CurrentNumber());
      b.FindNextTo();
    }
    EXPECT_EQ(c.found, found);
    EXPECT_FALSE(b.FoundTo());
    b.FindNextTo();
    EXPECT_FALSE(b.FoundTo());
  }
  // Message 0 is rewritten and deleted like any other.
  PutU32At(jhr, 20, 0);
  Put(".jhr", jhr);
  {
    auto b = Open();
    b->SeekFirst(0);
    b->LoadHeader();
    ASSERT_EQ(0, b->LoadStatus());
    b->SetPrivateFlag(true);
    b->RewriteHeader();
    b->LoadHeader();
    EXPECT_TRUE(b->IsPrivate());
    b->DeleteCurrent();
    b->LoadHeader();
    EXPECT_TRUE(b->IsDeleted());
  }
  // Storing stops at the last number a walk can pass.
  PutU32At(jhr, 20, 0x7FFFFFFC);
  Put(".jhr", jhr);
  auto b = Open();
  Write(*b, "All", "m3");
  EXPECT_EQ(0x7FFFFFFE, b->CurrentNumber());
  b->StartNewMessage();
  b->PutLine("one too many");
  EXPECT_EQ(kStatusNumbersExhausted, b->WriteMessage());
  EXPECT_EQ(0x7FFFFFFE, b->HighestNumber());
}

TEST_F(JamBadInputTest, TheNextWriterCountsTheLiveMessagesAgain) {
  // ActiveMsgs as a writer killed under the lock leaves it, then one
  // message more, stored with and without holding the lock over it.
  struct Case {
    const char* name;
    uint32_t active;  // ActiveMsgs found
    bool delete_second;
    uint32_t expected;  // after one more message
  } const cases[] = {
      {"none counted", 0, false, 4},
      {"one counted", 1, false, 4},
      {"counted too high", 900, false, 4},
      {"a deletion not counted", 3, true, 3},
  };
  for (bool hold_lock : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (hold_lock ? ", lock held" : ""));
      for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) remove((base() + ext).c_str());
      MakeArea(3);
      std::string jhr = File(".jhr"), jdx = File(".jdx");
      if (c.delete_second) {
        PutU32At(jdx, 8, 0xFFFFFFFF);
        PutU32At(jdx, 12, 0xFFFFFFFF);
      }
      PutU32At(jhr, 12, c.active);
      Put(".jhr", jhr);
      Put(".jdx", jdx);
      {
        // Reading does not count: a reader never writes.
        auto b = Open();
        EXPECT_EQ(static_cast<int32_t>(c.active), b->ActiveCount());
      }
      EXPECT_EQ(jhr, File(".jhr"));
      auto b = Open();
      if (hold_lock) {
        ASSERT_TRUE(b->LockBase());
      }
      Write(*b, "All", "m4");
      if (hold_lock) b->UnlockBase();
      EXPECT_EQ(c.expected, U32At(File(".jhr"), 12));
      // A second run adds its own message, not to a stale count.
      Write(*b, "All", "m5");
      EXPECT_EQ(0, b->CloseBase());
      EXPECT_EQ(c.expected + 1, U32At(File(".jhr"), 12));
    }
  }
}

TEST_F(JamBadInputTest, AMissingDirectoryMakesNothing) {
  JamMsgBase b;
  b.SetBasePath(dir_ / "no/such/area");
  EXPECT_FALSE(b.BaseExists());
  EXPECT_NE(0, b.CreateBase(0, 0));
  EXPECT_NE(0, b.OpenBase());
  struct stat st;
  EXPECT_NE(0, stat((dir_ / "no").c_str(), &st));
}

TEST_F(JamBadInputTest, AnAreaWithoutItsTextFileDoesNotOpen) {
  MakeArea(1);
  ASSERT_EQ(0, remove((base() + ".jdt").c_str()));
  JamMsgBase b;
  b.SetBasePath(base());
  EXPECT_EQ(kFileNotFound, b.OpenBase());
}

}  // namespace
}  // namespace msgbase
