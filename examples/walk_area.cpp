// Lists every message of an area: number, sender, subject, and the first
// line of its text.   walk_area AREA   (for example F/var/spool/fido/netmail)
#include <iostream>
#include <string>

#include "msgbase/area.h"

int main(int argc, char** argv) {
  if (argc != 2) { std::cerr << "usage: walk_area AREA\n"; return 1; }
  msgbase::Area area;
  msgbase::OpenFailure why;
  if (msgbase::OpenArea(area, argv[1], &why) != 0) {
    std::cerr << argv[1] << ": " << msgbase::DescribeOpenFailure(why) << "\n";
    return 2;
  }
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    if (area->IsDeleted() || area->LoadStatus() != 0) continue;
    std::cout << area->CurrentNumber() << " | " << area->GetFromName()
              << " | " << area->GetSubject() << " | ";
    area->RewindText();
    std::string line = area->NextLine(78);  // lines of at most 78 characters
    while (!area->AtTextEnd() && !line.empty() && line[0] == '\x01') {
      line = area->NextLine(78);  // control lines begin with byte 1
    }
    std::cout << line << "\n";
  }
  msgbase::CloseArea(area);
  return 0;
}
