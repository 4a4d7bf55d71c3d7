/*
 * Tests of Directory against a temporary tree made with std::filesystem. Opening takes any
 * spelling and separator and yields the stored one. Listing reads the directory once, resolves no
 * path, and keeps only ordinary files and links to them. Lookups and opens go by exact name.
 * Publishing, tried in both temporary modes, never replaces a file and leaves nothing behind. A
 * watch reports each name change in order and marks its answer lost once the directory itself
 * moves or no watch can be had.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

// ListFiles gives names in no particular order, so results are sorted before they are compared
// with a sorted list.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every name in the directory, hidden ones too.
std::vector<std::string> AllNames(const std::string& dir) {
  std::vector<std::string> names;
  // This reads the directory apart from Directory, so a leftover hidden temporary from named
  // publishing would show here.
  for (const auto& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return Sorted(names);
}

TEST(DirectoryTest, OpensByAnySpellingAndListsOrdinaryFiles) {
  TempDir tmp;
  fs::create_directory(tmp / "Area");
  for (const char* name : {"2.msg", "B.TXT", ".hidden"}) {
    WriteWholeFile(tmp / (std::string("Area/") + name), "x");
  }
  fs::create_directory(tmp / "Area/sub");
  fs::create_symlink("2.msg", tmp / "Area/link");
  fs::create_symlink("sub", tmp / "Area/dirlink");
  fs::create_symlink("nowhere", tmp / "Area/dangling");

  Directory dir;
  // Backslashes and a case-different spelling resolve to the existing "Area", and the stored path
  // ends in '/'.
  ASSERT_EQ(dir.Open(tmp.path() + "\\AREA\\"), kOk);
  EXPECT_EQ(dir.path(), tmp.path() + "/Area/");
  // Comparing the counters before and after shows that the listing takes exactly one directory
  // read and resolves no path.
  const DirCounters before = GetDirCounters();
  std::vector<std::string> names;
  ASSERT_EQ(dir.ListFiles(&names), kOk);
  EXPECT_EQ(GetDirCounters().listings, before.listings + 1);
  EXPECT_EQ(GetDirCounters().resolutions, before.resolutions);
  // "link" points to an ordinary file and counts. ".hidden", "sub", "dirlink" and "dangling" are
  // left out.
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{"2.msg", "B.TXT", "link"}));

  EXPECT_TRUE(dir.Exists("B.TXT"));
  EXPECT_FALSE(dir.Exists("b.txt"));  // exact names only
  File f;
  EXPECT_EQ(dir.OpenFile("2.msg", kReadDenyNone, &f), kOk);
  EXPECT_EQ(dir.OpenFile("2.MSG", kReadDenyNone, &f), kFileNotFound);

  Directory missing;
  EXPECT_EQ(missing.Open(tmp / "none"), kPathNotFound);
  // An ordinary file in place of a directory is kPathNotFound too, and a failed Open leaves the
  // object closed.
  EXPECT_EQ(missing.Open(tmp / "Area/2.msg"), kPathNotFound);
  EXPECT_FALSE(missing.is_open());
}

TEST(DirectoryTest, PublishesWholeFilesAndNeverReplaces) {
  // The same checks run for both publishing paths, each in a fresh directory.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed files");
    TempDir tmp;
    Directory dir;
    ASSERT_EQ(dir.Open(tmp.path()), kOk);
    if (named) dir.UseNamedTemporaries();
    ASSERT_EQ(dir.Publish("7.msg", "mine", 4), kOk);
    EXPECT_EQ(ReadWholeFile(tmp / "7.msg"), "mine");
    WriteWholeFile(tmp / "8.msg", "theirs");
    EXPECT_EQ(dir.Publish("8.msg", "mine", 4), kFileExists);
    EXPECT_EQ(ReadWholeFile(tmp / "8.msg"), "theirs");
    // A zero-length publish still creates the name, as an empty file.
    ASSERT_EQ(dir.Publish("9.msg", "", 0), kOk);
    EXPECT_EQ(ReadWholeFile(tmp / "9.msg"), "");
    // No temporary file stays behind.
    EXPECT_EQ(AllNames(tmp.path()), (std::vector<std::string>{"7.msg", "8.msg", "9.msg"}));
    EXPECT_EQ(dir.Remove("7.msg"), kOk);
    EXPECT_EQ(dir.Remove("7.msg"), kFileNotFound);
  }
}

TEST(DirectoryTest, WatchReportsEveryChangeOfNames) {
  TempDir tmp;
  WriteWholeFile(tmp / "old", "x");
  Directory dir;
  ASSERT_EQ(dir.Open(tmp.path()), kOk);
  ASSERT_EQ(dir.Watch(), kOk);
  ASSERT_TRUE(dir.watching());
  std::vector<DirChange> changes;
  // lost starts true, so the false that follows shows that TakeChanges cleared it.
  bool lost = true;
  dir.TakeChanges(&changes, &lost);
  EXPECT_FALSE(lost);
  EXPECT_TRUE(changes.empty());

  ASSERT_EQ(dir.Publish("2.msg", "x", 1), kOk);
  WriteWholeFile(tmp / "3.MSG", "theirs");
  WriteWholeFile(tmp / "3.MSG", "again");  // no change of names
  fs::rename(tmp / "old", tmp / "new");
  fs::remove(tmp / "3.MSG");
  dir.TakeChanges(&changes, &lost);
  EXPECT_FALSE(lost);
  // The rename shows as a removal of the old name and then an addition of the new one. Publish
  // shows as a single addition.
  EXPECT_EQ(changes, (std::vector<DirChange>{{true, "2.msg"},
                                             {true, "3.MSG"},
                                             {false, "old"},
                                             {true, "new"},
                                             {false, "3.MSG"}}));
  // Changes already taken are not reported again.
  dir.TakeChanges(&changes, &lost);
  EXPECT_TRUE(changes.empty());

  // The directory itself moves: nothing the watch says can be trusted.
  fs::rename(tmp.path(), tmp.path() + ".moved");
  dir.TakeChanges(&changes, &lost);
  fs::rename(tmp.path() + ".moved", tmp.path());
  EXPECT_TRUE(lost);
}

TEST(DirectoryTest, WithoutWatchesEveryAnswerIsLost) {
  TempDir tmp;
  Directory dir;
  ASSERT_EQ(dir.Open(tmp.path()), kOk);
  // The failure is switched off again right after Watch, so other tests in the process still get
  // watches. The object stays unwatched.
  SetWatchesAvailable(false);
  EXPECT_NE(dir.Watch(), kOk);
  SetWatchesAvailable(true);
  EXPECT_FALSE(dir.watching());
  std::vector<DirChange> changes;
  // lost starts false, so the true result can only come from TakeChanges.
  bool lost = false;
  dir.TakeChanges(&changes, &lost);
  EXPECT_TRUE(lost);
}

}  // namespace
}  // namespace platform
