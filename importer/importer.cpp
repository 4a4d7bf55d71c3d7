#include "importer/importer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/standard_options.h"
#include "importer/file_list.h"
#include "importer/text_reader.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"
#include "platform/dos_file.h"

namespace importer {

namespace {

void ShowUsage(std::ostream& console) {
  console << "Postello - Imports text into a message base\n"
          << "\n"
          << "Postello TextFileName {optional paramaters}\n"
          << "    /FFrom_Name        /TTo_Name            /SSubject_Line\n"
          << "    /OOrigAddr         /DDestAddr           /AMsgAreaId\n"
          << "    /P = Private       /E = Erase File\n";
}

void ShowHelp(std::ostream& console) {
  cli::HelpText help;
  help.program = "postello";
  help.synopsis =
      "[PATTERN] [/AAREA] [/FFROM] [/TTO] [/SSUBJECT]\n"
      "                [/OADDR] [/DADDR] [/P] [/E]";
  help.about = {
      "Posts each text file that matches PATTERN (default Postello.Txt) as one",
      "message into the area given by /A (created when it does not exist, in a",
      "directory that must exist). Underscores in names and subjects stand for",
      "blanks. A text line %F, %T, %S, %O, %D, %A, %P or %E sets the same as",
      "the switch, from that file on. /P makes the messages private; /E erases",
      "each file whose message was saved."};
  help.examples = {
      "postello 'outbox/*.txt' /AF/var/spool/fido/netmail /FSysop /TAll_Users /SNews",
      "postello note.txt /AJ/var/spool/fido/jam/general /O2:250/12 /D2:250/1"};
  help.statuses = {
      {0, "every file became a message"},
      {1, "the usage text (no arguments, or an unknown switch)"},
      {2, "the area could not be opened or created for a file"},
      {3, "a text file could not be read, or its message not saved"},
      {4, "the pattern matched no file"}};
  cli::PrintHelp(console, help);
}

void ShowBanner(std::ostream& console) {
  console << "Postello - Message Import Utility\n"
          << "Posts text files as messages\n"
          << "\n";
}

// Underscores stand for blanks in names and subjects typed on a command
// line; the setting itself keeps the blanks from then on.
std::string& Unscore(std::string& s) {
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

// Puts the file's lines into the composed message; directive lines change
// the settings instead.
void PutFileText(TextReader& reader, Settings* settings, msgbase::MsgBase& area) {
  std::string line;
  while (reader.ReadLine(&line)) {
    if (line.empty()) {
      area.PutLine(line);
    } else if (ApplyDirective(line, settings)) {
      // applied; not part of the text
    } else if (static_cast<uint8_t>(line[0]) == msgbase::kKludgeMark) {
      area.PutKludgeLine(line);
    } else {
      area.PutLine(line);
    }
  }
}

void SetHeader(Settings* settings, msgbase::MsgBase& area) {
  area.SetFromName(msgbase::ProperCase(Unscore(settings->from_name)));
  area.SetToName(msgbase::ProperCase(Unscore(settings->to_name)));
  area.SetSubject(Unscore(settings->subject));
  area.SetOrigAddr(settings->orig);
  area.SetDestAddr(settings->dest);
  area.SetPrivateFlag(settings->is_private);
  area.SetDateText(msgbase::PackedToDateText(msgbase::NowPacked()));
  area.SetTimeText(msgbase::PackedToTimeText(msgbase::NowPacked()));
  area.SetLocalFlag(true);
  area.SetEchoPending(true);
}

}  // namespace

int ExitStatusOf(ImportResult result) {
  switch (result) {
    case ImportResult::kStored:
      return kExitOk;
    case ImportResult::kNoArea:
      return kExitNoArea;
    case ImportResult::kTextUnreadable:
    case ImportResult::kNotSaved:
      return kExitNotStored;
  }
  return kExitNotStored;
}

namespace {

// The area being posted into, kept open and locked from one text file to
// the next while the area identifier stays the same: a run of n files
// opens (and lists) the area once instead of n times, and under the lock
// the area may gather the messages and write them many at once (forcing
// its files to disk once, when the lock is released). What became of a
// file ("Message Saved", and its erasing) is told once its message is in
// the area's files, in the order of the files.
class KeptArea {
 public:
  explicit KeptArea(const cli::Console& console) : console_(console) {}
  ~KeptArea() { Close(); }

  // Makes area `id` the kept one, opening it unless it is already kept;
  // false, with the failure lines, when it cannot be opened.
  bool Open(const std::string& id, const AreaOpener& open_area) {
    if (area_ && id_ == id) return true;
    // The first file, or a %A directive of an earlier file named another
    // area.
    Close();
    msgbase::OpenFailure why;
    if (!open_area(area_, id, &why) || !area_) {
      area_.reset();
      console_.Fail("Unable to open msg base: " + id);
      const std::string reason = cli::OpenFailureLine(id, why);
      if (!reason.empty()) console_.Fail(reason);
      return false;
    }
    id_ = id;
    area_->LockBase();
    return true;
  }
  msgbase::MsgBase& base() { return *area_; }

