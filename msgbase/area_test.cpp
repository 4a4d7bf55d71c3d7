#include "msgbase/area.h"
#include "msgbase/test_drivers.h"

#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/testing/stub_msg_base.h"

namespace msgbase {
namespace {

// What the fake driver is told to do and what it saw. One fake area at a
// time; the fixture resets it.
struct Script {
  bool throw_bad_alloc = false;
  bool exists = true;
  Status open_status = 0;
  Status close_status = 0;
  std::vector<std::string> calls;
  std::string path;
  int live = 0;  // fake drivers not yet destroyed
};
Script script;

class FakeDriver : public StubMsgBase {
 public:
  FakeDriver() {
    if (script.throw_bad_alloc) throw std::bad_alloc();
    ++script.live;
  }
  ~FakeDriver() override {
    --script.live;
    script.calls.push_back("Destroy");
  }
  void SetBasePath(const std::string& path) override {
    script.path = path;
    script.calls.push_back("SetBasePath");
  }
  Status OpenBase() override {
    script.calls.push_back("OpenBase");
    return script.open_status;
  }
  Status CloseBase() override {
    script.calls.push_back("CloseBase");
    return script.close_status;
  }
  Status CreateBase(uint16_t max_msgs, uint16_t days) override {
    script.calls.push_back("CreateBase(" + std::to_string(max_msgs) + "," +
                           std::to_string(days) + ")");
    return 0;
  }
  bool BaseExists() override {
    script.calls.push_back("BaseExists");
    return script.exists;
  }
};

std::unique_ptr<MsgBase> CreateFake() {
  return std::unique_ptr<MsgBase>(new FakeDriver());
}

using Calls = std::vector<std::string>;

class AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script();
    RegisterTestDriver('Q', &CreateFake);
  }
  void TearDown() override {
    UnregisterTestDriver('Q');
    EXPECT_EQ(0, script.live) << "a fake driver was leaked";
  }
};

TEST_F(AreaTest, EitherCaseSelectsTheDriverAndThePathGoesWhole) {
  for (const char* id : {"QC:\\Msg\\General", "qC:\\Msg\\General"}) {
    Area area;
    EXPECT_TRUE(MakeDriver(area, id)) << id;
    ASSERT_NE(nullptr, area);
    EXPECT_EQ("C:\\Msg\\General", script.path);
    area.reset();
  }
  const std::string long_path(299, 'p');
  Area area;
  EXPECT_TRUE(MakeDriver(area, "Q" + long_path));
  EXPECT_EQ(long_path, script.path);
}

TEST_F(AreaTest, LetterWithoutPathNamesNoArea) {
  // The empty path would otherwise mean the current directory.
  for (const char* id : {"Q", "q"}) {
    Area area = CreateFake();
    EXPECT_FALSE(MakeDriver(area, id)) << id;
    EXPECT_EQ(nullptr, area) << id;
    EXPECT_FALSE(OpenArea(area, id)) << id;
    EXPECT_FALSE(OpenOrCreateArea(area, id)) << id;
  }
}

TEST_F(AreaTest, UnknownLetterGivesAnEmptyArea) {
  for (const char* id : {"", "X/tmp/area", "1abc", "\xC4/tmp", " Q/tmp"}) {
    Area area = CreateFake();  // whatever it held goes
    EXPECT_FALSE(MakeDriver(area, id)) << id;
    EXPECT_EQ(nullptr, area) << id;
    EXPECT_FALSE(OpenArea(area, id)) << id;
    EXPECT_FALSE(OpenOrCreateArea(area, id)) << id;
    EXPECT_EQ(nullptr, area) << id;
  }
  for (const std::string& call : script.calls)
    EXPECT_EQ("Destroy", call);  // nothing was made, only the old one went
}

TEST_F(AreaTest, UnregisteredLetterIsUnknownAgain) {
  UnregisterTestDriver('q');
  Area area;
  EXPECT_FALSE(MakeDriver(area, "Q/tmp"));
  EXPECT_EQ(nullptr, area);
}

TEST_F(AreaTest, OutOfMemoryIsAFailureNotAnException) {
  script.throw_bad_alloc = true;
  Area area;
  EXPECT_FALSE(MakeDriver(area, "Q/tmp"));
  EXPECT_EQ(nullptr, area);
  EXPECT_FALSE(OpenArea(area, "Q/tmp"));
  EXPECT_FALSE(OpenOrCreateArea(area, "Q/tmp"));
  EXPECT_EQ(nullptr, area);
  EXPECT_TRUE(script.calls.empty());
}

TEST_F(AreaTest, OpenArea) {
  Area area;
  EXPECT_TRUE(OpenArea(area, "Q/tmp/a"));
  EXPECT_NE(nullptr, area);
  EXPECT_EQ((Calls{"SetBasePath", "OpenBase"}), script.calls);
}

TEST_F(AreaTest, FailedOpenDisposes) {
  script.open_status = 3;
  Area area;
  EXPECT_FALSE(OpenArea(area, "Q/tmp/a"));
  EXPECT_EQ(nullptr, area);
  EXPECT_EQ((Calls{"SetBasePath", "OpenBase", "Destroy"}), script.calls);

  script.calls.clear();
  EXPECT_FALSE(OpenOrCreateArea(area, "Q/tmp/a"));
  EXPECT_EQ(nullptr, area);
  EXPECT_EQ((Calls{"SetBasePath", "BaseExists", "OpenBase", "Destroy"}),
            script.calls);
}

TEST_F(AreaTest, OpenOrCreateCreatesOnlyAMissingBase) {
  Area area;
  script.exists = true;
  EXPECT_TRUE(OpenOrCreateArea(area, "Q/tmp/a"));
  EXPECT_EQ((Calls{"SetBasePath", "BaseExists", "OpenBase"}), script.calls);
  area.reset();

  script = Script();
  script.exists = false;
  EXPECT_TRUE(OpenOrCreateArea(area, "Q/tmp/a"));
  // No maximum number of messages: nothing copied in is purged again.
  EXPECT_EQ((Calls{"SetBasePath", "BaseExists", "CreateBase(0,10)",
                   "OpenBase"}),
            script.calls);
}

TEST_F(AreaTest, CloseArea) {
  Area area;
  EXPECT_FALSE(CloseArea(area));
  EXPECT_TRUE(script.calls.empty());

  ASSERT_TRUE(OpenArea(area, "Q/tmp/a"));
  script.calls.clear();
  EXPECT_TRUE(CloseArea(area));
  EXPECT_EQ(nullptr, area);
  EXPECT_EQ((Calls{"CloseBase", "Destroy"}), script.calls);
}

TEST_F(AreaTest, CloseAreaDisposesEvenWhenClosingFails) {
  Area area;
  ASSERT_TRUE(OpenArea(area, "Q/tmp/a"));
  script.calls.clear();
  script.close_status = 5;
  EXPECT_FALSE(CloseArea(area));
  EXPECT_EQ(nullptr, area);
  EXPECT_EQ((Calls{"CloseBase", "Destroy"}), script.calls);
}

TEST_F(AreaTest, DisposeArea) {
  Area area;
  DisposeArea(area);  // empty: nothing happens
  EXPECT_EQ(nullptr, area);
  ASSERT_TRUE(OpenArea(area, "Q/tmp/a"));
  script.calls.clear();
  DisposeArea(area);
  EXPECT_EQ(nullptr, area);
  EXPECT_EQ((Calls{"Destroy"}), script.calls);  // no CloseBase
}

}  // namespace
}  // namespace msgbase
