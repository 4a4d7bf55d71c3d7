/*
 * Tests the benchmark helpers on real files and processes in temporary directories. The area tests
 * make areas of every format through MakeArea and read them back through msgbase, counting with a
 * seek loop and checking the fields and text of one message. The command tests run the generated
 * shell text, and Run and Race on small shell scripts, checking output files, exit statuses, run
 * order and timings. The parser tests feed fixed strace and callgrind text, and the counting test
 * runs only where strace or valgrind is on the PATH.
 */
#include "bench/bench_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/area.h"
#include "testsupport/temp_dir.h"

namespace bench {
namespace {

using testsupport::ReadWholeFile;
using testsupport::TempDir;

// Counts by walking from message 1, independently of the ActiveCount that MakeArea checks with;
// returns -1 when the area does not open.
int CountMessages(const std::string& id) {
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return -1;
  int count = 0;
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) ++count;
  msgbase::CloseArea(area);
  return count;
}

// Every format, each shape: the area is made where its identifier says,
// holds the messages written, and a second call adds to it.
TEST(MakeAreaTest, EveryFormatHoldsWhatWasWritten) {
  // One row per format, together covering all three shapes and one unlocked write.
  const struct {
    char format;
    Shape shape;
    bool locked;
  } cases[] = {
      {'J', Shape::kNet, true},   {'S', Shape::kPlain, true}, {'H', Shape::kEcho, true},
      {'E', Shape::kNet, false},  {'F', Shape::kNet, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.format));
    TempDir dir;
    // A nested directory that does not exist yet checks that MakeArea creates it.
    const std::string id = AreaId(c.format, dir.path() + "/new/dir");
    AreaPlan plan;
    plan.shape = c.shape;
    plan.locked = c.locked;
    ASSERT_TRUE(MakeArea(id, 30, plan));
    EXPECT_EQ(CountMessages(id), 30);
    // The second call writes shorter messages into the same area; 35 shows that it appended to the
    // area instead of starting over.
    plan.lines = 2;
    ASSERT_TRUE(MakeArea(id, 5, plan));
    EXPECT_EQ(CountMessages(id), 35);
  }
}

TEST(MakeAreaTest, MessagesCarryTheirShape) {
  TempDir dir;
  const std::string id = AreaId('J', dir.path());
  AreaPlan plan;
  plan.shape = Shape::kNet;
  plan.lines = 3;
  ASSERT_TRUE(MakeArea(id, 2, plan));
  msgbase::Area area;
  ASSERT_TRUE(msgbase::OpenArea(area, id));
  area->SetKludgesInText(true);  // JAM keeps them outside the text
  // SeekNext from the first message reaches index 1, the second one written, whose node is 1 %
  // 1000 = 1.
  area->SeekFirst(1);
  area->SeekNext();
  ASSERT_TRUE(area->SeekFound());
  area->LoadHeader();
  EXPECT_EQ(area->GetSubject(), "Message number 1");
  std::string text;
  area->RewindText();
  // NextLine is called before AtTextEnd is checked, so the read that hits the end adds nothing.
  for (std::string line = area->NextLine(200); !area->AtTextEnd();
       line = area->NextLine(200)) {
    text += line + "\n";
  }
  msgbase::CloseArea(area);
  EXPECT_NE(text.find("\x01INTL 2:250/1 2:250/1"), std::string::npos) << text;
  EXPECT_NE(text.find("\x01MSGID: 2:250/1 100000001"), std::string::npos) << text;
  EXPECT_NE(text.find("Line 2 of a message"), std::string::npos) << text;
  EXPECT_EQ(text.find("Line 3 of"), std::string::npos) << text;
}

TEST(MakeAreaTest, FailsWhereNoAreaCanBeMade) {
  TempDir dir;
  // A regular file where the area's directory must go makes create_directories fail.
  testsupport::WriteWholeFile(dir / "file", "x");
  EXPECT_FALSE(MakeArea(AreaId('J', dir / "file"), 3));
  // An unknown format letter gives an empty identifier.
  EXPECT_EQ(AreaId('X', dir.path()), "");
}

