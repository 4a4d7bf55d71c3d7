// Posts one message into the area named on the command line (creating the
// area when needed), then opens the area again and prints the sender and
// subject of its first message: "sender|subject".
#include <iostream>

#include "msgbase/area.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  msgbase::Area area;
  if (!msgbase::OpenOrCreateArea(area, argv[1])) return 2;
  area->StartNewMessage();
  area->SetFromName("Outside Program");
  area->SetToName("All");
  area->SetSubject("Linked against the package");
  area->PutLine("Hello from outside.");
  if (area->WriteMessage() != 0) return 3;
  msgbase::CloseArea(area);

  if (!msgbase::OpenArea(area, argv[1])) return 4;
  area->SeekFirst(1);
  if (!area->SeekFound()) return 5;
  area->LoadHeader();
  std::cout << area->GetFromName() << "|" << area->GetSubject() << "\n";
  msgbase::CloseArea(area);
  return 0;
}
