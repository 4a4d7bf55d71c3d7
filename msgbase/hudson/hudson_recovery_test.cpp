#include "msgbase/hudson/hudson_recovery.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_records.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

TEST(HudsonCountsInStepTest, OnlyWhatAStoreLeavesIsInStep) {
  struct Case {
    int64_t index, to_entries, headers;
    bool in_step;
  } cases[] = {
      {0, 0, 0, true},  {5, 5, 5, true},  {5, 5, 6, true},  {5, 6, 6, true},
      {6, 5, 5, false}, {5, 6, 5, false}, {5, 4, 5, false},
      {5, 7, 6, false}, {0, 0, 1, true},  {1, 0, 0, false},
      // A batch stopped between its headers, to-entries and index entries.
      {5, 5, 7, true},  {5, 6, 7, true},  {5, 7, 7, true},  {5, 8, 7, false},
      {5, 5, 5 + hudson::kMaxBatchMessages, true},
      {5, 5, 6 + hudson::kMaxBatchMessages, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.in_step, hudson::CountsInStep(c.index, c.to_entries, c.headers))
        << c.index << " " << c.to_entries << " " << c.headers;
  }
}

// The base files in the order a store writes them.
const char* const kStoreOrder[] = {"msgtxt.bbs", "msghdr.bbs", "msgtoidx.bbs", "msgidx.bbs",
                                   "msginfo.bbs"};

bool Listed(const std::vector<const char*>& names, const std::string& name) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

class HudsonRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { g_retry_pause_ms = 1; }
  void TearDown() override { g_retry_pause_ms = 100; }

  std::string File(const std::string& name) const { return dir_ / name; }

  std::unique_ptr<HudsonMsgBase> Open(int board) {
    auto base = std::make_unique<HudsonMsgBase>();
    char num[4];
    snprintf(num, sizeof num, "%03d", board);
    base->SetBasePath(num + dir_.path());
    // Opened as a writer does: a missing base is made first.
    if (!base->BaseExists()) base->CreateBase(0, 10);
    EXPECT_EQ(0, base->OpenBase());
    return base;
  }

  static Status Post(MsgBase& base, const std::string& tag) {
    base.StartNewMessage();
    base.SetFromName("Sysop");
    base.SetToName("All");
    base.SetSubject("Message " + tag);
    base.SetDateText("12-31-93");
    base.SetTimeText("09:05");
    base.PutText(Text(tag));
    return base.WriteMessage();
  }
  // Long enough for two text blocks.
  static std::string Text(const std::string& tag) {
    return "Text of " + tag + "\r" + std::string(300, 'x') + "\rEnd of " + tag + "\r";
  }

  // The subjects of board 3's messages, each checked to be whole.
  std::vector<std::string> Walk(MsgBase& base) {
    std::vector<std::string> seen;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.LoadHeader();
      EXPECT_EQ(0, base.LoadStatus());
      std::string subject = base.GetSubject();
      std::string text;
      base.RewindText();
      for (uint8_t c = base.NextChar(); !base.AtTextEnd(); c = base.NextChar()) {
        text.push_back(static_cast<char>(c));
      }
      EXPECT_EQ(Text(subject.substr(8)), text) << subject;
      seen.push_back(subject);
    }
    return seen;
  }

  hudson::HudsonInfo Info() const {
    std::string b = ReadWholeFile(File("msginfo.bbs"));
    EXPECT_EQ(hudson::kInfoSize, b.size());
    if (b.size() < hudson::kInfoSize) return hudson::HudsonInfo();
    return hudson::DecodeInfo(reinterpret_cast<const uint8_t*>(b.data()));
  }

  testsupport::TempDir dir_;
};

