// End-to-end runs of ferrit and spoolard over a *.MSG area in which one
// message file cannot be read: the message is named and skipped, the rest
// of the area goes through, and the run ends with its own status.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "msgbase/area.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgramAsOrdinaryUser;
using testsupport::ReadWholeFile;

class UnreadableMsgTest : public ::testing::Test {
 protected:
  UnreadableMsgTest() {
    root_ = fs::canonical(tmp_.path()).string();
    fs::create_directory(root_ + "/in");
    fs::create_directory(root_ + "/out");
    // The ordinary user reads the area and writes the output.
    chmod(root_.c_str(), 0755);
    chmod((root_ + "/out").c_str(), 0777);
  }

  // Messages 2 to 7 by subject; message 5's file is then closed to all
  // but root.
  void BuildInput() {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenArea(area, "F" + root_ + "/in"));
    for (int i = 2; i <= 7; ++i) {
      area->StartNewMessage();
      area->SetFromName("Sender " + std::to_string(i));
      area->SetSubject("Subject " + std::to_string(i));
      area->SetDateText("03-05-93");
      area->SetTimeText("14:20");
      area->PutLine("Text of message " + std::to_string(i));
      ASSERT_EQ(area->WriteMessage(), 0);
    }
    msgbase::CloseArea(area);
    ASSERT_EQ(chmod((root_ + "/in/5.msg").c_str(), 0), 0);
  }

  // Subjects of the messages of an area, by number.
  std::map<int32_t, std::string> Subjects(const std::string& dir) {
    std::map<int32_t, std::string> subjects;
    msgbase::Area area;
    if (!msgbase::OpenArea(area, "F" + dir)) return subjects;
    for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
      area->LoadHeader();
      subjects[area->CurrentNumber()] = area->GetSubject();
    }
    msgbase::CloseArea(area);
    return subjects;
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

TEST_F(UnreadableMsgTest, FerritSkipsItAndEndsWithSeven) {
  BuildInput();
  bool ran = false;
  ProgramResult r = RunProgramAsOrdinaryUser(
      FERRIT_BIN, {"F" + root_ + "/in", "F" + root_ + "/out"}, "/", &ran);
  if (!ran) GTEST_SKIP() << "cannot run ferrit as an ordinary user here: " << r.output;
  EXPECT_EQ(r.exit_code, 7) << r.output;
  EXPECT_EQ(r.output, "Unable to read message 5\n");
  // Five messages, renumbered from 2; none of them empty.
  std::map<int32_t, std::string> expected = {{2, "Subject 2"}, {3, "Subject 3"},
                                             {4, "Subject 4"}, {5, "Subject 6"},
                                             {6, "Subject 7"}};
  EXPECT_EQ(Subjects(root_ + "/out"), expected);
}

TEST_F(UnreadableMsgTest, SpoolardSkipsItAndEndsWithFive) {
  BuildInput();
  bool ran = false;
  std::string out = root_ + "/out/export.txt";
  ProgramResult r = RunProgramAsOrdinaryUser(SPOOLARD_BIN, {out, "F" + root_ + "/in"},
                                             "/", &ran);
  if (!ran) GTEST_SKIP() << "cannot run spoolard as an ordinary user here: " << r.output;
  EXPECT_EQ(r.exit_code, 5) << r.output;
  EXPECT_EQ(r.output, "Exporting to " + out +
                          "\nUnable to read message 5\n5 messages exported\n");
  std::string exported = ReadWholeFile(out);
  for (int i : {2, 3, 4, 6, 7}) {
    EXPECT_NE(exported.find("Message Number: " + std::to_string(i) + "\r\n"),
              std::string::npos)
        << i;
  }
  EXPECT_EQ(exported.find("Message Number: 5"), std::string::npos);
}

}  // namespace
