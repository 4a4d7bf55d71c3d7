// Why an area could not be opened: the status forms of OpenArea and
// OpenOrCreateArea, and the reason in words.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "msgbase/area.h"
#include "msgbase/core/testing/stub_msg_base.h"
#include "msgbase/test_drivers.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

// What the fake driver's OpenBase and CreateBase report.
Status g_open_status = 0;
Status g_create_status = 0;
// What BaseExists reports; a test sets it false to make OpenOrCreateArea go to CreateBase, whose
// status then becomes the result.
bool g_exists = true;

// Each override returns one of the globals, so a test picks the driver's outcome before opening.
// SetBasePath drops the path, so only the area code's own look at the disk turns a status into a
// reason.
class ScriptedDriver : public StubMsgBase {
 public:
  void SetBasePath(const std::string&) override {}
  Status OpenBase() override { return g_open_status; }
  Status CloseBase() override { return 0; }
  Status CreateBase(uint16_t, uint16_t) override { return g_create_status; }
  bool BaseExists() override { return g_exists; }
};

// Registered under the letter 'Q'; each call makes a new driver, and all of them share the globals
// above.
std::unique_ptr<MsgBase> CreateScripted() {
  return std::unique_ptr<MsgBase>(new ScriptedDriver());
}

class OpenFailureTest : public ::testing::Test {
 protected:
  // The globals outlive each test, so they are reset here. "dir" is a real directory and "file" a
  // regular file, so the reason for a missing path can depend on what lies on disk.
  void SetUp() override {
    g_open_status = 0;
    g_create_status = 0;
    g_exists = true;
    RegisterTestDriver('Q', &CreateScripted);
    root_ = std::filesystem::canonical(tmp_.path()).string();
    std::filesystem::create_directory(root_ + "/dir");
    testsupport::WriteWholeFile(root_ + "/file", "x");
  }
  // Unregistered so that 'Q' does not stay bound to a driver after the fixture ends.
  void TearDown() override { UnregisterTestDriver('Q'); }

  testsupport::TempDir tmp_;
  std::string root_;
};

// Each case sets what OpenBase returns, then checks the status, the reason and the words. A
// missing path is judged by the disk: with kPathNotFound, "/nothing/here" gives no such directory,
// while "/file/below" gives not a directory because "file" is a regular file. With kAccessDenied,
// "/missing" also gives no such directory.
TEST_F(OpenFailureTest, StatusesBecomeReasons) {
  const struct {
    Status status;
    std::string path;  // after the letter Q
    OpenReason reason;
    const char* words;
  } cases[] = {
      {kSharingViolation, "/dir", OpenReason::kLocked, "locked by another program"},
      {kLockViolation, "/dir", OpenReason::kLocked, "locked by another program"},
      {kShortWrite, "/dir", OpenReason::kDiskFull, "disk full"},
      {kNoMemory, "/dir", OpenReason::kNoMemory, "out of memory"},
      {kStatusNotOfFormat, "/dir", OpenReason::kDamaged, "damaged area (status 204)"},
      {kStatusBaseInconsistent, "/dir", OpenReason::kDamaged,
       "damaged area (status 5000)"},
      {kShortRead, "/dir", OpenReason::kDamaged, "damaged area (status 100)"},
      // A missing file or path: the area's directory decides.
      {kFileNotFound, "/dir", OpenReason::kNoSuchArea, "no such area"},
      {kPathNotFound, "/dir/", OpenReason::kNoSuchArea, "no such area"},
      {kPathNotFound, "/nothing/here", OpenReason::kNoSuchDirectory, "no such directory"},
      {kPathNotFound, "/file", OpenReason::kNotADirectory, "not a directory"},
      {kPathNotFound, "/file/below", OpenReason::kNotADirectory, "not a directory"},
      {kAccessDenied, "/dir", OpenReason::kPermissionDenied, "permission denied"},
      {kAccessDenied, "/missing", OpenReason::kNoSuchDirectory, "no such directory"},
  };
  for (const auto& c : cases) {
    // Names the status and the path, so a failing row can be found.
    SCOPED_TRACE(std::to_string(c.status) + " " + c.path);
    g_open_status = c.status;
    Area area;
    OpenFailure why;
    EXPECT_EQ(OpenArea(area, "Q" + root_ + c.path, &why), c.status);
    EXPECT_FALSE(area);
    EXPECT_EQ(why.reason, c.reason);
    EXPECT_EQ(why.status, c.status);
    EXPECT_EQ(DescribeOpenFailure(why), c.words);
  }
}