// A store stopped after any number of bytes of any of its writes leaves a
// base that opens with the messages before it (and the stopped one, once
// its index entry is whole), whose readers change nothing, and that takes
// the next message with the next number and right counters.
TEST_F(HudsonRecoveryTest, AStoreStoppedAnywhereLeavesABaseThatTakesMore) {
  {
    auto base = Open(3);
    auto other = Open(4);
    ASSERT_EQ(0, Post(*base, "one"));
    ASSERT_EQ(0, Post(*other, "elsewhere"));
    ASSERT_EQ(0, Post(*base, "two"));
  }
  std::vector<std::string> before, after;
  for (const char* name : kStoreOrder) before.push_back(ReadWholeFile(File(name)));
  {
    auto base = Open(3);
    ASSERT_EQ(0, Post(*base, "three"));
  }
  for (const char* name : kStoreOrder) after.push_back(ReadWholeFile(File(name)));

  const size_t kFiles = sizeof kStoreOrder / sizeof kStoreOrder[0];
  for (size_t stage = 0; stage < kFiles; ++stage) {
    const size_t added = after[stage].size() - before[stage].size();
    // The counters are one write of a whole record over the old one.
    std::vector<size_t> cuts = {0, 1, added / 2, added - 1, added};
    if (stage == kFiles - 1) cuts = {added};
    for (size_t cut : cuts) {
      SCOPED_TRACE(std::string("stopped in ") + kStoreOrder[stage] + " after " +
                   std::to_string(cut) + " of " + std::to_string(added) + " bytes");
      for (size_t f = 0; f < kFiles; ++f) {
        std::string bytes = f < stage ? after[f] : before[f];
        if (f == stage) bytes = after[f].substr(0, before[f].size() + cut);
        if (f == kFiles - 1 && stage == kFiles - 1) bytes = after[f];
        WriteWholeFile(File(kStoreOrder[f]), bytes);
      }
      const bool third_in = stage == kFiles - 1 || (stage == 3 && cut == added);
      std::vector<std::string> want = {"Message one", "Message two"};
      if (third_in) want.push_back("Message three");
      const int32_t high = third_in ? 4 : 3;

      std::vector<std::string> left;
      for (const char* name : kStoreOrder) left.push_back(ReadWholeFile(File(name)));
      {
        auto reader = Open(3);
        EXPECT_EQ(want, Walk(*reader));
        EXPECT_EQ(high, reader->HighestNumber());
        // The search by recipient finds what the walks find (and the
        // message of board 4).
        size_t found = 0;
        for (reader->FindFirstTo("all", ""); reader->FoundTo(); reader->FindNextTo()) ++found;
        EXPECT_EQ(want.size() + 1, found);
      }
      for (size_t f = 0; f < kFiles; ++f) {
        EXPECT_EQ(left[f], ReadWholeFile(File(kStoreOrder[f]))) << "a reader changed "
                                                                 << kStoreOrder[f];
      }

      auto writer = Open(3);
      ASSERT_EQ(0, Post(*writer, "four"));
      EXPECT_EQ(high + 1, writer->CurrentNumber());
      want.push_back("Message four");
      EXPECT_EQ(want, Walk(*writer));
      hudson::HudsonInfo info = Info();
      EXPECT_EQ(high + 1, info.high_number);
      EXPECT_EQ(want.size() + 1, info.active);
      EXPECT_EQ(want.size(), info.board_active[2]);
      EXPECT_EQ(1, info.board_active[3]);
      EXPECT_EQ(0, info.board_active[4]);
      const size_t messages = want.size() + 1;
      EXPECT_EQ(messages * hudson::kHeaderSize, ReadWholeFile(File("msghdr.bbs")).size());
      EXPECT_EQ(messages * hudson::kToEntrySize, ReadWholeFile(File("msgtoidx.bbs")).size());
      EXPECT_EQ(messages * hudson::kIndexEntrySize, ReadWholeFile(File("msgidx.bbs")).size());
    }
  }
}

