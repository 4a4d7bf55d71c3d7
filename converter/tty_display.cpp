#include "converter/tty_display.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "converter/panel.h"

namespace converter {

namespace {

// ---- Restoring the terminal when a signal ends the process ----
//
// The program's own handlers (if any) only note the signal so that the copy
// can stop between messages; a handler that asks to be reset after one use
// lets a second signal end the process at once. While the panel is shown,
// every handled signal goes through OnPanelSignal: it passes the signal on
// exactly as before, and whenever the signal is about to end the process
// (no handler, or the second one after a one-shot handler) it first writes
// the bytes that leave the terminal usable.

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

struct sigaction g_previous[3];
volatile sig_atomic_t g_handed_on[3];  // one-shot handler already used
bool g_installed = false;
int g_restore_fd = -1;
char g_restore_bytes[64];
size_t g_restore_length = 0;

int SignalIndex(int signal_number) {
  for (int i = 0; i < 3; ++i) {
    if (kSignals[i] == signal_number) return i;
  }
  return -1;
}

void RestoreAndDie(int signal_number) {
  size_t done = 0;
  while (done < g_restore_length) {
    const ssize_t n =
        write(g_restore_fd, g_restore_bytes + done, g_restore_length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal_number, &dfl, nullptr);
  raise(signal_number);  // delivered when this handler returns
}

extern "C" void OnPanelSignal(int signal_number, siginfo_t* info, void* context) {
  const int i = SignalIndex(signal_number);
  if (i < 0) return;
  const struct sigaction& prev = g_previous[i];
  const bool is_function = (prev.sa_flags & SA_SIGINFO)
                               ? prev.sa_sigaction != nullptr
                               : (prev.sa_handler != SIG_DFL &&
                                  prev.sa_handler != SIG_IGN);
  if (!is_function) {
    if (prev.sa_handler == SIG_DFL) RestoreAndDie(signal_number);
    return;
  }
  if (g_handed_on[i]) {
    RestoreAndDie(signal_number);
    return;
  }
  if (prev.sa_flags & SA_RESETHAND) g_handed_on[i] = 1;
  if (prev.sa_flags & SA_SIGINFO) {
    prev.sa_sigaction(signal_number, info, context);
  } else {
    prev.sa_handler(signal_number);
  }
}

void InstallSignalRestore(int fd, const std::string& bytes) {
  if (g_installed) return;
  g_restore_fd = fd;
  g_restore_length = std::min(bytes.size(), sizeof g_restore_bytes);
  std::memcpy(g_restore_bytes, bytes.data(), g_restore_length);
  for (int i = 0; i < 3; ++i) {
    g_handed_on[i] = 0;
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (!(g_previous[i].sa_flags & SA_SIGINFO) &&
        g_previous[i].sa_handler == SIG_IGN) {
      continue;  // ignored stays ignored
    }
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = OnPanelSignal;
    ours.sa_mask = g_previous[i].sa_mask;
    ours.sa_flags = SA_SIGINFO | (g_previous[i].sa_flags & SA_RESTART);
    sigaction(kSignals[i], &ours, nullptr);
  }
  g_installed = true;
}

void RemoveSignalRestore() {
  if (!g_installed) return;
  for (int i = 0; i < 3; ++i) {
    struct sigaction current;
    sigaction(kSignals[i], nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) || current.sa_sigaction != OnPanelSignal) {
      continue;  // not ours (ignored, or changed by someone else)
    }
    if (g_handed_on[i]) {
      // The one-shot handler was used: as it would have, reset to default.
      struct sigaction dfl;
      std::memset(&dfl, 0, sizeof dfl);
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      sigaction(kSignals[i], &dfl, nullptr);
    } else {
      sigaction(kSignals[i], &g_previous[i], nullptr);
    }
  }
  g_installed = false;
}

}  // namespace

TtyDisplay::TtyDisplay(int fd, int columns, int rows, bool colour)
    : fd_(fd),
      screen_(columns, rows),
      renderer_(&screen_, &player_),
      presenter_(colour),
      start_attribute_(screen_.attribute()) {}

TtyDisplay::~TtyDisplay() { Restore(); }

int TtyDisplay::MessageRow() const {
  return std::min(kMessageRow, screen_.rows());
}

void TtyDisplay::Emit(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing more to show
    done += static_cast<size_t>(n);
  }
}

