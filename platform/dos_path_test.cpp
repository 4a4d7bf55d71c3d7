/*
 * Tests the DOS name layer against a real temporary directory. The tests cover spellings and
 * separators, the choice among case twins, the statuses and paths of missing names, dot parts,
 * access denial, wildcard matching, masked listings, find-first/find-next and full paths. PathTest
 * gives each test a fresh TempDir, and DirListTest seeds it with one entry of each kind. ScopedCwd
 * changes the process's current directory for the tests that use relative names.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/other_process.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

using testsupport::TempDir;
using testsupport::WriteWholeFile;

// Runs a block with the current directory set to `dir`, restoring the old one.
class ScopedCwd {
 public:
  // The old directory is read before the chdir, so the destructor can return to it even when the
  // test fails.
  explicit ScopedCwd(const std::string& dir) : old_(CurrentDirectory()) {
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

class PathTest : public ::testing::Test {
 protected:
  void Touch(const std::string& rel, const std::string& data = "") {
    WriteWholeFile(dir_ / rel, data);
  }
  void MakeDir(const std::string& rel) {
    ASSERT_EQ(mkdir((dir_ / rel).c_str(), 0777), 0);
  }
  std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }

  TempDir dir_;
};

TEST_F(PathTest, AnySpellingFindsTheExistingName) {
  MakeDir("Sub");
  MakeDir("Sub/Deep");
  Touch("Sub/Deep/area.jhr");
  const std::string on_disk = dir_ / "Sub/Deep/area.jhr";
  // Only the first spelling passes the exact stat; the rest go through the walk. lexically_normal
  // removes separator differences and leaves each part's spelling to compare.
  for (const char* spelling :
       {"/Sub/Deep/area.jhr", "/SUB/DEEP/AREA.JHR", "/sub/deep/Area.Jhr",
        "\\SUB\\deep\\area.JHR", "/sub\\Deep/AREA.jhr", "//sub//deep//area.jhr"}) {
    std::string path;
    EXPECT_EQ(ResolvePath(dir_.path() + spelling, &path), kOk) << spelling;
    // The doubled separators stay doubled; the spelling of every part is
    // the one on disk.
    EXPECT_EQ(std::filesystem::path(path).lexically_normal().string(), on_disk)
        << spelling;
  }
}

// With both twins present, each exact spelling must find its own file rather than the first one in
// byte order.
TEST_F(PathTest, ExactSpellingWinsOverCaseVariants) {
  Touch("a.txt", "lower");
  Touch("A.TXT", "upper");
  std::string path;
  ASSERT_EQ(ResolvePath(dir_ / "a.txt", &path), kOk);
  EXPECT_EQ(path, dir_ / "a.txt");
  ASSERT_EQ(ResolvePath(dir_ / "A.TXT", &path), kOk);
  EXPECT_EQ(path, dir_ / "A.TXT");
  // No exact match: the first variant in byte order, every time.
  ASSERT_EQ(ResolvePath(dir_ / "A.txt", &path), kOk);
  EXPECT_EQ(path, dir_ / "A.TXT");
}

TEST_F(PathTest, MissingNamesTellFileFromDirectory) {
  MakeDir("Sub");
  Touch("Sub/plain.txt");
  struct Case {
    const char* name;
    Status status;
    const char* path;  // what ResolvePath gives back, relative to the dir
  };
  // Each path is what the walk leaves: resolved parts in disk spelling, then the failing part and
  // the rest as given. "/NOSUCH/NEW.TXT" fails in the middle, so it is kPathNotFound even though
  // only one level is missing.
  const Case cases[] = {
      {"/SUB/NEW.TXT", kFileNotFound, "/Sub/NEW.TXT"},
      {"\\sub\\New.Txt", kFileNotFound, "/Sub/New.Txt"},
      {"/NOSUCH/NEW.TXT", kPathNotFound, "/NOSUCH/NEW.TXT"},
      {"/sub/NoSuch/x/y.txt", kPathNotFound, "/Sub/NoSuch/x/y.txt"},
      {"/sub/PLAIN.TXT/x.txt", kPathNotFound, "/Sub/plain.txt/x.txt"},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(ResolvePath(dir_.path() + c.name, &path), c.status) << c.name;
    EXPECT_EQ(path, dir_.path() + c.path) << c.name;
  }
}

TEST_F(PathTest, DotPartsAndRelativeNames) {
  MakeDir("sub");
  Touch("area.jhr");
  std::string path;
  ASSERT_EQ(ResolvePath(dir_.path() + "/SUB/../AREA.JHR", &path), kOk);
  EXPECT_EQ(path, dir_.path() + "/sub/../area.jhr");

  // Relative names resolve against the process's current directory, which is the temp directory
  // until the test ends.
  ScopedCwd cwd(dir_.path());
  ASSERT_EQ(ResolvePath("AREA.JHR", &path), kOk);
  EXPECT_EQ(path, "area.jhr");
  ASSERT_EQ(ResolvePath(".\\Sub\\..\\Area.Jhr", &path), kOk);
  EXPECT_EQ(path, "./sub/../area.jhr");
  EXPECT_EQ(ResolvePath("missing.jdt", &path), kFileNotFound);
  EXPECT_EQ(path, "missing.jdt");
}

TEST_F(PathTest, UnsearchableDirectoryIsAccessDenied) {
  // The parent is opened up so the unprivileged run can reach "locked", whose mode 0 forbids
  // searching it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  MakeDir("locked");
  Touch("locked/file");
  ASSERT_EQ(chmod((dir_ / "locked").c_str(), 0), 0);
  int failed = platform_test::RunUnprivileged([&] {
    std::string path;
    // The exact spelling fails its first stat with EACCES. "LOCKED" misses with ENOENT, is found
    // as "locked" by listing the readable parent, and only the lookup of "file" meets EACCES. The
    // values 1 and 2 name the spelling that failed.
    if (ResolvePath(dir_ / "locked/file", &path) != kAccessDenied) return 1;
    if (ResolvePath(dir_ / "LOCKED/file", &path) != kAccessDenied) return 2;
    return 0;
  });
  EXPECT_EQ(failed, 0);
}

TEST(MatchesPatternTest, DosWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // "*.msg" against "msg" fails because the pattern needs a dot and the missing-extension rule
  // applies only to patterns ending in ".*". "FOO.*" against "foobar" fails because that rule
  // still needs "FOO" to match the whole name.
  const Case cases[] = {
      {"*.*", "area.jhr", true},
      {"*.*", "README", true},  // no dot at all
      {"*.*", ".hidden", true},
      {"*", "anything.at.all", true},
      {"*.MSG", "12.msg", true},
      {"*.msg", "12.MSG", true},
      {"*.msg", "12.msgx", false},
      {"*.msg", "msg", false},
      {"?.msg", "1.msg", true},
      {"?.msg", "12.msg", false},
      {"??.msg", "1.msg", false},
      {"a*c", "abbbc", true},
      {"a*c", "ac", true},
      {"a*c", "abcd", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"FOO.*", "foo", true},
      {"FOO.*", "foo.bar", true},
      {"FOO.*", "foobar", false},
      {"AREA.JHR", "area.jhr", true},
      {"AREA.JHR", "area.jhrx", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.match)
        << c.pattern << " vs " << c.name;
  }
}

class DirListTest : public PathTest {
 protected:
  // One entry of each kind: plain files differing in case and digit order, a hidden file, a
  // non-matching notes.txt, a directory and a named pipe for the system bit.
  void SetUp() override {
    Touch("2.MSG", "22");
    Touch("10.msg", "1010");
    Touch("1.msg", "1");
    Touch(".hidden.msg");
    Touch("notes.txt");
    MakeDir("dir.msg");
    ASSERT_EQ(mkfifo((dir_ / "pipe.msg").c_str(), 0666), 0);
  }
};

TEST_F(DirListTest, AttributeMaskDecidesWhatIsReported) {
  struct Case {
    uint8_t mask;
    std::vector<std::string> names;
  };
  // Mask 0 gives only plain files, and read-only plus archive admits nothing more. Hidden,
  // directory and system each admit their one entry, and 0x3F admits all.
  const Case cases[] = {
      {0, {"1.msg", "10.msg", "2.MSG"}},
      {kAttrReadOnly | kAttrArchive, {"1.msg", "10.msg", "2.MSG"}},
      {kAttrHidden, {".hidden.msg", "1.msg", "10.msg", "2.MSG"}},
      {kAttrDirectory, {"1.msg", "10.msg", "2.MSG", "dir.msg"}},
      {kAttrSystem, {"1.msg", "10.msg", "2.MSG", "pipe.msg"}},
      {0x3F, {".hidden.msg", "1.msg", "10.msg", "2.MSG", "dir.msg", "pipe.msg"}},
  };
  for (const Case& c : cases) {
    std::vector<DirEntry> entries;
    ASSERT_EQ(ListDirectory(dir_.path(), "*.MSG", c.mask, &entries), kOk);
    EXPECT_EQ(Names(entries), c.names) << "mask " << int(c.mask);
  }
}

TEST_F(DirListTest, EntriesCarryAttributesAndSizes) {
  ASSERT_EQ(chmod((dir_ / "10.msg").c_str(), 0444), 0);
  std::vector<DirEntry> entries;
  ASSERT_EQ(ListDirectory(dir_.path() + "/", "*", 0x3F, &entries), kOk);
  ASSERT_EQ(entries.size(), 7u);  // "." and ".." are never listed
  auto find = [&](const std::string& name) {
    for (const DirEntry& e : entries) {
      if (e.name == name) return e;
    }
    ADD_FAILURE() << name << " not listed";
    return DirEntry();
  };
  EXPECT_EQ(find("1.msg").attr, kAttrArchive);
  EXPECT_EQ(find("1.msg").size, 1);
  EXPECT_EQ(find("2.MSG").size, 2);
  EXPECT_EQ(find(".hidden.msg").attr, kAttrArchive | kAttrHidden);
  EXPECT_EQ(find("dir.msg").attr, kAttrDirectory);
  // Only the system and archive bits are checked for the pipe, because its read-only bit depends
  // on the umask and the user.
  EXPECT_EQ(find("pipe.msg").attr & (kAttrSystem | kAttrArchive), kAttrSystem);
  // Root passes access(W_OK) despite mode 0444, so the read-only bit is checked only for other
  // users.
  if (geteuid() != 0) {
    EXPECT_EQ(find("10.msg").attr, kAttrArchive | kAttrReadOnly);
  }
}

TEST_F(DirListTest, MissingDirectory) {
  std::vector<DirEntry> entries;
  EXPECT_EQ(ListDirectory(dir_ / "nowhere", "*.*", 0, &entries), kPathNotFound);
  EXPECT_EQ(ListDirectory(dir_ / "notes.txt", "*.*", 0, &entries), kPathNotFound);
}

TEST_F(DirListTest, FindFirstAndNextWalkTheMatchesInNameOrder) {
  MakeDir("Sub");
  Touch("Sub/b.TXT");
  Touch("Sub/A.txt");
  Touch("Sub/c.dat");
  DirSearch search;
  // The pattern uses backslashes and a wrong-case directory; dir() gives that part back verbatim,
  // while the listing resolves it to "Sub".
  const std::string pattern = dir_.path() + "\\SUB\\*.txt";
  ASSERT_EQ(search.First(pattern, 0), kOk);
  EXPECT_EQ(search.dir(), dir_.path() + "\\SUB\\");
  std::vector<std::string> seen;
  // The do/while reads the entry before calling Next, since a kOk from First already stands on a
  // match. "A.txt" precedes "b.TXT" in byte order.
  do {
    seen.push_back(search.entry().name);
  } while (search.Next() == kOk);
  EXPECT_EQ(seen, (std::vector<std::string>{"A.txt", "b.TXT"}));
  // The end of the search stays the end.
  EXPECT_EQ(search.Next(), kFileNotFound);
  EXPECT_EQ(search.entry().name, "b.TXT");

  EXPECT_EQ(search.First(dir_ / "Sub/*.jhr", 0), kFileNotFound);
  EXPECT_EQ(search.entry().name, "");
  EXPECT_EQ(search.First(dir_ / "Nowhere/*.*", 0), kPathNotFound);
}

TEST_F(DirListTest, FindFirstOfALiteralNameGivesOneEntry) {
  Touch("1.MSG");  // a case twin of 1.msg
  DirSearch search;
  // With both twins on disk, the literal name keeps only its exact spelling. "10.MSG" has no exact
  // twin and gets the disk spelling "10.msg".
  ASSERT_EQ(search.First(dir_ / "1.MSG", 0), kOk);
  EXPECT_EQ(search.entry().name, "1.MSG");
  EXPECT_EQ(search.Next(), kFileNotFound);
  ASSERT_EQ(search.First(dir_ / "10.MSG", 0), kOk);
  EXPECT_EQ(search.entry().name, "10.msg");
  // Under mask 0, the directory bit drops dir.msg before the literal filter runs, so the same name
  // is found only when the mask admits directories.
  EXPECT_EQ(search.First(dir_ / "dir.msg", 0), kFileNotFound);
  EXPECT_EQ(search.First(dir_ / "dir.msg", kAttrDirectory), kOk);
}

TEST_F(PathTest, RelativeSearchHasNoDirectoryPart) {
  Touch("x.pkt");
  ScopedCwd cwd(dir_.path());
  DirSearch search;
  ASSERT_EQ(search.First("*.PKT", 0), kOk);
  EXPECT_EQ(search.dir(), "");
  EXPECT_EQ(search.entry().name, "x.pkt");
}

TEST_F(PathTest, FullPathFoldsDotsAgainstTheCurrentDirectory) {
  MakeDir("work");
  // canonical resolves symlinks in the temp path, as getcwd does, so the expected strings match
  // what CurrentDirectory returns.
  std::string real = std::filesystem::canonical(dir_.path()).string();
  ScopedCwd cwd(real + "/work");
  EXPECT_EQ(CurrentDirectory(), real + "/work/");
  struct Case {
    std::string name;
    std::string full;
  };
  const Case cases[] = {
      {"area", real + "/work/area"},
      {".\\a\\.\\b\\..\\c", real + "/work/a/c"},
      {"..\\other\\", real + "/other/"},
      {"/x/../y//z", "/y/z"},
      {"/../..", "/"},
      {"", real + "/work/"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPath(c.name), c.full) << c.name;
}

}  // namespace
}  // namespace platform
