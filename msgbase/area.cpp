#include "msgbase/area.h"

#include <new>
#include <vector>

#include "msgbase/core/text.h"

namespace msgbase {

namespace {

std::vector<DriverEntry>& TestDrivers() {
  static std::vector<DriverEntry> table;
  return table;
}

DriverCreator FindCreator(char letter) {
  letter = UpperChar(letter);
  for (const DriverEntry& e : TestDrivers())
    if (e.letter == letter) return e.create;
  for (const DriverEntry& e : BuiltInDrivers())
    if (e.letter == letter) return e.create;
  return nullptr;
}

}  // namespace

void RegisterTestDriver(char letter, DriverCreator create) {
  UnregisterTestDriver(letter);
  TestDrivers().push_back({UpperChar(letter), create});
}

void UnregisterTestDriver(char letter) {
  letter = UpperChar(letter);
  std::vector<DriverEntry>& table = TestDrivers();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].letter == letter) {
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool MakeDriver(Area& area, const std::string& identifier) {
  area.reset();
  // A letter alone names no area: the empty path is not taken to mean the
  // current directory.
  if (identifier.size() < 2) return false;
  DriverCreator create = FindCreator(identifier[0]);
  if (create == nullptr) return false;
  // The path text goes to the driver whole: a cut path would name another
  // directory.
  try {
    area = create();
    if (area) area->SetBasePath(identifier.substr(1));
  } catch (const std::bad_alloc&) {
    area.reset();
  }
  return area != nullptr;
}

bool OpenArea(Area& area, const std::string& identifier) {
  if (!MakeDriver(area, identifier)) return false;
  if (area->OpenBase() != 0) {
    DisposeArea(area);
    return false;
  }
  return true;
}

bool OpenOrCreateArea(Area& area, const std::string& identifier) {
  if (!MakeDriver(area, identifier)) return false;
  // A new area gets no maximum number of messages, so that nothing just
  // copied into it is purged again. A failed creation shows in OpenBase.
  if (!area->BaseExists()) area->CreateBase(0, 10);
  if (area->OpenBase() != 0 || area->RefusesWrites()) {
    DisposeArea(area);
    return false;
  }
  return true;
}

bool CloseArea(Area& area) {
  if (!area) return false;
  Status status = area->CloseBase();
  DisposeArea(area);
  return status == 0;
}

void DisposeArea(Area& area) { area.reset(); }

}  // namespace msgbase