// cp -r and cat copy a tree with a folder inside (as an Ezy base has)
// byte for byte, names with blanks and quotes included.
TEST(CopyCommandTest, CopiesEveryFile) {
  TempDir dir;
  // The apostrophe in the name exercises ShellQuote.
  const std::string from = dir / "it's here";
  ASSERT_EQ(RunShell("mkdir -p \"" + from + "/area1\"").status, 0);
  // A NUL byte in the content and a blank in a file name must pass through both copies unchanged.
  testsupport::WriteWholeFile(from + "/top.bbs", std::string("a\0b", 3));
  testsupport::WriteWholeFile(from + "/area1/msgt 001.bbs", std::string(70000, 'x'));
  EXPECT_EQ(FilesUnder(from), (std::vector<std::string>{"area1/msgt 001.bbs", "top.bbs"}));
  for (const std::string& script :
       {CpCommand(from, dir / "by cp"), CatCommand(from, dir / "by cat")}) {
    SCOPED_TRACE(script);
    ASSERT_EQ(RunShell(script, dir.path()).status, 0);
  }
  for (const std::string& copy : {dir / "by cp", dir / "by cat"}) {
    EXPECT_EQ(FilesUnder(copy), FilesUnder(from));
    for (const std::string& file : FilesUnder(from)) {
      EXPECT_EQ(ReadWholeFile(copy + "/" + file), ReadWholeFile(from + "/" + file)) << file;
    }
  }
  // FreshDirCommand leaves the directory in place but empty.
  ASSERT_EQ(RunShell(FreshDirCommand(dir / "by cp")).status, 0);
  EXPECT_TRUE(FilesUnder(dir / "by cp").empty());
}

TEST(RunTest, StatusOutputAndTimes) {
  TempDir dir;
  // Standard error is discarded by default, so only the standard output line reaches o.
  RunResult run = bench::Run({"sh", "-c", "echo out; echo err >&2; exit 3"}, dir.path(), dir / "o");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(ReadWholeFile(dir / "o"), "out\n");
  // pwd shows that the child ran in the given directory, and the sleep sets a lower bound on the
  // wall time.
  run = RunShell("pwd > here; sleep 0.05", dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadWholeFile(dir / "here"), dir.path() + "\n");
  EXPECT_GE(run.wall, 0.05);
  // A program that cannot be executed gives the child's exit status 127.
  EXPECT_EQ(bench::Run({"/no/such/program"}).status, 127);
}

// Each contender goes first in turn, its reset runs before each of its
// runs, and the medians and ratios are those of the turns.
TEST(RaceTest, TakesTurnsAndReportsMedians) {
  TempDir dir;
  const RaceResult result = Race(
      {{"a", "echo a >> log; sleep 0.1", "echo ra >> log"},
       {"b", "echo b >> log", "echo rb >> log"},
       {"c", "echo c >> log; sleep 0.2", ""}},
      3, dir.path());
  ASSERT_TRUE(result.ok);
  // Turn 0 runs a b c, turn 1 runs b c a and turn 2 runs c a b. Each reset line comes right before
  // its command, and c has no reset.
  EXPECT_EQ(ReadWholeFile(dir / "log"),
            "ra\na\nrb\nb\nc\n"
            "rb\nb\nc\nra\na\n"
            "c\nra\na\nrb\nb\n");
  ASSERT_EQ(result.median.size(), 3u);
  EXPECT_GE(result.median[0], 0.1);
  EXPECT_LT(result.median[1], result.median[0]);
  EXPECT_GE(result.median[2], 0.2);
  // a measured against itself gives exactly 1 in every turn.
  EXPECT_DOUBLE_EQ(result.ratio[0], 1.0);
  EXPECT_GT(result.ratio[1], 1.0);  // a took longer than b
  EXPECT_LT(result.ratio[2], 1.0);  // and less than c
}

