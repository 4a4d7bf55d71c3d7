// Damaged and hostile areas: no crash, no read out of bounds, the
// documented statuses, and nothing stored is changed by reading them.
#include <sys/stat.h>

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
  // "-" for each unloadable one, every text read to its end.
  std::vector<std::string> Walk(MsgBase& b) {
    std::vector<std::string> seen;
    b.SeekFirst(1);
    for (int guard = 0; b.SeekFound() && guard < 100; ++guard) {
      b.LoadHeader();
      if (b.LoadStatus() != 0) {
        EXPECT_TRUE(b.IsDeleted());
        seen.push_back("-");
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
       {"m1", "m2", "-"}, 0},
      {"index with a cut last entry",
       [&](std::string&, std::string& jdx, std::string&) { jdx.resize(20); },
       {"m1", "m2"}, 0},
      {"deleted entry",
       [&](std::string&, std::string& jdx, std::string&) {
         PutU32At(jdx, 8, 0xFFFFFFFF);
         PutU32At(jdx, 12, 0xFFFFFFFF);
       },
       {"m1", "-", "m3"}, kStatusMessageMissing},
      {"text file cut short",
       [&](std::string&, std::string&, std::string& jdt) { jdt.resize(6); },
       {"m1", "-", "-"}, kStatusMessageDamaged},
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
    // A new message still goes in behind the whole entries.
    auto b = Open();
    Write(*b, "All", "new");
    EXPECT_EQ(static_cast<int32_t>(c.walk.size()) + 1, b->CurrentNumber());
    b->SeekFirst(b->CurrentNumber());
    b->LoadHeader();
    EXPECT_EQ("new", b->GetSubject());
  }
}

TEST_F(JamBadInputTest, AnIndexCutShortOfItsEntriesIsNotAMessage) {
  MakeArea(2);
  std::string jdx = File(".jdx");
  Put(".jdx", jdx + "\x01\x02\x03");
  auto b = Open();
  EXPECT_EQ(2, b->HighestNumber());
}

TEST_F(JamBadInputTest, BaseNumbersAtTheEndOfTheNumberRangeEndEverySearch) {
  // Two messages to "All"; the base number puts them past the largest
  // number a cursor holds, at it (where no cursor could stand past the
  // last message), or just below it.
  struct Case {
    uint32_t base;
    std::vector<std::string> walked;
    std::vector<int32_t> found;
  } const cases[] = {
      {0xFFFFFF01u, {}, {}},
      {0x80000000u, {}, {}},
      {0x7FFFFFFFu, {}, {}},
      {0x7FFFFFFEu, {"m1"}, {0x7FFFFFFE}},
      {0x7FFFFFFDu, {"m1", "m2"}, {0x7FFFFFFD, 0x7FFFFFFE}},
  };
  MakeArea(2);
  std::string jhr = File(".jhr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    PutU32At(jhr, 20, c.base);
    Put(".jhr", jhr);
    auto b = Open();
    EXPECT_EQ(c.walked, Walk(*b));
    std::vector<int32_t> found;
    b->FindFirstTo("all", "");
    for (int guard = 0; b->FoundTo() && guard < 10; ++guard) {
      found.push_back(b->CurrentNumber());
      b->FindNextTo();
    }
    EXPECT_EQ(c.found, found);
    EXPECT_FALSE(b->FoundTo());
    b->FindNextTo();
    EXPECT_FALSE(b->FoundTo());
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