// These identifiers fail before any driver's status counts. "Hxyz" has no number and falls under
// the board range, as 201 does; "E0000" lies below the area range.
TEST_F(OpenFailureTest, IdentifiersThatNameNoArea) {
  const struct {
    std::string id;
    OpenReason reason;
    const char* words;
  } cases[] = {
      {"X" + root_, OpenReason::kUnknownFormat, "unknown format letter"},
      {"", OpenReason::kUnknownFormat, "unknown format letter"},
      {"Q", OpenReason::kNoPath, "no path after the format letter"},
      {"H201" + root_, OpenReason::kBoardOutOfRange, "board must be 1 to 200"},
      {"Hxyz" + root_, OpenReason::kBoardOutOfRange, "board must be 1 to 200"},
      {"E1001" + root_, OpenReason::kAreaOutOfRange, "area must be 1 to 1000"},
      {"E0000" + root_, OpenReason::kAreaOutOfRange, "area must be 1 to 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // OpenArea and OpenOrCreateArea must reject the identifier with the same reason.
    for (bool create : {false, true}) {
      Area area;
      OpenFailure why;
      Status s = create ? OpenOrCreateArea(area, c.id, &why) : OpenArea(area, c.id, &why);
      EXPECT_NE(s, 0);
      EXPECT_FALSE(area);
      EXPECT_EQ(why.reason, c.reason);
      EXPECT_EQ(DescribeOpenFailure(why), c.words);
    }
  }
}

// With no base and a failing creation, the result is CreateBase's kShortWrite, not OpenBase's
// kFileNotFound, and it maps to disk full.
TEST_F(OpenFailureTest, ACreationThatFailedIsTheReason) {
  g_exists = false;
  g_create_status = kShortWrite;
  g_open_status = kFileNotFound;
  Area area;
  OpenFailure why;
  EXPECT_EQ(OpenOrCreateArea(area, "Q" + root_ + "/dir", &why), kShortWrite);
  EXPECT_EQ(why.reason, OpenReason::kDiskFull);

  // Success clears what an earlier failure left.
  g_exists = true;
  g_open_status = 0;
  // The same `why` is reused, which shows that success resets the reason to kNone and the status
  // to 0.
  EXPECT_EQ(OpenOrCreateArea(area, "Q" + root_ + "/dir", &why), 0);
  EXPECT_TRUE(area);
  EXPECT_EQ(why.reason, OpenReason::kNone);
  EXPECT_EQ(why.status, 0);
  CloseArea(area);
  // The forms without a reason agree.
  g_open_status = kLockViolation;
  // The two-argument form gives a value that reads false on failure; with nullptr for the reason,
  // the status still comes back.
  EXPECT_FALSE(OpenArea(area, "Q" + root_ + "/dir"));
  EXPECT_EQ(OpenArea(area, "Q" + root_ + "/dir", nullptr), kLockViolation);
}

// The real drivers, on real directories: the reasons a user meets first.
TEST_F(OpenFailureTest, RealDriversSayWhy) {
  // Real drivers with nothing scripted: each reason comes from the filesystem under root_.
  const struct {
    std::string id;
    const char* words;
  } cases[] = {
      {"J" + root_ + "/nothing/general", "no such directory"},
      {"S" + root_ + "/file/general", "not a directory"},
      {"F" + root_ + "/nothing", "no such directory"},
      {"H001" + root_ + "/nothing", "no such directory"},
      {"E0001" + root_ + "/nothing", "no such directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Area area;
    OpenFailure why;
    EXPECT_NE(OpenOrCreateArea(area, c.id, &why), 0);
    EXPECT_EQ(DescribeOpenFailure(why), c.words);
  }
}

// An Ezy area is made with its folder when the base directory exists; a
// folder that exists in another letter case is the one used.
TEST_F(OpenFailureTest, EzyAreaIsCreatedWithItsFolder) {
  // Area 150 goes in folder "area2" as "msgh150.bbs"; below, area 7 goes in folder "area1".
  Area area;
  ASSERT_EQ(OpenOrCreateArea(area, "E0150" + root_ + "/dir", nullptr), 0);
  CloseArea(area);
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/dir/area2"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/dir/area2/msgh150.bbs"));

  // An existing "AREA1" is used, and no lower-case "area1" is made beside it.
  std::filesystem::create_directory(root_ + "/dir/AREA1");
  ASSERT_EQ(OpenOrCreateArea(area, "E0007" + root_ + "/dir", nullptr), 0);
  CloseArea(area);
  EXPECT_FALSE(std::filesystem::exists(root_ + "/dir/area1"));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/dir/AREA1/msgh007.bbs"));
}

}  // namespace
}  // namespace msgbase