void TtyDisplay::Show() { Emit(presenter_.Present(screen_)); }

void TtyDisplay::Start(const std::string& input_id,
                       const std::string& output_id) {
  if (started_) return;
  started_ = true;
  if (fd_ == STDOUT_FILENO) std::cout.flush();  // keep earlier output first
  InstallSignalRestore(fd_, "\x1b[0m\x1b[?25h\x1b[" +
                                std::to_string(MessageRow()) + ";1H");
  Emit(presenter_.Begin());
  DrawPanel(&renderer_);
  WriteAt(&screen_, kInputIdColumn, kInputIdRow, PanelIdentifier(input_id),
          kPanelTextAttribute);
  WriteAt(&screen_, kOutputIdColumn, kOutputIdRow, PanelIdentifier(output_id),
          kPanelTextAttribute);
  Show();
}

void TtyDisplay::SetTotal(int32_t total) { total_ = total > 0 ? total : 0; }

void TtyDisplay::ShowNumber(int32_t /*number*/) {
  if (!started_ || restored_) return;
  ++shown_;
  // A count that proves too low (messages added while the copy runs)
  // grows with the copy rather than going past 100%.
  const int32_t total = std::max(total_, shown_);
  WriteAt(&screen_, kProgressColumn, kCountRow, PanelCount(shown_, total),
          kPanelTextAttribute);
  WriteAt(&screen_, kProgressColumn, kBarRow, PanelBar(shown_, total),
          kPanelTextAttribute);
  Show();
}

void TtyDisplay::WriteMessageLine(const std::string& message) {
  // A line after a failure (its reason) goes below it, where the failure
  // left the cursor.
  screen_.MoveCursor(1, ended_ ? screen_.cursor_row() : MessageRow());
  screen_.set_attribute(kPanelTextAttribute);
  for (char c : message) {
    const unsigned char u = static_cast<unsigned char>(c);
    screen_.Put(u < 32 || u == 127 ? '?' : u);
  }
}

void TtyDisplay::KeepWarning() {
  if (!warned_) return;
  warned_ = false;
  screen_.MoveCursor(screen_.columns(), MessageRow());
  screen_.Put('\r');
  screen_.Put('\n');
}

void TtyDisplay::Fail(const std::string& message) {
  if (!started_ || restored_) {
    Emit(message + "\n");
    return;
  }
  KeepWarning();
  WriteMessageLine(message);
  screen_.Put('\r');
  screen_.Put('\n');
  screen_.set_attribute(start_attribute_);
  ended_ = true;
  Show();
}

void TtyDisplay::Warn(const std::string& message) {
  if (!started_ || restored_) {
    Emit(message + "\n");
    return;
  }
  // One row, replaced by the next warning: cut to the row, blank the rest.
  WriteMessageLine(message.substr(0, static_cast<size_t>(screen_.columns() - 1)));
  screen_.ClearToEndOfLine();
  screen_.set_attribute(start_attribute_);
  warned_ = true;
  Show();
}

void TtyDisplay::Finish(int32_t /*copied*/) {
  if (!started_ || restored_) return;
  // A kept warning leaves the cursor on the row below it (the same row
  // when the screen scrolled); what follows must not cover it.
  const bool kept = warned_;
  KeepWarning();
  screen_.set_attribute(start_attribute_);
  screen_.MoveCursor(1, kept ? screen_.cursor_row() : MessageRow());
  ended_ = true;
  Show();
}

// After Finish the cursor is at column 1 of the message row: each report
// line is written there and ended, so the lines stack up below the panel
// (the screen scrolls when they pass its last row).
void TtyDisplay::Report(const std::string& line) {
  if (!started_ || restored_ || !ended_) {
    Emit(line + "\n");
    return;
  }
  screen_.set_attribute(start_attribute_);
  for (char c : line.substr(0, static_cast<size_t>(screen_.columns() - 1))) {
    const unsigned char u = static_cast<unsigned char>(c);
    screen_.Put(u < 32 || u == 127 ? '?' : u);
  }
  screen_.Put('\r');
  screen_.Put('\n');
  Show();
}

void TtyDisplay::Restore() {
  if (!started_ || restored_) return;
  restored_ = true;
  if (!ended_) screen_.MoveCursor(1, MessageRow());
  Emit(presenter_.End(screen_));
  RemoveSignalRestore();
}

}  // namespace converter
