// End-to-end runs of ferrit and spoolard over areas in which messages
// cannot be read (a *.MSG file closed to the user, damaged JAM records):
// each such message is named and skipped, the rest of the area goes
// through, and the run ends with its own status. Writers refuse areas
// whose records disagree with their files and leave them as they are.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/coding.h"
#include "testsupport/temp_dir.h"
#include "tests/numbered_messages.h"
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

// --- damaged JAM and Squish areas ---

using e2e::RunProgram;
using testsupport::WriteWholeFile;

uint32_t U32At(const std::string& bytes, size_t at) {
  return msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

void PutU32At(std::string& bytes, size_t at, uint32_t v) {
  msgbase::EncodeU32(reinterpret_cast<uint8_t*>(&bytes[at]), v);
}

class DamagedJamSquishTest : public ::testing::Test {
 protected:
  DamagedJamSquishTest() : root_(fs::canonical(tmp_.path()).string()) {}

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // Four messages with subjects "Subject 1".."Subject 4" and texts
  // "Text of message n".
  void MakeArea(const std::string& id) { e2e::StoreNumbered(id, 4, "Subject"); }

  // The numbers spoolard lists on the console, and the lines it reports.
  static std::string ConsoleAfterHeader(const std::string& output) {
    size_t at = output.find("\n\n\n");
    return at == std::string::npos ? output : output.substr(at + 3);
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

TEST_F(DamagedJamSquishTest, JamMessagesThatCannotBeReadAreNamedByBothPrograms) {
  // Damage to the records of the four messages of a JAM area; `jdx` entry
  // k leads to message k + 1.
  using Damage = std::function<void(std::string& jhr, std::string& jdx, std::string& jdt)>;
  struct Case {
    const char* name;
    Damage damage;
    std::string listed;  // what spoolard puts on the console after its header
    int spoolard, ferrit;
    int copied;  // messages ferrit stores
  };
  const auto header = [](const std::string& jdx, int k) { return U32At(jdx, k * 8 + 4); };
  const std::string second =
      "1\nUnable to read message 2\n3\n4\n";
  const std::vector<Case> cases = {
      {"header without signature",
       [&](std::string& jhr, std::string& jdx, std::string&) { jhr[header(jdx, 1)] = 'X'; },
       second, 5, 7, 3},
      {"zeroed header",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         std::fill(jhr.begin() + header(jdx, 1), jhr.begin() + header(jdx, 1) + 76, '\0');
       },
       second, 5, 7, 3},
      {"text offset past the end",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         PutU32At(jhr, header(jdx, 1) + 60, 0x10000000);
       },
       second, 5, 7, 3},
      {"text length past the end",
       [&](std::string& jhr, std::string& jdx, std::string&) {
         PutU32At(jhr, header(jdx, 1) + 64, 0x10000000);
       },
       second, 5, 7, 3},
      {"index entry past the end",
       [&](std::string&, std::string& jdx, std::string&) { PutU32At(jdx, 12, 0x10000000); },
       second, 5, 7, 3},
      {"header file cut short",
       [&](std::string& jhr, std::string& jdx, std::string&) { jhr.resize(header(jdx, 3) + 30); },
       "1\n2\n3\nUnable to read message 4\n", 5, 7, 3},
      {"text file cut short",
       [&](std::string&, std::string&, std::string& jdt) { jdt.resize(jdt.size() / 2); },
       "1\n2\nUnable to read message 3\nUnable to read message 4\n", 5, 7, 2},
      {"empty text file",
       [&](std::string&, std::string&, std::string& jdt) { jdt.clear(); },
       "Unable to read message 1\nUnable to read message 2\n"
       "Unable to read message 3\nUnable to read message 4\n",
       5, 7, 0},
      // A deleted message is passed over without a word.
      {"deleted entry",
       [&](std::string&, std::string& jdx, std::string&) {
         PutU32At(jdx, 8, 0xFFFFFFFF);
         PutU32At(jdx, 12, 0xFFFFFFFF);
       },
       "1\n3\n4\n", 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    root_ = fs::canonical(dir.path()).string();
    MakeArea("J" + Path("in"));
    std::string jhr = ReadWholeFile(Path("in.jhr"));
    std::string jdx = ReadWholeFile(Path("in.jdx"));
    std::string jdt = ReadWholeFile(Path("in.jdt"));
    c.damage(jhr, jdx, jdt);
    WriteWholeFile(Path("in.jhr"), jhr);
    WriteWholeFile(Path("in.jdx"), jdx);
    WriteWholeFile(Path("in.jdt"), jdt);

    ProgramResult r = RunProgram(SPOOLARD_BIN, {"out.txt", "J" + Path("in")}, root_);
    EXPECT_EQ(c.spoolard, r.exit_code) << r.output;
    // Each message is exported or named.
    {
      const std::string exported = ReadWholeFile(Path("out.txt"));
      std::string seen;
      for (int n = 1; n <= 4; ++n) {
        const std::string num = std::to_string(n);
        if (r.output.find("Unable to read message " + num + "\n") != std::string::npos) {
          seen += "Unable to read message " + num + "\n";
        } else if (exported.find("Message Number: " + num + "\r\n") != std::string::npos) {
          seen += num + "\n";
        }
      }
      EXPECT_EQ(c.listed, seen) << r.output;
    }

    r = RunProgram(FERRIT_BIN, {"J" + Path("in"), "J" + Path("out")}, root_);
    EXPECT_EQ(c.ferrit, r.exit_code) << r.output;
    std::string reported;
    size_t from = 0;
    for (size_t at; (at = r.output.find("Unable to read message ", from)) != std::string::npos;
         from = at + 1) {
      reported += r.output.substr(at, r.output.find('\n', at) - at + 1);
    }
    std::string expected_reported;
    from = 0;
    for (size_t at; (at = c.listed.find("Unable", from)) != std::string::npos; from = at + 1) {
      expected_reported += c.listed.substr(at, c.listed.find('\n', at) - at + 1);
    }
    EXPECT_EQ(expected_reported, reported);
    msgbase::Area out;
    ASSERT_TRUE(msgbase::OpenArea(out, "J" + Path("out")));
    EXPECT_EQ(c.copied, out->ActiveCount());
    msgbase::CloseArea(out);
  }
}

TEST_F(DamagedJamSquishTest, WritersLeaveADamagedAreaAsItIs) {
  // Areas whose records point past their files or whose counts disagree
  // with their index: ferrit (as output) ends with 5, postello with 2, and
  // no byte of the area changes; spoolard still names what it cannot read.
  struct Case {
    const char* name;
    char format;
    std::vector<const char*> exts;
    std::function<void(std::vector<std::string>& files)> damage;
    int spoolard;
    bool listed = true;  // spoolard lists or names messages 1 to 4
  };
  const std::vector<Case> cases = {
      {"JAM text file cut short", 'J', {".jhr", ".jdx", ".jdt"},
       [](std::vector<std::string>& f) { f[2].resize(f[2].size() - 10); }, 5},
      {"JAM header file cut short", 'J', {".jhr", ".jdx", ".jdt"},
       [](std::vector<std::string>& f) { f[0].resize(f[0].size() - 10); }, 0},
      {"Squish count of 0", 'S', {".sqd", ".sqi"},
       [](std::vector<std::string>& f) { PutU32At(f[0], 4, 0); }, 0},
      {"Squish data file and index swapped", 'S', {".sqd", ".sqi"},
       [](std::vector<std::string>& f) { std::swap(f[0], f[1]); }, 5, false},
      {"Squish data file cut short", 'S', {".sqd", ".sqi"},
       [](std::vector<std::string>& f) { f[0].resize(f[0].size() - 10); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    root_ = fs::canonical(dir.path()).string();
    const std::string id = std::string(1, c.format) + Path("area");
    MakeArea(id);
    MakeArea("J" + Path("source"));
    std::vector<std::string> files;
    for (const char* ext : c.exts) files.push_back(ReadWholeFile(Path(std::string("area") + ext)));
    c.damage(files);
    for (size_t i = 0; i < files.size(); ++i) WriteWholeFile(Path(std::string("area") + c.exts[i]), files[i]);

    ProgramResult r = RunProgram(SPOOLARD_BIN, {"out.txt", id}, root_);
    EXPECT_EQ(c.spoolard, r.exit_code) << r.output;
    // Every message of the area is listed or named: none is hidden.
    const std::string exported = ReadWholeFile(Path("out.txt"));
    for (int n = 1; c.listed && n <= 4; ++n) {
      const std::string num = std::to_string(n);
      EXPECT_TRUE(r.output.find("Unable to read message " + num + "\n") != std::string::npos ||
                  exported.find("Message Number: " + num + "\r\n") != std::string::npos)
          << n << "\n" << r.output;
    }

    r = RunProgram(FERRIT_BIN, {"J" + Path("source"), id}, root_);
    EXPECT_EQ(5, r.exit_code) << r.output;
    WriteWholeFile(Path("post.txt"), "%SPosted\r\nA new message.\r\n");
    r = RunProgram(POSTELLO_BIN, {"post.txt", "/A" + id}, root_);
    EXPECT_EQ(2, r.exit_code) << r.output;
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i], ReadWholeFile(Path(std::string("area") + c.exts[i]))) << c.exts[i];
    }
  }
}

}  // namespace
