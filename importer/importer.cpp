#include "importer/importer.h"

#include <algorithm>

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

// The area being posted into, kept open from one text file to the next
// while the area identifier stays the same, so that a run of n files
// opens (and lists) the area once instead of n times.
struct KeptArea {
  msgbase::Area area;
  std::string id;

  void Close() {
    if (area) msgbase::CloseArea(area);
    id.clear();
  }
};

// Posts one text file into the area of the settings, reusing `kept` when
// it is that area.
ImportResult PostFile(const std::string& name, Settings* settings,
                      const cli::Console& console, const AreaOpener& open_area,
                      KeptArea* kept) {
  TextReader reader;
  if (!reader.Open(name)) {
    console.Fail("Unable to open msg text file: " + name);
    return ImportResult::kTextUnreadable;
  }
  if (!kept->area || kept->id != settings->area) {
    // The first file, or a %A directive of an earlier file named another
    // area.
    kept->Close();
    msgbase::OpenFailure why;
    if (!open_area(kept->area, settings->area, &why)) {
      kept->area.reset();
      console.Fail("Unable to open msg base: " + settings->area);
      const std::string reason = cli::OpenFailureLine(settings->area, why);
      if (!reason.empty()) console.Fail(reason);
      return ImportResult::kNoArea;
    }
    kept->id = settings->area;
  }
  msgbase::MsgBase& area = *kept->area;
  area.StartNewMessage();
  PutFileText(reader, settings, area);
  reader.Close();
  SetHeader(settings, area);
  bool stored = area.WriteMessage() == 0;
  if (stored) {
    console.out() << "Message Saved\n";
  } else {
    console.Fail("Error saving message");
  }
  return stored ? ImportResult::kStored : ImportResult::kNotSaved;
}

}  // namespace

ImportResult ImportFile(const std::string& name, Settings* settings,
                        const cli::Console& console, const AreaOpener& open_area) {
  KeptArea kept;
  ImportResult result = PostFile(name, settings, console, open_area, &kept);
  kept.Close();
  return result;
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
  KeptArea kept;
  FileList files;
  files.First(settings.pattern);
  if (!files.Found()) {
    console.Fail("No files match " + settings.pattern);
    return kExitNoFiles;
  }
  for (; files.Found(); files.Next()) {
    std::string name = files.FullName();
    ImportResult result = PostFile(name, &settings, console, open_area, &kept);
    status = std::max(status, ExitStatusOf(result));
    // Only a file whose text reached a message is erased.
    if (settings.erase && result == ImportResult::kStored &&
        platform::DeleteFile(name) == platform::kOk) {
      console.out() << name << " erased\n";
    }
  }
  kept.Close();
  return status;
}

}  // namespace importer
