// Making an area over what a killed creator left: half-made areas are
// completed, areas holding messages are never made again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/jam/jam_test_util.h"

namespace msgbase {
namespace {

using jamtest::JamAreaTest;
using jamtest::PutU32At;
using jamtest::U32At;

class JamCreateTest : public JamAreaTest {
 protected:
  bool Exists(const char* ext) const {
    struct stat st;
    return stat((base() + ext).c_str(), &st) == 0;
  }
  // Opens the area for output as the programs do, stores one message and
  // reads it back through a fresh opening.
  void ExpectWorkingArea() {
    Area area;
    ASSERT_TRUE(OpenOrCreateArea(area, "J" + base()));
    Write(*area, "All", "after");
    ASSERT_TRUE(CloseArea(area));
    ASSERT_TRUE(OpenArea(area, "J" + base()));
    EXPECT_EQ(1, area->HighestNumber());
    area->SeekFirst(1);
    area->LoadHeader();
    EXPECT_EQ(0, area->LoadStatus());
    EXPECT_EQ("after", area->GetSubject());
    EXPECT_EQ(1, area->ActiveCount());
    CloseArea(area);
    std::string jhr = File(".jhr");
    ASSERT_GT(jhr.size(), 1024u);
    EXPECT_EQ(std::string("JAM\0", 4), jhr.substr(0, 4));
    EXPECT_EQ(1u, U32At(jhr, 20));  // BaseMsgNum
    EXPECT_TRUE(Exists(".jlr"));
  }
};

TEST_F(JamCreateTest, WhatAKilledCreatorLeftIsCompleted) {
  // A whole base header with nothing after it, as a creator writes it.
  std::string header;
  {
    JamAreaTest::Open()->CloseBase();
    header = File(".jhr");
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((base() + ext).c_str());
  }
  ASSERT_EQ(1024u, header.size());
  struct Case {
    const char* name;
    const char* jhr;  // "missing", "empty", "cut" (6 bytes), "whole" (as above)
    bool jdt, jdx, jlr;
  };
  const Case cases[] = {
      {"only the text file", "missing", true, false, false},
      {"only the index", "missing", false, true, false},
      {"only the last-read file", "missing", false, false, true},
      {"all but the header file", "missing", true, true, true},
      {"an empty header file", "empty", true, true, true},
      {"a header file cut in its base header", "cut", true, true, false},
      {"an empty header file alone", "empty", false, false, false},
      {"a whole header file alone", "whole", false, false, false},
      {"a whole header file and the text file", "whole", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((base() + ext).c_str());
    const std::string kind = c.jhr;
    if (kind == "empty") Put(".jhr", "");
    if (kind == "cut") Put(".jhr", header.substr(0, 6));
    if (kind == "whole") Put(".jhr", header);
    if (c.jdt) Put(".jdt", "");
    if (c.jdx) Put(".jdx", "");
    if (c.jlr) Put(".jlr", "");
    JamMsgBase probe;
    probe.SetBasePath(base());
    EXPECT_FALSE(probe.BaseExists());
    ExpectWorkingArea();
  }
}

TEST_F(JamCreateTest, AnAreaHoldingMessagesIsNeverMadeAgain) {
  // Each file of an area of two messages removed or cut in turn: the area
  // counts as existing, creation changes nothing, and what was left of
  // the messages stays.
  struct Case {
    const char* name;
    const char* ext;
    bool remove;  // else cut to 100 bytes
  };
  const Case cases[] = {
      {"no text file", ".jdt", true},
      {"no index", ".jdx", true},
      {"no header file", ".jhr", true},
      {"a header file cut in its base header", ".jhr", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((base() + ext).c_str());
    MakeArea(2);
    if (c.remove) {
      std::remove((base() + c.ext).c_str());
    } else {
      Put(c.ext, File(c.ext).substr(0, 100));
    }
    std::vector<std::string> before;
    for (const char* ext : {".jhr", ".jdt", ".jdx"}) before.push_back(File(ext));
    JamMsgBase b;
    b.SetBasePath(base());
    EXPECT_TRUE(b.BaseExists());
    EXPECT_EQ(0, b.CreateBase(0, 0));
    EXPECT_NE(0, b.OpenBase());
    std::vector<std::string> after;
    for (const char* ext : {".jhr", ".jdt", ".jdx"}) after.push_back(File(ext));
    EXPECT_EQ(before, after);
    EXPECT_EQ(!c.remove || std::string(c.ext) != ".jdt", Exists(".jdt"));
    EXPECT_EQ(!c.remove || std::string(c.ext) != ".jdx", Exists(".jdx"));
    EXPECT_EQ(!c.remove || std::string(c.ext) != ".jhr", Exists(".jhr"));
  }
}

TEST_F(JamCreateTest, AWholeAreaKeepsItsBaseHeader) {
  MakeArea(0);
  std::string jhr = File(".jhr");
  PutU32At(jhr, 4, 12345);  // CreatedTime
  PutU32At(jhr, 8, 7);      // ModCounter
  Put(".jhr", jhr);
  JamMsgBase b;
  b.SetBasePath(base());
  EXPECT_TRUE(b.BaseExists());
  std::remove((base() + ".jdx").c_str());
  EXPECT_FALSE(b.BaseExists());
  EXPECT_EQ(0, b.CreateBase(0, 0));
  EXPECT_EQ(jhr, File(".jhr"));
  EXPECT_EQ("", File(".jdx"));
  EXPECT_EQ(0, b.OpenBase());
}

}  // namespace
}  // namespace msgbase
