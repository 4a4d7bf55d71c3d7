// ferrit's panel as a terminal shows it: the program runs inside tmux at
// 80x24 and 120x40, and the test reads the screen tmux kept when it ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/area.h"
#include "testsupport/temp_dir.h"

namespace {

// Runs a shell command; its standard output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PanelTmuxTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) {
      GTEST_SKIP() << "tmux is not installed (scripts/peers.sh installs it)";
    }
    root_ = std::filesystem::canonical(tmp_.path()).string();
    socket_ = "msgbase-panel-" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!socket_.empty()) Shell("tmux -L " + socket_ + " kill-server 2>/dev/null");
  }

  void FillArea(const std::string& dir, int count) {
    std::filesystem::create_directories(root_ + "/" + dir);
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenArea(area, "F" + root_ + "/" + dir));
    for (int i = 0; i < count; ++i) {
      area->StartNewMessage();
      area->SetFromName("Sender");
      area->SetToName("All");
      area->SetSubject("Subject");
      area->PutLine("Text.");
      ASSERT_EQ(area->WriteMessage(), 0);
    }
    msgbase::CloseArea(area);
  }

  // Runs ferrit in a tmux window of the given size; the screen it leaves,
  // one string per row.
  std::vector<std::string> RunFerrit(const std::vector<std::string>& args,
                                     int columns, int rows) {
    const std::string conf = root_ + "/tmux.conf";
    testsupport::WriteWholeFile(conf, "set -g status off\n");
    // After ferrit the shell notes its status in a file and waits, writing
    // nothing, so the screen stays as ferrit left it.
    const std::string status_file = root_ + "/status";
    std::string command = "cd " + Quoted(root_) + " && " + FERRIT_BIN;
    for (const std::string& a : args) command += " " + Quoted(a);
    command += "; echo $? > " + Quoted(status_file) + "; sleep 60";
    const std::string tmux = "tmux -L " + socket_ + " -f " + Quoted(conf) + " ";
    Shell(tmux + "new-session -d -x " + std::to_string(columns) + " -y " +
          std::to_string(rows) + " " + Quoted(command));
    for (int i = 0; i < 400 && !std::filesystem::exists(status_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    exit_status_ = testsupport::ReadWholeFile(status_file);
    std::vector<std::string> screen = Lines(Shell(tmux + "capture-pane -p"));
    Shell(tmux + "kill-server 2>/dev/null");
    return screen;
  }

  testsupport::TempDir tmp_;
  std::string root_;
  std::string socket_;
  std::string exit_status_;
};

TEST_P(PanelTmuxTest, ShowsTheIdentifiersAsTypedTheProgressAndTheVersion) {
  const auto [columns, rows] = GetParam();
  FillArea("Mail_In", 3);
  std::filesystem::create_directories(root_ + "/Jam_Out");
  // A long output identifier: shortened in the middle, its end kept.
  const std::string output = "J" + root_ + "/Jam_Out/General_Chat";
  ASSERT_GT(output.size(), 28u);
  std::vector<std::string> screen = RunFerrit({"FMail_In", output}, columns, rows);
  EXPECT_EQ(exit_status_, "0\n");
  ASSERT_GE(screen.size(), 23u);
  // Each row holds the panel's 79 columns, and no more than the window.
  for (int r = 0; r < 23; ++r) {
    EXPECT_NE(screen[r].find("\xE2\x96\x91"), std::string::npos) << r;  // light shade
  }
  EXPECT_NE(screen[3].find("\xE2\x95\x91 FMail_In "), std::string::npos) << screen[3];
  EXPECT_EQ(screen[3].find("MAIL_IN"), std::string::npos);
  const std::string shortened =
      output.substr(0, 13) + "\xE2\x80\xA6" + output.substr(output.size() - 14);
  EXPECT_NE(screen[11].find(" " + shortened + " "), std::string::npos) << screen[11];
  EXPECT_NE(screen[11].find("General_Chat"), std::string::npos);
  // "n of N", the percentage and a full bar.
  EXPECT_NE(screen[19].find(" 3 of 3 "), std::string::npos) << screen[19];
  EXPECT_NE(screen[19].find("100% "), std::string::npos) << screen[19];
  std::string bar;
  for (int i = 0; i < 28; ++i) bar += "\xE2\x96\x88";  // full block
  EXPECT_NE(screen[20].find(" " + bar + " "), std::string::npos) << screen[20];
  // One version: the one --version prints.
  EXPECT_NE(screen[16].find(std::string("Ferrit version ") + MSGBASE_VERSION),
            std::string::npos)
      << screen[16];
  // The box lines keep a blank on both sides of their text.
  EXPECT_NE(screen[4].find("\xE2\x95\x91  mail area converter  \xE2\x95\x91"),
            std::string::npos)
      << screen[4];
}

TEST_P(PanelTmuxTest, ShowsWhyTheInputCouldNotBeOpened) {
  const auto [columns, rows] = GetParam();
  std::vector<std::string> screen =
      RunFerrit({"FNo_Such_Folder/Mail", "Fout"}, columns, rows);
  EXPECT_EQ(exit_status_, "4\n");
  std::string all;
  for (const std::string& line : screen) all += line + "\n";
  EXPECT_NE(all.find("Unable to open input message base\n"
                     "FNo_Such_Folder/Mail: no such directory\n"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("FNo_Such_Folder/Mail "), std::string::npos);  // in its box
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelTmuxTest,
                         ::testing::Values(std::make_pair(80, 24),
                                           std::make_pair(120, 40)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
