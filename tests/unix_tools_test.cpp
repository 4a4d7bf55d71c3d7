// End-to-end runs of the three programs as Unix tools: --help and
// --version, postello's exit statuses, failure lines on standard error
// with standard output unchanged, and what ferrit shows on a terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/ansi.h"
#include "converter/music.h"
#include "converter/panel.h"
#include "converter/screen.h"
#include "converter/terminal.h"
#include "msgbase/area.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"
#include "tests/terminal_view.h"

namespace {

using e2e::ProgramResult;
using e2e::kPostelloBanner;
using e2e::RunOnTerminal;
using e2e::RunProgram;
using e2e::RunProgramSplit;
using e2e::SplitResult;
using e2e::Emulate;
using e2e::TerminalView;
using testsupport::WriteWholeFile;

struct Program {
  const char* name;
  const char* bin;
};
const Program kPrograms[] = {
    {"ferrit", FERRIT_BIN}, {"postello", POSTELLO_BIN}, {"spoolard", SPOOLARD_BIN}};

// Each test gets a fresh temporary directory holding empty "area" and "in" subdirectories. root_
// is made canonical because several expected strings are built from Path() and compared with the
// absolute paths the programs print, such as postello's "erased" lines.
class UnixToolsTest : public ::testing::Test {
 protected:
  UnixToolsTest() {
    root_ = std::filesystem::canonical(tmp_.path()).string();
    std::filesystem::create_directory(Path("area"));
    std::filesystem::create_directory(Path("in"));
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile(Path(name), bytes);
  }
  SplitResult Run(const char* bin, const std::vector<std::string>& args) {
    return RunProgramSplit(bin, args, root_);
  }
  // Runs `bin` as an ordinary user when the tests run as root (root reads
  // and writes any file); false when that cannot be done here.
  bool RunUnprivileged(const char* bin, std::vector<std::string> args,
                       SplitResult* result) {
    // Without root, mode bits already apply, so a plain run tests the same thing.
    if (geteuid() != 0) {
      *result = Run(bin, args);
      return true;
    }
    // User 65534 must be able to pass through the temporary directory to reach the files the test
    // set up.
    if (chmod(root_.c_str(), 0755) != 0) return false;
    args.insert(args.begin(),
                {"--reuid=65534", "--regid=65534", "--clear-groups", bin});
    *result = RunProgramSplit("/usr/bin/setpriv", args, "/");
    // Runs with "/" as the working directory, so callers pass absolute paths. A failed setpriv
    // prints no postello banner, and a failed exec exits 127; either case reports that the program
    // did not run. Because the check is on postello's banner, only postello runs count as done
    // here.
    return result->exit_code != 127 && result->out.rfind(kPostelloBanner, 0) == 0;
  }
  // Stores `count` messages in the *.MSG area `dir` through the library.
  void FillArea(const std::string& dir, int count) {
    msgbase::Area area;
    // The "F" prefix opens a *.MSG area; the directory must already exist, and the constructor
    // creates "area". A failed ASSERT returns only from FillArea, not from the test.
    ASSERT_TRUE(msgbase::OpenArea(area, "F" + Path(dir)));
    for (int i = 0; i < count; ++i) {
      area->StartNewMessage();
      area->SetFromName("Sender");
      area->SetToName("All");
      area->SetSubject("Number " + std::to_string(i));
      area->PutLine("Text.");
      ASSERT_EQ(area->WriteMessage(), 0);
    }
    msgbase::CloseArea(area);
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

// ---- --help and --version ----

TEST_F(UnixToolsTest, HelpPrintsTheHelpTextAndVersionTheVersion) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    SplitResult help = Run(p.bin, {"--help"});
    ASSERT_EQ(help.exit_code, 0);
    // rfind with start 0 matches only at the beginning, so this checks that the help text starts
    // with "Usage: " and the program's name.
    ASSERT_EQ(help.out.rfind(std::string("Usage: ") + p.name, 0), 0u);
    // Both the short flag and --help placed after an area argument must give the same text as
    // --help alone, with nothing on standard error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"Fa", "--help"}}) {
      SplitResult r = Run(p.bin, args);
      EXPECT_EQ(r.exit_code, 0) << args.back();
      EXPECT_EQ(r.out, help.out) << args.back();
      EXPECT_EQ(r.err, "") << args.back();
    }
    SplitResult v = Run(p.bin, {"--version"});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.out, std::string(p.name) + " " + MSGBASE_VERSION + "\n");
    EXPECT_EQ(v.err, "");
  }
  // Nothing was run: no file was created or posted.
  EXPECT_TRUE(std::filesystem::is_empty(Path("area")));
}