// A batch gathered under the caller's lock, stopped after any number of
// bytes of any of its writes: the base opens with the messages before it
// and those of the batch whose index entries are whole, each whole, and
// the next writer takes the next numbers.
TEST_F(HudsonRecoveryTest, ABatchStoppedAnywhereLeavesAWholePrefix) {
  {
    auto base = Open(3);
    auto other = Open(4);
    ASSERT_EQ(0, Post(*base, "one"));
    ASSERT_EQ(0, Post(*other, "elsewhere"));
  }
  std::vector<std::string> before, after;
  for (const char* name : kStoreOrder) before.push_back(ReadWholeFile(File(name)));
  const std::vector<std::string> batch = {"two", "three", "four"};
  {
    auto base = Open(3);
    ASSERT_TRUE(base->LockBase());
    for (const std::string& tag : batch) ASSERT_EQ(0, Post(*base, tag));
    ASSERT_EQ(3, base->GatheredCount());
    ASSERT_TRUE(base->UnlockBase());
  }
  for (const char* name : kStoreOrder) after.push_back(ReadWholeFile(File(name)));

  const size_t kFiles = sizeof kStoreOrder / sizeof kStoreOrder[0];
  for (size_t stage = 0; stage < kFiles; ++stage) {
    const size_t added = after[stage].size() - before[stage].size();
    std::vector<size_t> cuts = {0, 1, added / 2, added - 1, added};
    if (stage == kFiles - 1) cuts = {added};  // the counters: one write
    for (size_t cut : cuts) {
      SCOPED_TRACE(std::string("stopped in ") + kStoreOrder[stage] + " after " +
                   std::to_string(cut) + " of " + std::to_string(added) + " bytes");
      for (size_t f = 0; f < kFiles; ++f) {
        std::string bytes = f < stage ? after[f] : before[f];
        if (f == stage) bytes = after[f].substr(0, before[f].size() + cut);
        WriteWholeFile(File(kStoreOrder[f]), bytes);
      }
      // The messages of the batch whose index entries are whole.
      size_t in = 0;
      if (std::string(kStoreOrder[stage]) == "msgidx.bbs") in = cut / hudson::kIndexEntrySize;
      if (stage == kFiles - 1) in = batch.size();
      std::vector<std::string> want = {"Message one"};
      for (size_t i = 0; i < in; ++i) want.push_back("Message " + batch[i]);
      const int32_t high = 2 + static_cast<int32_t>(in);
      {
        auto reader = Open(3);
        EXPECT_EQ(want, Walk(*reader));
        EXPECT_EQ(high, reader->HighestNumber());
      }
      auto writer = Open(3);
      ASSERT_TRUE(writer->LockBase());
      ASSERT_EQ(0, Post(*writer, "five"));
      EXPECT_EQ(high + 1, writer->CurrentNumber());
      ASSERT_TRUE(writer->UnlockBase());
      want.push_back("Message five");
      EXPECT_EQ(want, Walk(*writer));
      hudson::HudsonInfo info = Info();
      EXPECT_EQ(high + 1, info.high_number);
      EXPECT_EQ(want.size() + 1, info.active);
      EXPECT_EQ(want.size(), info.board_active[2]);
      const size_t messages = want.size() + 1;
      EXPECT_EQ(messages * hudson::kHeaderSize, ReadWholeFile(File("msghdr.bbs")).size());
      EXPECT_EQ(messages * hudson::kToEntrySize, ReadWholeFile(File("msgtoidx.bbs")).size());
      EXPECT_EQ(messages * hudson::kIndexEntrySize, ReadWholeFile(File("msgidx.bbs")).size());
    }
  }
}

// A program that writes the text last, stopped before it did: the next
// text goes after the space that message's header claims, and that
// message never reads as the next one.
TEST_F(HudsonRecoveryTest, ATextNeverWrittenIsNotTakenByTheNextMessage) {
  std::string txt_before;
  {
    auto base = Open(3);
    ASSERT_EQ(0, Post(*base, "one"));
    txt_before = ReadWholeFile(File("msgtxt.bbs"));
    ASSERT_EQ(0, Post(*base, "two"));
  }
  WriteWholeFile(File("msgtxt.bbs"), txt_before);
  auto base = Open(3);
  ASSERT_EQ(0, Post(*base, "three"));
  base->SeekFirst(1);
  std::vector<std::string> texts;
  for (; base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    std::string text;
    if (base->LoadStatus() == 0) {
      base->RewindText();
      for (uint8_t c = base->NextChar(); !base->AtTextEnd(); c = base->NextChar()) {
        text.push_back(static_cast<char>(c));
      }
    }
    texts.push_back(text);
  }
  ASSERT_EQ(3u, texts.size());
  EXPECT_EQ(Text("one"), texts[0]);
  EXPECT_NE(Text("three"), texts[1]);
  EXPECT_EQ(Text("three"), texts[2]);
}

