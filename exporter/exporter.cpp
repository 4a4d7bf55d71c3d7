#include "exporter/exporter.h"

#include <algorithm>
#include <string>

#include "cli/help.h"
#include "cli/standard_options.h"
#include "exporter/export_format.h"
#include "exporter/output_file.h"
#include "msgbase/core/text.h"

namespace exporter {

namespace {

void ShowUsage(std::ostream& console) {
  console << "Proper syntax is:\n"
          << "Spoolard OutPut.Txt MsgAreaId\n"
          << "\n";
  for (const char* line : msgbase::kAreaExampleLines) console << line << '\n';
  console << "\n";
}

void ShowHelp(std::ostream& console) {
  cli::HelpText help;
  help.program = "spoolard";
  help.synopsis = "OUTPUT-FILE AREA";
  help.about = {
      "Writes every message of AREA, in number order, to OUTPUT-FILE: for each a",
      "separator line, the header (number, from, date, to, subject) and the text.",
      "An existing OUTPUT-FILE is replaced only once the export is written."};
  help.examples = {"spoolard /tmp/netmail.txt F/var/spool/fido/netmail",
                   "spoolard general.txt J/var/spool/fido/jam/general"};
  help.statuses = {
      {0, "every message exported"},
      {1, "the usage text (too few arguments)"},
      {3, "the output file could not be created or written (it is left as it was)"},
      {4, "the area could not be opened (the output file is left as it was)"},
      {5, "a message could not be read (named; the rest is exported)"}};
  cli::PrintHelp(console, help);
}

// How many messages the progress counts towards, without a walk: the
// area's count, or its highest number when that is lower.
int32_t AreaTotal(msgbase::MsgBase& area) {
  const int32_t count = area.ActiveCount();
  const int32_t highest = area.HighestNumber();
  if (count <= 0) return std::max<int32_t>(highest, 0);
  return highest > 0 ? std::min(count, highest) : count;
}

}  // namespace

int RunSpoolard(const std::vector<std::string>& args,
                const cli::Console& console, const AreaOpener& open_area,
                bool on_terminal) {
  switch (cli::FindStandardOption(args)) {
    case cli::StandardOption::kHelp:
      ShowHelp(console.out());
      return kExitOk;
    case cli::StandardOption::kVersion:
      console.out() << cli::VersionLine("spoolard") << "\n";
      return kExitOk;
    case cli::StandardOption::kNone:
      break;
  }
  if (args.size() < 2) {
    ShowUsage(console.out());
    return kExitUsage;
  }
  const std::string& output_name = args[0];
  const std::string& area_id = args[1];

  console.out() << "Exporting to " << output_name << "\n";
  // The area first: a mistyped identifier must not cost the old export.
  msgbase::Area area;
  msgbase::OpenFailure why;
  if (!open_area(area, area_id, &why)) {
    console.Fail("Unable to open message base");
    const std::string reason = cli::OpenFailureLine(area_id, why);
    if (!reason.empty()) console.Fail(reason);
    return kExitArea;
  }
  OutputFile output;
  if (!output.Create(output_name)) {
    msgbase::CloseArea(area);
    console.Fail("Unable to create output file");
    console.Fail(cli::FileFailureLine(output_name, output.status()));
    return kExitOutputFile;
  }
  const int32_t total = on_terminal ? AreaTotal(*area) : 0;
  int32_t exported = 0;

  std::string text;
  bool skipped_unreadable = false;
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    const int32_t number = area->CurrentNumber();
    area->LoadHeader();
    // Asked first: a message that could not be read is not taken for a
    // deleted one. It is named, and the rest of the area is still
    // exported. One gone since the walk found it (missing, and deleted:
    // a vanished *.MSG file) is passed over, as is one marked deleted.
    const msgbase::Status load = area->LoadStatus();
    if (load == msgbase::kStatusMessageMissing && area->IsDeleted()) continue;
    if (load != 0) {
      if (on_terminal && exported > 0) console.out() << "\n";  // end the progress line
      console.Fail("Unable to read message " + std::to_string(number));
      skipped_unreadable = true;
      continue;
    }
    if (area->IsDeleted()) continue;
    ++exported;
    if (on_terminal) {
      console.out() << "\rMessage " << number << ": " << exported << " of "
                    << std::max(total, exported) << std::flush;
    }
    text.clear();
    AppendMessage(*area, &text);
    // Once a write has failed, the rest would be lost too: stop here.
    if (!output.Write(text)) break;
  }

  if (on_terminal && exported > 0) console.out() << "\n";
  bool output_ok = output.Commit();
  msgbase::CloseArea(area);
  if (!output_ok) {
    console.Fail("Error in output file");
    console.Fail(cli::FileFailureLine(output_name, output.status()));
    return kExitOutputFile;
  }
  console.out() << exported << (exported == 1 ? " message" : " messages")
                << " exported\n";
  return skipped_unreadable ? kExitUnreadable : kExitOk;
}

}  // namespace exporter
