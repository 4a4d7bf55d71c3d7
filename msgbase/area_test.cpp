#include "msgbase/area.h"
#include "msgbase/test_drivers.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/testing/stub_msg_base.h"
#include "testsupport/temp_dir.h"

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

// --- the real drivers: what opening leaves on disk ---

namespace fs = std::filesystem;

// Every entry below `root`: folders as "dir", symbolic links as where they
// point, files as their bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), root).string();
    if (fs::is_symlink(it->symlink_status())) {
      tree[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[name] = "dir";
    } else {
      tree[name] = testsupport::ReadWholeFile(it->path().string());
    }
  }
  return tree;
}

using LayOut = std::function<void(const std::string& dir)>;

void Nothing(const std::string&) {}

class RealAreaTest : public ::testing::Test {
 protected:
  // Empties the test's folder and lays out a case in it.
  void Start(const LayOut& lay_out) {
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    lay_out(dir_.path());
  }
  testsupport::TempDir dir_;
};

// Where there is no area, or only what a making cut short left, opening
// to read fails and makes, finishes or changes nothing; opening to write
// makes the area, which then opens to read.
TEST_F(RealAreaTest, OpeningToReadMakesNothing) {
  struct Case {
    const char* what;
    LayOut lay_out;
    std::string id;
    bool check_writer = true;  // whether the writer's making is checked too
  } cases[] = {
      {"JAM", Nothing, "J" + dir_.path() + "/mail"},
      {"JAM, .jhr missing",
       [](const std::string& d) {
         testsupport::WriteWholeFile(d + "/mail.jdt", "");
         testsupport::WriteWholeFile(d + "/mail.jdx", "");
       },
       "J" + dir_.path() + "/mail"},
      {"Squish", Nothing, "S" + dir_.path() + "/mail"},
      {"Hudson", Nothing, "H001" + dir_.path()},
      {"Hudson, msginfo.bbs alone",
       [](const std::string& d) { testsupport::WriteWholeFile(d + "/msginfo.bbs", ""); },
       "H001" + dir_.path()},
      {"Ezy", Nothing, "E0001" + dir_.path(), false},
      {"Ezy, empty area folder", [](const std::string& d) { fs::create_directory(d + "/area1"); },
       "E0001" + dir_.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.lay_out);
    const auto before = Tree(dir_.path());
    Area area;
    EXPECT_FALSE(OpenArea(area, c.id));
    EXPECT_EQ(nullptr, area);
    EXPECT_EQ(before, Tree(dir_.path()));
    if (!c.check_writer) continue;

    ASSERT_TRUE(OpenOrCreateArea(area, c.id));
    EXPECT_TRUE(CloseArea(area));
    EXPECT_NE(before, Tree(dir_.path()));
    EXPECT_TRUE(OpenArea(area, c.id));
    EXPECT_EQ(0, area->HighestNumber());
    CloseArea(area);
  }
  // A *.MSG area is a folder, which nobody makes.
  Start(Nothing);
  Area area;
  EXPECT_FALSE(OpenArea(area, "F" + dir_.path() + "/none"));
  EXPECT_FALSE(OpenOrCreateArea(area, "F" + dir_.path() + "/none"));
  EXPECT_TRUE(Tree(dir_.path()).empty());
}

// An identifier without a path, or whose base name is empty, names no
// area: it would put the files in the current folder, or make hidden ones
// named by their extensions.
TEST_F(RealAreaTest, NoPathOrNoBaseNameOpensNothing) {
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(nullptr, cwd);
  ASSERT_EQ(0, chdir(dir_.path().c_str()));
  for (const std::string& id :
       {"J" + dir_.path() + "/", std::string("Jsub\\"), "S" + dir_.path() + "/",
        std::string("H001"), std::string("E0001")}) {
    SCOPED_TRACE(id);
    fs::create_directory("sub");
    Area area;
    EXPECT_FALSE(OpenArea(area, id));
    EXPECT_FALSE(OpenOrCreateArea(area, id));
    EXPECT_EQ(nullptr, area);
    EXPECT_EQ((std::map<std::string, std::string>{{"sub", "dir"}}), Tree(dir_.path()));
  }
  EXPECT_EQ(0, chdir(cwd));
  free(cwd);
}

// A making that fails removes the files it made, and only those.
TEST_F(RealAreaTest, AFailedCreationLeavesNoFileOfItsOwn) {
  // A link into a missing folder: no file can be made under its name.
  const std::string nowhere = dir_.path() + "/missing/folder";
  auto dead_link = [nowhere](const std::string& name) {
    return [nowhere, name](const std::string& d) { fs::create_symlink(nowhere, d + "/" + name); };
  };
  struct Case {
    const char* what;
    LayOut lay_out;
    std::string id;
  } cases[] = {
      {"JAM, no .jdx",
       [&](const std::string& d) {
         testsupport::WriteWholeFile(d + "/mail.jlr", "kept");  // not made here
         dead_link("mail.jdx")(d);
       },
       "J" + dir_.path() + "/mail"},
      {"Squish, no .sqi", dead_link("mail.sqi"), "S" + dir_.path() + "/mail"},
      {"Squish, no .sqd", dead_link("mail.sqd"), "S" + dir_.path() + "/mail"},
      {"Hudson, no msgtxt.bbs", dead_link("msgtxt.bbs"), "H001" + dir_.path()},
      {"Ezy, a file for the area folder",
       [](const std::string& d) { testsupport::WriteWholeFile(d + "/area1", "x"); },
       "E0001" + dir_.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.lay_out);
    const auto before = Tree(dir_.path());
    Area area;
    EXPECT_FALSE(OpenOrCreateArea(area, c.id));
    EXPECT_EQ(before, Tree(dir_.path()));
  }
}

}  // namespace
}  // namespace msgbase