// The making of a base stopped before its first message: whatever it left
// is finished by the next one to open the base.
TEST_F(HudsonRecoveryTest, AMakingStoppedAnywhereIsFinished) {
  const std::string fresh = [] {
    uint8_t bytes[hudson::kInfoSize];
    hudson::EncodeInfo(hudson::HudsonInfo(), bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
  }();
  struct Case {
    const char* what;
    std::string info;
    std::vector<const char*> empty_files;
  } cases[] = {
      {"an empty counter file", "", {}},
      {"half the counters", fresh.substr(0, 200), {}},
      {"the counters alone", fresh, {}},
      {"the counters and the index", fresh, {"msgidx.bbs"}},
      {"all but the text file", fresh, {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs"}},
      {"empty counters and all files", "",
       {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : kStoreOrder) unlink(File(name).c_str());
    WriteWholeFile(File("msginfo.bbs"), c.info);
    for (const char* name : c.empty_files) WriteWholeFile(File(name), "");
    {
      // A reader finds no base and finishes nothing.
      HudsonMsgBase reader;
      reader.SetBasePath("003" + dir_.path());
      EXPECT_FALSE(reader.BaseExists());
      EXPECT_EQ(kFileNotFound, reader.OpenBase());
      EXPECT_EQ(c.info, ReadWholeFile(File("msginfo.bbs")));
      for (const char* name : kStoreOrder) {
        EXPECT_EQ(Listed(c.empty_files, name) || std::string(name) == "msginfo.bbs",
                  FileExists(File(name)))
            << name;
      }
    }
    auto base = Open(3);
    EXPECT_EQ(0, base->HighestNumber());
    EXPECT_TRUE(Walk(*base).empty());
    ASSERT_EQ(0, Post(*base, "one"));
    EXPECT_EQ(std::vector<std::string>{"Message one"}, Walk(*base));
    EXPECT_EQ(1, Info().high_number);
    EXPECT_EQ(1, Info().active);
    EXPECT_EQ(1, Info().board_active[2]);
  }
}

// Short counters in a base that holds messages are damage, not a making
// cut short: the base does not open and nothing is written over them.
TEST_F(HudsonRecoveryTest, ShortCountersBesideMessagesAreNotStartedAnew) {
  { ASSERT_EQ(0, Post(*Open(3), "one")); }
  const std::string short_info = ReadWholeFile(File("msginfo.bbs")).substr(0, 100);
  WriteWholeFile(File("msginfo.bbs"), short_info);
  HudsonMsgBase base;
  base.SetBasePath("003" + dir_.path());
  // Read as damaged, never written.
  EXPECT_EQ(0, base.OpenBase());
  EXPECT_TRUE(base.RefusesWrites());
  EXPECT_FALSE(base.LockBase());
  EXPECT_EQ(0, base.CloseBase());
  EXPECT_EQ(short_info, ReadWholeFile(File("msginfo.bbs")));
}

// Counters that count messages beside missing files are what is left of
// a base whose messages are gone, not of a making cut short: no reader
// opens it, and no writer makes it anew or completes it.
TEST_F(HudsonRecoveryTest, CountersOfMissingMessagesAreDamageNotAMakingCutShort) {
  { ASSERT_EQ(0, Post(*Open(3), "one")); }
  const std::string counting = ReadWholeFile(File("msginfo.bbs"));
  struct Case {
    const char* what;
    std::string info;
    std::vector<const char*> empty_files;
  } cases[] = {
      {"the counters alone", counting, {}},
      {"the first half of the counters alone", counting.substr(0, 203), {}},
      {"the counters and empty record files", counting,
       {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs"}},
      {"the counters and an empty text file", counting, {"msgtxt.bbs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : kStoreOrder) unlink(File(name).c_str());
    WriteWholeFile(File("msginfo.bbs"), c.info);
    for (const char* name : c.empty_files) WriteWholeFile(File(name), "");
    HudsonMsgBase base;
    base.SetBasePath("003" + dir_.path());
    EXPECT_TRUE(base.BaseExists());
    EXPECT_EQ(kStatusBaseInconsistent, base.OpenBase());
    EXPECT_EQ(kStatusBaseInconsistent, base.CreateBase(0, 10));
    EXPECT_EQ(c.info, ReadWholeFile(File("msginfo.bbs")));
    for (const char* name : kStoreOrder) {
      EXPECT_EQ(Listed(c.empty_files, name) || std::string(name) == "msginfo.bbs",
                FileExists(File(name)))
          << name;
    }
  }
}

// Messages stored under one lock by a writer stopped before it wrote the
// counters: all of them are counted in, deleted ones in the highest
// number only.
TEST_F(HudsonRecoveryTest, SeveralUncountedMessagesAreCountedIn) {
  std::string info_before;
  {
    auto base = Open(3);
    ASSERT_EQ(0, Post(*base, "one"));
    info_before = ReadWholeFile(File("msginfo.bbs"));
    ASSERT_EQ(0, Post(*base, "two"));
    ASSERT_EQ(0, Post(*base, "three"));
    base->SeekFirst(3);
    base->LoadHeader();
    base->DeleteCurrent();
    ASSERT_EQ(0, Post(*base, "four"));
  }
  WriteWholeFile(File("msginfo.bbs"), info_before);
  auto base = Open(3);
  EXPECT_EQ(4, base->HighestNumber());
  ASSERT_TRUE(base->LockBase());
  ASSERT_TRUE(base->UnlockBase());
  hudson::HudsonInfo info = Info();
  EXPECT_EQ(4, info.high_number);
  EXPECT_EQ(3, info.active);
  EXPECT_EQ(3, info.board_active[2]);
}

}  // namespace
}  // namespace msgbase