// ---- postello's exit statuses, and its two streams ----

TEST_F(UnixToolsTest, PostelloStoredEndsWithZeroAndNothingMatchedWithFour) {
  Write("in/a.txt", "one\r\n");
  Write("in/b.txt", "two\r\n");
  // execv involves no shell, so the pattern reaches postello unexpanded and postello matches the
  // files itself; a.txt and b.txt give one "Message Saved" each.
  SplitResult r = Run(POSTELLO_BIN, {"in/*.txt", "/AFarea"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kPostelloBanner) + "Message Saved\nMessage Saved\n");
  EXPECT_EQ(r.err, "");

  // No matching file gives exit status 4, yet the banner still goes to standard output and only
  // the failure line goes to standard error.
  r = Run(POSTELLO_BIN, {"in/*.none", "/AFarea"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, kPostelloBanner);
  EXPECT_EQ(r.err, "No files match in/*.none\n");
}

TEST_F(UnixToolsTest, PostelloAreaThatCannotBeOpenedEndsWithTwo) {
  Write("in/a.txt", "one\r\n");
  Write("in/b.txt", "%AFno_such_area\r\ntwo\r\n");
  Write("in/c.txt", "three\r\n");
  // a is stored, b too (its %A counts from the next file), c finds no area.
  SplitResult r = Run(POSTELLO_BIN, {"/E", "in/*.txt", "/AFarea"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, std::string(kPostelloBanner) + "Message Saved\n" + Path("in/a.txt") +
                       " erased\nMessage Saved\n" + Path("in/b.txt") + " erased\n");
  EXPECT_EQ(r.err,
            "Unable to open msg base: Fno_such_area\n"
            "Fno_such_area: no such directory\n");
  // c.txt was not stored, so /E leaves it in place.
  EXPECT_TRUE(std::filesystem::exists(Path("in/c.txt")));
}

TEST_F(UnixToolsTest, PostelloUnreadableTextFileEndsWithThree) {
  Write("in/a.txt", "one\r\n");
  Write("in/b.txt", "secret\r\n");
  // Mode 0 makes b.txt unreadable to an ordinary user. Mode 0777 on the area lets user 65534 store
  // a.txt's message there.
  ASSERT_EQ(chmod(Path("in/b.txt").c_str(), 0), 0);
  ASSERT_EQ(chmod(Path("area").c_str(), 0777), 0);
  SplitResult r;
  if (!RunUnprivileged(POSTELLO_BIN, {Path("in/*.txt"), "/AF" + Path("area")}, &r)) {
    GTEST_SKIP() << "cannot run postello as an ordinary user here: " << r.err;
  }
  // a.txt is stored and b.txt cannot be opened, which gives exit status 3 with a single "Message
  // Saved".
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, std::string(kPostelloBanner) + "Message Saved\n");
  EXPECT_EQ(r.err, "Unable to open msg text file: " + Path("in/b.txt") + "\n");
}

TEST_F(UnixToolsTest, PostelloSaveFailureEndsWithThreeAndWinsOverTwo) {
  // The area's directory can be listed but not written to: the area opens
  // and the message cannot be saved.
  Write("in/a.txt", "one\r\n");
  Write("in/b.txt", "%AFno_such_area\r\n");
  Write("in/c.txt", "three\r\n");
  // Mode 0555 lets the area be listed and opened but refuses new files, so each save fails.
  ASSERT_EQ(chmod(Path("area").c_str(), 0555), 0);
  SplitResult r;
  if (!RunUnprivileged(POSTELLO_BIN, {Path("in/*.txt"), "/AF" + Path("area"), "/E"},
                       &r)) {
    GTEST_SKIP() << "cannot run postello as an ordinary user here: " << r.err;
  }
  // a.txt and b.txt both fail to save, and c.txt then meets the missing area from b.txt's %A. The
  // save failure's status 3 is what comes out, not 2.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, kPostelloBanner);
  EXPECT_EQ(r.err,
            "Error saving message\n"
            "Error saving message\n"
            "Unable to open msg base: Fno_such_area\n"
            "Fno_such_area: no such directory\n");
  // Nothing was stored, so nothing was erased.
  for (const char* name : {"in/a.txt", "in/b.txt", "in/c.txt"}) {
    EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
  }
}

// ---- spoolard and ferrit: failure lines on standard error ----

TEST_F(UnixToolsTest, SpoolardFailureLinesGoToStandardError) {
  FillArea("area", 2);
  // The output file's directory does not exist: exit status 3, after the "Exporting" line has
  // already gone to standard output.
  SplitResult r = Run(SPOOLARD_BIN, {"no/such/dir/out.txt", "Farea"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "Exporting to no/such/dir/out.txt\n");
  EXPECT_EQ(r.err, "Unable to create output file\nno/such/dir/out.txt: no such directory\n");

  // An input area that cannot be opened gives status 4, which is distinct from the output-file
  // status 3.
  r = Run(SPOOLARD_BIN, {"out.txt", "Fno_such_area"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "Exporting to out.txt\n");
  EXPECT_EQ(r.err, "Unable to open message base\nFno_such_area: no such directory\n");

  // A device is written as it is, not replaced.
  r = Run(SPOOLARD_BIN, {"/dev/full", "Farea"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "Exporting to /dev/full\n");
  EXPECT_EQ(r.err, "Error in output file\n/dev/full: disk full\n");

  r = Run(SPOOLARD_BIN, {"out.txt", "Farea"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Exporting to out.txt\n2 messages exported\n");
  EXPECT_EQ(r.err, "");

  // Both streams into one pipe keep their order.
  ProgramResult merged = RunProgram(SPOOLARD_BIN, {"out.txt", "Fno_such_area"}, root_);
  EXPECT_EQ(merged.output,
            "Exporting to out.txt\nUnable to open message base\n"
            "Fno_such_area: no such directory\n");
}

TEST_F(UnixToolsTest, FerritFailureLinesGoToStandardError) {
  FillArea("area", 1);
  struct Case {
    std::vector<std::string> args;
    int code;
    // Expected exit status and the exact standard error text; standard output must stay empty in
    // every case.
    const char* err;
  } cases[] = {
      {{"Fno_such_area", "Fout"}, 4,
       "Unable to open input message base\nFno_such_area: no such directory\n"},
      {{"Farea", "Xout"}, 5,
       "Unable to open/create output message base\nXout: unknown format letter\n"},
      {{"Farea", "Fno_such_dir"}, 5,
       "Unable to open/create output message base\nFno_such_dir: no such directory\n"},
  };
  for (const Case& c : cases) {
    SplitResult r = Run(FERRIT_BIN, c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
  }
}

// ---- ferrit on a terminal ----

// The panel as ferrit draws it on a screen of `rows` rows, with both
// identifiers and the progress after the last message written in.
converter::Screen ExpectedPanel(int rows, const std::string& input_id,
                                const std::string& output_id, int32_t done,
                                int32_t total) {
  // The expected screen is built with the converter's own drawing code. The panel comparison
  // therefore checks placement and content against the library rather than against hand-written
  // rows.
  converter::Screen screen(80, rows);
  converter::MusicPlayer player;
  converter::AnsiRenderer renderer(&screen, &player);
  // The frame is drawn first, then both identifiers, the count and the bar are written over it, as
  // they stand after the last message.
  converter::DrawPanel(&renderer);
  using converter::kPanelTextAttribute;
  converter::WriteAt(&screen, converter::kInputIdColumn, converter::kInputIdRow,
                     converter::PanelIdentifier(input_id), kPanelTextAttribute);
  converter::WriteAt(&screen, converter::kOutputIdColumn, converter::kOutputIdRow,
                     converter::PanelIdentifier(output_id), kPanelTextAttribute);
  converter::WriteAt(&screen, converter::kProgressColumn, converter::kCountRow,
                     converter::PanelCount(done, total), kPanelTextAttribute);
  converter::WriteAt(&screen, converter::kProgressColumn, converter::kBarRow,
                     converter::PanelBar(done, total), kPanelTextAttribute);
  return screen;
}

// Converts each cell to UTF-8, using the wide code point when set and otherwise the CP437
// character mapped to Unicode. The result matches the form of TerminalView::Row, so rows compare
// as plain strings.
std::string ScreenRow(const converter::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    const converter::Cell cell = screen.Read(column, row);
    converter::AppendUtf8(cell.wide != 0 ? cell.wide : converter::Cp437ToUnicode(cell.ch),
                          &text);
  }
  return text;
}

TEST_F(UnixToolsTest, FerritDrawsTheWholePanelOnAnEightyByTwentyFourTerminal) {
  std::filesystem::create_directory(Path("copy"));
  FillArea("area", 3);  // numbers 2, 3, 4
  ProgramResult r = RunOnTerminal(FERRIT_BIN, {"Farea", "Fcopy"}, root_, 80, 24,
                                  {"TERM=xterm-256color", "NO_COLOR"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  TerminalView view = Emulate(r.output, 80, 24);
  // A panel that fits draws without scrolling, so emulated row N is screen row N.
  EXPECT_EQ(view.scrolled, 0);
  converter::Screen expected = ExpectedPanel(24, "Farea", "Fcopy", 3, 3);
  for (int row = 1; row <= converter::kPanelRows; ++row) {
    EXPECT_EQ(view.Row(row), ScreenRow(expected, row)) << "row " << row;
  }
  EXPECT_EQ(view.Row(24), std::string(80, ' '));
  // Colours on, and the terminal left with colours reset and the cursor
  // shown at the start of the last row.
  EXPECT_NE(r.output.find("\x1b[0;92;40m"), std::string::npos);
  // Cursor to row 24, column 1, attributes reset to normal, then the cursor shown again.
  const std::string tail = "\x1b[24;1H\x1b[0m\x1b[?25h";
  ASSERT_GE(r.output.size(), tail.size());
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
}

TEST_F(UnixToolsTest, FerritOnATerminalWithoutCursorControlOrColour) {
  std::filesystem::create_directory(Path("copy"));
  FillArea("area", 1);
  struct Case {
    std::vector<std::string> env;
    int columns, rows;
    bool panel;
  } cases[] = {
      {{"TERM=dumb"}, 80, 24, false},
      {{"TERM"}, 80, 24, false},  // unset
      {{"TERM=no-such-terminal"}, 80, 24, false},
      {{"TERM=xterm"}, 80, 23, false},  // one row too few
      {{"TERM=xterm"}, 79, 24, false},
      {{"TERM=xterm", "NO_COLOR=1"}, 80, 24, true},
  };
  for (const Case& c : cases) {
    const std::string what = c.env[0] + " " + std::to_string(c.columns) + "x" +
                             std::to_string(c.rows);
    ProgramResult r = RunOnTerminal(FERRIT_BIN, {"Farea", "Fcopy"}, root_, c.columns,
                                    c.rows, c.env);
    EXPECT_EQ(r.exit_code, 0) << what;
    if (!c.panel) {
      // Nothing at all on the terminal, not even a cursor or reset sequence.
      EXPECT_EQ(r.output, "") << what;  // not one escape byte
      continue;
    }
    // NO_COLOR: the panel without a single colour sequence.
    TerminalView view = Emulate(r.output, c.columns, c.rows);
    converter::Screen expected = ExpectedPanel(c.rows, "Farea", "Fcopy", 1, 1);
    for (int row = 1; row <= converter::kPanelRows; ++row) {
      EXPECT_EQ(view.Row(row), ScreenRow(expected, row)) << what << " row " << row;
    }
    // Walks every CSI sequence, ending each at its first final letter among H, J, h, l and m. A
    // sequence ending in 'm' must be the plain reset "\x1b[0m", so no colour is ever set.
    for (size_t at = r.output.find("\x1b["); at != std::string::npos;
         at = r.output.find("\x1b[", at + 1)) {
      size_t end = r.output.find_first_of("HJhlm", at + 2);
      ASSERT_NE(end, std::string::npos);
      const std::string sequence = r.output.substr(at, end - at + 1);
      EXPECT_TRUE(sequence == "\x1b[0m" || r.output[end] != 'm') << what;
    }
  }
  // On a failure, a terminal without cursor control still gets the line.
  ProgramResult r = RunOnTerminal(FERRIT_BIN, {"Fno_such_area", "Fcopy"}, root_, 80,
                                  24, {"TERM=dumb"});
  EXPECT_EQ(r.exit_code, 4);
  // Both lines arrive on the terminal, with each newline turned into "\r\n" by the
  // pseudo-terminal's output processing.
  EXPECT_EQ(r.output,
            "Unable to open input message base\r\nFno_such_area: no such directory\r\n");
}

}  // namespace