// A program that waits costs wall time and no processor time: the
// processor times tell it from one that works.
TEST(RaceTest, ProcessorTimeApartFromWallTime) {
  TempDir dir;
  const RaceResult result = Race(
      {{"waits", "sleep 0.2", ""},
       {"works", "i=0; while [ $i -lt 100000 ]; do i=$((i + 1)); done", ""}},
      3, dir.path());
  ASSERT_TRUE(result.ok);
  EXPECT_GE(result.median[0], 0.2);
  // sleep waits without working, so its processor time stays small.
  EXPECT_LT(result.median_cpu[0], 0.05);
  EXPECT_GT(result.median_cpu[1], result.median_cpu[0]);
  // cpu_ratio[1] is the processor time of waits over that of works, so it falls below 1.
  EXPECT_LT(result.cpu_ratio[1], 1.0);
  EXPECT_DOUBLE_EQ(result.cpu_ratio[0], 1.0);
}

TEST(RaceTest, StopsAtAFailure) {
  TempDir dir;
  // broken fails in turn 0, so the race stops there.
  RaceResult result = Race({{"fine", "true", ""}, {"broken", "exit 1", ""}}, 3, dir.path());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failed, "broken");
  // A failing reset stops the race before the command runs, and the failure is named apart from a
  // failing command.
  result = Race({{"fine", "true", "exit 2"}}, 1, dir.path());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failed, "fine (making its output ready)");
}

TEST(MedianTest, MiddleOrUpperMiddle) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({3, 1, 2}), 2);
  // For four values this is the upper middle, 3, not the mean, 2.5.
  EXPECT_EQ(Median({4, 1, 3, 2}), 3);
}

TEST(ParseTest, StraceSummaryTotal) {
  const std::string with_errors =
      "% time     seconds  usecs/call     calls    errors syscall\n"
      "------ ----------- ----------- --------- --------- ----------------\n"
      " 61.54    0.000016           2         7           mmap\n"
      " 38.46    0.000010           5         2         1 openat\n"
      "------ ----------- ----------- --------- --------- ----------------\n"
      "100.00    0.000026           2         9         1 total\n";
  // With an errors column the total line has six fields, without one it has five; calls is the
  // fourth field in both.
  EXPECT_EQ(ParseStraceTotal(with_errors), 9);
  const std::string without_errors =
      "100.00    0.120000           3     41234           total\n";
  EXPECT_EQ(ParseStraceTotal(without_errors), 41234);
  // Text with no total line gives -1.
  EXPECT_EQ(ParseStraceTotal("strace: exec: No such file or directory\n"), -1);
}

TEST(ParseTest, CallgrindTotal) {
  // summary: wins over totals: even though totals: comes later.
  EXPECT_EQ(ParseCallgrindTotal("events: Ir\nfl=(1) a.c\n0 5\nsummary: 123456789\n"
                                "totals: 1\n"),
            123456789);
  EXPECT_EQ(ParseCallgrindTotal("events: Ir\ntotals: 4242\n"), 4242);
  // summary: with no number is skipped, and with no totals line the result is -1.
  EXPECT_EQ(ParseCallgrindTotal("events: Ir\nsummary:\n"), -1);
}

// The counters, where their tools are installed, count a real run.
TEST(CountTest, CountsARun) {
  TempDir dir;
  // Each check runs only where its tool is installed, so the test passes without them.
  if (HaveProgram("strace")) {
    const long calls = CountSystemCalls({"sh", "-c", "echo a > f; echo b > g"}, dir.path());
    EXPECT_GT(calls, 4);
    // A run that exits with 1 gives -1, not a count.
    EXPECT_EQ(CountSystemCalls({"sh", "-c", "exit 1"}, dir.path()), -1);
  }
  if (HaveProgram("valgrind")) {
    EXPECT_GT(CountInstructions({"/bin/true"}, dir.path()), 1000);
  }
}

}  // namespace
}  // namespace bench
