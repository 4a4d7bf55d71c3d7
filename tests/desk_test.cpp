// The three programs as a new user meets them on a Linux desk: why a run
// failed, an existing export never lost, areas created where they are
// named, postello's statuses, --help, and spoolard's console lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"

namespace {

using e2e::ProgramResult;
using e2e::kPostelloBanner;
using e2e::RunOnTerminal;
using e2e::RunProgram;
using e2e::RunProgramSplit;
using e2e::SplitResult;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class DeskTest : public ::testing::Test {
 protected:
  // root_ is the canonical path of the temporary directory, with symbolic links resolved, so the
  // absolute paths that the programs print match the strings built by Path(...) exactly.
  DeskTest() { root_ = std::filesystem::canonical(tmp_.path()).string(); }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile(Path(name), bytes);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(Path(name)); }
  // Runs with root_ as the working directory, so a relative name such as "out.txt" or "Fplain.txt"
  // is taken as a user in that folder would type it; standard output and standard error come back
  // apart, in out and err.
  SplitResult Run(const char* bin, const std::vector<std::string>& args) {
    return RunProgramSplit(bin, args, root_);
  }
  void MakeDir(const std::string& name) {
    std::filesystem::create_directories(Path(name));
  }
  // The names in a folder, so that a test sees any file left behind.
  std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(dir))) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  // Stores `count` messages in the *.MSG area `dir` through the library.
  void FillArea(const std::string& dir, int count) {
    msgbase::Area area;
    MakeDir(dir);
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, "F" + Path(dir)));
    for (int i = 1; i <= count; ++i) {
      area->StartNewMessage();
      area->SetFromName("Sender");
      area->SetToName("All");
      area->SetSubject("Number " + std::to_string(i));
      for (int line = 0; line < 10; ++line) {
        area->PutLine("A line of text that makes the export of this message longer.");
      }
      ASSERT_EQ(area->WriteMessage(), 0);
    }
    msgbase::CloseArea(area);
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

// ---- spoolard never loses an existing output ----

TEST_F(DeskTest, SpoolardWithAMistypedAreaLeavesTheOutputAsItWas) {
  MakeDir("work");
  // 1612 'x' bytes look like no export, so the byte comparison below shows the file was not
  // rewritten, not even with the same text.
  const std::string old_export(1612, 'x');
  WriteWholeFile(Path("work/keep.txt"), old_export);
  // Status 4 is the open failure. stdout shows that the output is named before the area is tried,
  // yet keep.txt must still hold its old bytes afterwards.
  SplitResult r = RunProgramSplit(SPOOLARD_BIN, {"keep.txt", "Ffido_typo"}, Path("work"));
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "Exporting to keep.txt\n");
  EXPECT_EQ(r.err, "Unable to open message base\nFfido_typo: no such directory\n");
  EXPECT_EQ(ReadWholeFile(Path("work/keep.txt")), old_export);
  // Comparing the whole set of names catches any temporary file left beside the output.
  EXPECT_EQ(Names("work"), std::set<std::string>{"keep.txt"});
}

