#include "converter/tty_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>

namespace converter {
namespace {

volatile std::sig_atomic_t g_noted_signal = 0;

extern "C" void NoteSignal(int signal_number) { g_noted_signal = signal_number; }

// What the display writes while a child process shows the panel on a pipe
// and is then hit by SIGTERM; `one_shot_handler` installs first, as the
// program does, a handler that only notes the signal and resets itself.
struct ChildRun {
  std::string written;
  int status = 0;
};

ChildRun RunChild(bool one_shot_handler) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (one_shot_handler) {
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = NoteSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART | SA_RESETHAND;
      sigaction(SIGTERM, &action, nullptr);
    }
    TtyDisplay display(fds[1], 80, 25);
    display.Start("FA", "FB");
    display.ShowNumber(3);
    raise(SIGTERM);
    if (g_noted_signal == SIGTERM) {
      // The program's handler saw the signal; a second one ends the run.
      (void)!write(fds[1], "NOTED", 5);
      raise(SIGTERM);
    }
    _exit(0);
  }
  close(fds[1]);
  ChildRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    run.written.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

const char kRestored[] = "\x1b[0m\x1b[?25h\x1b[25;1H";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() &&
         s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TtyDisplaySignalTest, DefaultSignalRestoresTheTerminalBeforeDying) {
  const ChildRun run = RunChild(false);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  EXPECT_NE(run.written.find("[ Input Msg Area ]"), std::string::npos);
  EXPECT_TRUE(EndsWith(run.written, kRestored));
}

TEST(TtyDisplaySignalTest, ProgramHandlerStillSeesTheFirstSignal) {
  const ChildRun run = RunChild(true);
  ASSERT_TRUE(WIFSIGNALED(run.status));
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  // The first signal reached the program's handler and changed nothing on
  // the terminal; the second ended the process after restoring it.
  EXPECT_TRUE(EndsWith(run.written, std::string("NOTED") + kRestored));
}

TEST(TtyDisplaySignalTest, RestorePutsTheProgramHandlerBack) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  struct sigaction before;
  sigaction(SIGHUP, &action, &before);
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TtyDisplay display(fds[1], 80, 25);
    display.Start("FA", "FB");
    struct sigaction during;
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_NE(during.sa_handler, NoteSignal);
    display.Restore();
    close(fds[1]);
    char buffer[4096];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
  }
  struct sigaction after;
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, NoteSignal);
  EXPECT_TRUE(after.sa_flags & SA_RESETHAND);
  sigaction(SIGHUP, &before, nullptr);
}

// The characters of one row of the panel, trailing blanks dropped.
std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    text.push_back(static_cast<char>(screen.Read(column, row).ch));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(TtyDisplayWarnTest, WarningsShareTheLastRowAndStayVisible) {
  const int null_fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(null_fd, 0);
  {
    TtyDisplay display(null_fd, 80, 25);
    display.Start("FA", "FB");
    const std::string panel_row_24 = RowText(display.screen(), 24);
    display.Warn("Unable to read message 12345");
    display.Warn("Unable to read message 7");
    // The second replaced the first, and nothing of the first is left.
    EXPECT_EQ(RowText(display.screen(), 25), "Unable to read message 7");
    EXPECT_EQ(RowText(display.screen(), 24), panel_row_24);
    // A failure that ends the run keeps the warning above it.
    display.Fail("Error: Unable to save message");
    EXPECT_EQ(RowText(display.screen(), 23), "Unable to read message 7");
    EXPECT_EQ(RowText(display.screen(), 24), "Error: Unable to save message");
    display.Restore();
  }
  {
    TtyDisplay display(null_fd, 80, 25);
    display.Start("FA", "FB");
    display.Warn("Unable to read message 3");
    display.Finish(2);
    // The cursor ends on the last row, below the warning.
    EXPECT_EQ(RowText(display.screen(), 24), "Unable to read message 3");
    EXPECT_EQ(display.screen().cursor_row(), 25);
    display.Restore();
  }
  close(null_fd);
}

// The report follows a normal end: its lines stack up below the panel and
// below a kept warning, the screen scrolling up as each one is ended.
TEST(TtyDisplayReportTest, ReportLinesStackBelowThePanel) {
  const int null_fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(null_fd, 0);
  for (const int rows : {25, 30}) {
    SCOPED_TRACE(rows);
    TtyDisplay display(null_fd, 80, rows);
    display.Start("FA", "FB");
    display.Warn("Unable to read message 3");
    display.Finish(2);
    display.Report("2 subjects cut to 71 characters");
    display.Report("1 cost dropped");
    // Warning on row 25, then two report lines: the cursor ends on row 28,
    // or on row 25 of a screen that had to scroll three times.
    const int last = std::min(rows, 28);
    EXPECT_EQ(display.screen().cursor_row(), last);
    EXPECT_EQ(display.screen().cursor_column(), 1);
    EXPECT_EQ(RowText(display.screen(), last - 1), "1 cost dropped");
    EXPECT_EQ(RowText(display.screen(), last - 2),
              "2 subjects cut to 71 characters");
    EXPECT_EQ(RowText(display.screen(), last - 3), "Unable to read message 3");
    display.Restore();
  }
  close(null_fd);
}

}  // namespace
}  // namespace converter