  // Stores the composed message of file `name` (erased once its message is
  // in the files when `erase`); false when it was not accepted.
  bool Write(const std::string& name, bool erase) {
    if (area_->WriteMessage() != 0) {
      // The messages still gathered came before this one; the ones the
      // area dropped with it are lost.
      Flush();
      return false;
    }
    waiting_.push_back({name, erase, area_->CurrentNumber()});
    // The area may have written some of them already.
    const size_t still = static_cast<size_t>(std::max<int32_t>(area_->GatheredCount(), 0));
    Tell(waiting_.size() - std::min(still, waiting_.size()), true);
    return true;
  }

  // Writes what is gathered and tells what became of each waiting file.
  void Flush() {
    if (!area_ || waiting_.empty()) return;
    // A batch is written whole or dropped whole: the newest message tells
    // for all of them.
    const int32_t newest = waiting_.back().number;
    bool stored = area_->Flush() == 0;
    if (stored && area_->GatheredCount() == 0) {
      area_->SeekFirst(newest);
      stored = area_->SeekFound() && area_->CurrentNumber() == newest;
    }
    Tell(waiting_.size(), stored);
  }

  // Writes what is gathered, releases the lock and closes the area.
  void Close() {
    if (!area_) return;
    Flush();
    area_->UnlockBase();
    msgbase::CloseArea(area_);
    area_.reset();
    id_.clear();
  }

  // Whether a message the area had accepted was lost.
  bool lost() const { return lost_; }

 private:
  struct Waiting {
    std::string name;
    bool erase;
    int32_t number;  // in the area
  };

  // Tells what became of the `count` oldest waiting files: each stored
  // one's file is erased when asked (only then).
  void Tell(size_t count, bool stored) {
    for (size_t i = 0; i < count; ++i) {
      const Waiting& w = waiting_[i];
      if (!stored) {
        console_.Fail("Error saving message");
        lost_ = true;
        continue;
      }
      console_.out() << "Message Saved\n";
      if (w.erase && platform::DeleteFile(w.name) == platform::kOk) {
        console_.out() << w.name << " erased\n";
      }
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(count));
  }

  const cli::Console& console_;
  msgbase::Area area_;
  std::string id_;
  std::vector<Waiting> waiting_;  // oldest first
  bool lost_ = false;
};

// Posts one text file into the area of the settings, reusing `kept` when
// it is that area.
ImportResult PostFile(const std::string& name, Settings* settings,
                      const cli::Console& console, const AreaOpener& open_area,
                      KeptArea* kept) {
  TextReader reader;
  if (!reader.Open(name)) {
    // The files before this one are told first.
    kept->Flush();
    console.Fail("Unable to open msg text file: " + name);
    return ImportResult::kTextUnreadable;
  }
  if (!kept->Open(settings->area, open_area)) return ImportResult::kNoArea;
  msgbase::MsgBase& area = kept->base();
  area.StartNewMessage();
  PutFileText(reader, settings, area);
  reader.Close();
  SetHeader(settings, area);
  if (!kept->Write(name, settings->erase)) {
    console.Fail("Error saving message");
    return ImportResult::kNotSaved;
  }
  return ImportResult::kStored;
}

}  // namespace

ImportResult ImportFile(const std::string& name, Settings* settings,
                        const cli::Console& console, const AreaOpener& open_area) {
  KeptArea kept(console);
  ImportResult result = PostFile(name, settings, console, open_area, &kept);
  kept.Close();
  return kept.lost() ? ImportResult::kNotSaved : result;
}

int RunPostello(const std::vector<std::string>& args, const cli::Console& console,
                const AreaOpener& open_area) {
  switch (cli::FindStandardOption(args)) {
    case cli::StandardOption::kHelp:
      ShowHelp(console.out());
      return kExitOk;
    case cli::StandardOption::kVersion:
      console.out() << cli::VersionLine("postello") << "\n";
      return kExitOk;
    case cli::StandardOption::kNone:
      break;
  }
  if (args.empty()) {
    ShowUsage(console.out());
    return kExitUsage;
  }
  Settings settings;
  if (!ParseArguments(args, &settings, console)) {
    ShowUsage(console.out());
    return kExitUsage;
  }
  ShowBanner(console.out());

  int status = kExitOk;
  KeptArea kept(console);
  FileList files;
  files.First(settings.pattern);
  if (!files.Found()) {
    console.Fail("No files match " + settings.pattern);
    return kExitNoFiles;
  }
  for (; files.Found(); files.Next()) {
    std::string name = files.FullName();
    status = std::max(status, ExitStatusOf(PostFile(name, &settings, console, open_area, &kept)));
  }
  kept.Close();
  // A message lost after its file was read counts as one not saved.
  if (kept.lost()) status = std::max(status, kExitNotStored);
  return status;
}

}  // namespace importer
