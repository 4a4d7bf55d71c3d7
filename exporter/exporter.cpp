#include "exporter/exporter.h"

#include <string>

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

}  // namespace

int RunSpoolard(const std::vector<std::string>& args,
                const cli::Console& console, const AreaOpener& open_area) {
  switch (cli::FindStandardOption(args)) {
    case cli::StandardOption::kHelp:
      ShowUsage(console.out());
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

  console.out() << "Exporting to " << msgbase::UpperText(output_name) << "\n";
  OutputFile output;
  if (!output.Create(output_name)) {
    console.Fail("Unable to create output file");
    return kExitOutputFile;
  }

  msgbase::Area area;
  if (!open_area(area, area_id)) {
    output.Close();
    console.Fail("Unable to open message base");
    return kExitArea;
  }
  console.out() << "\n\n";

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
      console.Fail("Unable to read message " + std::to_string(number));
      skipped_unreadable = true;
      continue;
    }
    if (area->IsDeleted()) continue;
    console.out() << number << "\n";
    text.clear();
    AppendMessage(*area, &text);
    // Once a write has failed, the rest would be lost too: stop here.
    if (!output.Write(text)) break;
  }

  bool output_ok = output.Close();
  msgbase::CloseArea(area);
  if (!output_ok) {
    console.Fail("Error in output file");
    return kExitOutputFile;
  }
  return skipped_unreadable ? kExitUnreadable : kExitOk;
}

}  // namespace exporter
