// Posts one message into an area, creating the area when it does not exist
// (its directory must).   write_message AREA FROM SUBJECT TEXT
#include <iostream>

#include "msgbase/area.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: write_message AREA FROM SUBJECT TEXT\n";
    return 1;
  }
  msgbase::Area area;
  msgbase::OpenFailure why;
  if (msgbase::OpenOrCreateArea(area, argv[1], &why) != 0) {
    std::cerr << argv[1] << ": " << msgbase::DescribeOpenFailure(why) << "\n";
    return 2;
  }
  area->StartNewMessage();
  area->SetFromName(argv[2]);
  area->SetToName("All");
  area->SetSubject(argv[3]);
  area->SetDateText("12-13-26");  // MM-DD-YY
  area->SetTimeText("14:30");
  area->SetLocalFlag(true);
  area->PutLine(argv[4]);  // one line of text, ended by a carriage return
  const msgbase::Status status = area->WriteMessage();
  msgbase::CloseArea(area);
  if (status != 0) { std::cerr << "not saved (status " << status << ")\n"; return 3; }
  return 0;
}