TEST_F(DeskTest, SpoolardFailingMidwayLeavesTheOldFileAndNoTemporary) {
  FillArea("area", 40);  // about 40 x 700 bytes of export
  MakeDir("work");
  const std::string old_export = "the export of yesterday\r\n";
  WriteWholeFile(Path("work/keep.txt"), old_export);
  // No file may grow past 4000 bytes: the new export fails on the way.
  ProgramResult r = RunProgram(SPOOLARD_BIN, {"keep.txt", "F" + Path("area")},
                               Path("work"), 4000);
  // Status 3 with the reason "disk full" after the output's name; the old export must survive and
  // no other file may remain, so a failed export cannot take keep.txt's place.
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_NE(r.output.find("Error in output file\nkeep.txt: disk full\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadWholeFile(Path("work/keep.txt")), old_export);
  EXPECT_EQ(Names("work"), std::set<std::string>{"keep.txt"});
}

TEST_F(DeskTest, SpoolardReplacesTheOutputWhenTheExportEnds) {
  FillArea("area", 2);
  Write("keep.txt", "old\r\n");
  // 0640 is set so that the mode check below shows the new export kept the old file's permissions.
  chmod(Path("keep.txt").c_str(), 0640);
  SplitResult r = Run(SPOOLARD_BIN, {"keep.txt", "F" + Path("area")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Off a terminal: no bare message numbers, the path as typed.
  EXPECT_EQ(r.out, "Exporting to keep.txt\n2 messages exported\n");
  EXPECT_EQ(r.err, "");
  const std::string exported = Read("keep.txt");
  // rfind(..., 0) == 0 tests that the export begins with a rule of 74 dashes followed by "Message
  // Number: 2", the first message of this area as the library numbers it.
  EXPECT_EQ(exported.rfind(std::string(74, '-') + "\r\nMessage Number: 2\r\n", 0), 0u);
  EXPECT_NE(exported.find("Subj: Number 2\r\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(Path("keep.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the old file's permissions

  // Status 5: the export is complete but for the named message, so it
  // takes the output's place too.
  Write("area/9.msg", "abc");  // far too short for a message header
  r = Run(SPOOLARD_BIN, {"keep.txt", "F" + Path("area")});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err, "Unable to read message 9\n");
  EXPECT_EQ(Read("keep.txt"), exported);
  EXPECT_EQ(Names(""), (std::set<std::string>{"area", "keep.txt"}));
}

TEST_F(DeskTest, SpoolardShowsItsProgressOnOneLineOnATerminal) {
  FillArea("area", 3);
  // On an 80x24 terminal with TERM=xterm, each line of output ends in "\r\n". Each progress line
  // starts with "\r", so it overwrites the previous one.
  ProgramResult r = RunOnTerminal(SPOOLARD_BIN, {"Out.txt", "F" + Path("area")},
                                  root_, 80, 24, {"TERM=xterm"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Exporting to Out.txt\r\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\rMessage 2: 1 of 3\rMessage 3: 2 of 3\rMessage 4: 3 of 3\r\n"
                          "3 messages exported"),
            std::string::npos)
      << r.output;
  // A failure line starts a line of its own; the progress goes on below it.
  Write("area/3.msg", "abc");
  r = RunOnTerminal(SPOOLARD_BIN, {"Out.txt", "F" + Path("area")}, root_, 80, 24,
                    {"TERM=xterm"});
  EXPECT_EQ(r.exit_code, 5) << r.output;
  EXPECT_NE(r.output.find("\rMessage 2: 1 of 3\r\nUnable to read message 3\r\n"
                          "\rMessage 4: 2 of 3\r\n2 messages exported"),
            std::string::npos)
      << r.output;
}

// ---- every failure line is followed by its reason ----

TEST_F(DeskTest, FailuresSayWhy) {
  MakeDir("areas");
  Write("plain.txt", "not a folder\n");
  MakeDir("damaged");
  // A header file of 24 'X' bytes, beside empty text and index files, is the area that the last
  // case expects to be reported as damaged with status 100.
  Write("damaged/general.jhr", std::string(24, 'X'));
  Write("damaged/general.jdt", "");
  Write("damaged/general.jdx", "");
  const struct {
    std::string id;
    std::string reason;
  } cases[] = {
      {"Fno_such_folder", "no such directory"},
      {"J" + Path("no/such/jam/general"), "no such directory"},
      {"Jplain.txt/general", "not a directory"},
      {"Fplain.txt", "not a directory"},
      {"Xareas", "unknown format letter"},
      {"H201areas", "board must be 1 to 200"},
      {"H000areas", "board must be 1 to 200"},
      {"E1001areas", "area must be 1 to 1000"},
      {"Jdamaged/general", "damaged area (status 100)"},
  };
  // Every case is tried both as spoolard's area and as ferrit's input area. Each gives status 4
  // and the same reason line after the program's own first error line. H201 and H000 fall outside
  // boards 1 to 200, and E1001 is outside areas 1 to 1000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string reason = c.id + ": " + c.reason + "\n";
    SplitResult r = Run(SPOOLARD_BIN, {"out.txt", c.id});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.err, "Unable to open message base\n" + reason);
    r = Run(FERRIT_BIN, {c.id, "Fareas"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.err, "Unable to open input message base\n" + reason);
  }
  // The output side of ferrit and the area of postello: the directory a
  // new area goes in must exist.
  Write("note.txt", "Hello\r\n");
  // When the output side cannot be opened or created, ferrit ends with 5, not the 4 it gives for
  // its input side; postello gives 2 for its area.
  SplitResult r = Run(FERRIT_BIN, {"Fareas", "Jmissing/general"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.err,
            "Unable to open/create output message base\n"
            "Jmissing/general: no such directory\n");
  r = Run(POSTELLO_BIN, {"note.txt", "/AE0001missing"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "Unable to open msg base: E0001missing\nE0001missing: no such directory\n");
  // None of the spoolard runs above could open its area, and none of them left an out.txt behind.
  EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
}

TEST_F(DeskTest, AnAreaThatMayNotBeReadSaysPermissionDenied) {
  FillArea("closed", 1);
  chmod(Path("closed").c_str(), 0700);
  std::vector<std::string> args = {"out.txt", "F" + Path("closed")};
  SplitResult r;
  // Root can read every file, so the check would pass under root. setpriv runs spoolard as uid and
  // gid 65534 with no supplementary groups instead. root_ is opened to everyone so that user can
  // reach it, while "closed" (0700) stays shut. The test is skipped if setpriv is absent (127) or
  // spoolard never printed its first line.
  if (geteuid() == 0) {
    // Root reads every file: run as nobody, who may not enter the folder.
    chmod(root_.c_str(), 0777);
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                               SPOOLARD_BIN});
    r = RunProgramSplit("/usr/bin/setpriv", args, root_);
    if (r.exit_code == 127 || r.out.rfind("Exporting to", 0) != 0) {
      GTEST_SKIP() << "cannot run spoolard as an ordinary user here: " << r.err;
    }
  } else {
    r = Run(SPOOLARD_BIN, args);
  }
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, "Unable to open message base\nF" + Path("closed") +
                       ": permission denied\n");
}

// ---- writers create what the user names ----

TEST_F(DeskTest, PostelloCreatesANewAreaOfEveryFormat) {
  MakeDir("jam");
  MakeDir("squish");
  MakeDir("hudson");
  MakeDir("ezy");
  // The "%S" line gives the subject; the export shows the underscore as a space ("Subj: First
  // post").
  Write("note.txt", "%SFirst_post\r\nHello, new area.\r\n");
  const struct {
    std::string id;
    std::vector<std::string> files;  // made by the creation
  } cases[] = {
      {"J" + Path("jam/general"), {"jam/general.jhr", "jam/general.jdt", "jam/general.jdx"}},
      {"S" + Path("squish/general"), {"squish/general.sqd", "squish/general.sqi"}},
      {"H001" + Path("hudson"), {"hudson/msginfo.bbs", "hudson/msghdr.bbs"}},
      {"E0150" + Path("ezy"), {"ezy/area2/msgh150.bbs", "ezy/area2/msgt150.bbs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    SplitResult r = Run(POSTELLO_BIN, {"note.txt", "/A" + c.id});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kPostelloBanner) + "Message Saved\n");
    EXPECT_EQ(r.err, "");
    for (const std::string& f : c.files) {
      EXPECT_TRUE(std::filesystem::exists(Path(f))) << f;
    }
    // The new area holds the message.
    r = Run(SPOOLARD_BIN, {"out.txt", c.id});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(Read("out.txt").find("Subj: First post\r\n\r\nHello, new area.\r\n"),
              std::string::npos)
        << Read("out.txt");
  }
}

TEST_F(DeskTest, ReadersCreateNothing) {
  MakeDir("ezy");
  // The Ezy area does not exist. The reader reports "no such area" and the directory must stay
  // empty, so reading never creates files.
  SplitResult r = Run(SPOOLARD_BIN, {"out.txt", "E0001" + Path("ezy")});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, "Unable to open message base\nE0001" + Path("ezy") + ": no such area\n");
  EXPECT_TRUE(std::filesystem::is_empty(Path("ezy")));
}

// ---- postello's statuses ----

TEST_F(DeskTest, PostelloUnknownSwitchPrintsTheUsageAndEndsWithOne) {
  MakeDir("area");
  Write("note.txt", "Hello\r\n");
  // The run without arguments gives the reference usage text; an unknown switch must print the
  // same stdout, exit with 1 and post nothing.
  SplitResult usage = Run(POSTELLO_BIN, {});
  ASSERT_EQ(usage.exit_code, 1);
  SplitResult r = Run(POSTELLO_BIN, {"note.txt", "/AFarea", "/Q"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, usage.out);
  EXPECT_EQ(r.err, "Invalid cmd line param: /Q\n");
  EXPECT_TRUE(std::filesystem::is_empty(Path("area")));  // nothing posted
}

TEST_F(DeskTest, PostelloPatternWithoutMatchEndsWithFour) {
  MakeDir("area");
  // "in" does not exist, so the pattern matches nothing. That gives status 4 with only the banner
  // on stdout.
  SplitResult r = Run(POSTELLO_BIN, {"in/*.txt", "/AFarea"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, kPostelloBanner);
  EXPECT_EQ(r.err, "No files match in/*.txt\n");
  // Without a pattern the default file is looked for.
  r = Run(POSTELLO_BIN, {"/AFarea"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, "No files match Postello.Txt\n");
}

// ---- --help ----

TEST_F(DeskTest, HelpShowsLinuxPathsStatusesAndTheManual) {
  // Each listed status must appear after the "Exit status:" heading as a line starting with two
  // spaces, the number and two more spaces.
  const struct {
    const char* name;
    const char* bin;
    std::vector<int> statuses;
  } programs[] = {{"ferrit", FERRIT_BIN, {0, 1, 4, 5, 6, 7}},
                  {"postello", POSTELLO_BIN, {0, 1, 2, 3, 4}},
                  {"spoolard", SPOOLARD_BIN, {0, 1, 3, 4, 5}}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    SplitResult r = Run(p.bin, {"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string("Usage: ") + p.name + " ", 0), 0u) << r.out;
    for (const char* id : {"F/var/spool/fido/netmail", "J/var/spool/fido/jam/general",
                           "S/var/spool/fido/squish/general", "H001/var/spool/fido/hudson",
                           "E0001/var/spool/fido/ezy"}) {
      EXPECT_NE(r.out.find(id), std::string::npos) << id;
    }
    // ":\\" catches a drive-letter path such as one from DOS.
    EXPECT_EQ(r.out.find(":\\"), std::string::npos) << "a DOS path in " << r.out;
    const size_t statuses = r.out.find("\nExit status:\n");
    ASSERT_NE(statuses, std::string::npos);
    for (int s : p.statuses) {
      EXPECT_NE(r.out.find("\n  " + std::to_string(s) + "  ", statuses), std::string::npos)
          << s;
    }
    EXPECT_NE(r.out.find(std::string("\nSee man ") + p.name + ".\n"), std::string::npos);
    // It fits a terminal of 80 columns.
    size_t start = 0;
    // Measures every line ended by '\n'; any text after the last newline is not checked.
    for (size_t end = r.out.find('\n'); end != std::string::npos;
         start = end + 1, end = r.out.find('\n', start)) {
      EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
    }
    // The usage block of a run without arguments stays as it always was.
    SplitResult usage = Run(p.bin, {});
    EXPECT_EQ(usage.exit_code, 1);
    EXPECT_EQ(usage.out.find("Usage: "), std::string::npos);
  }
}

}  // namespace
