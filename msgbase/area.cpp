#include "msgbase/area.h"

#include <new>
#include <string>
#include <vector>

#include "msgbase/core/text.h"
#include "msgbase/test_drivers.h"
#include "platform/dos_path.h"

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


// The status of an identifier that makes no driver.
Status NoDriverStatus(const std::string& identifier) {
  if (identifier.empty() || FindCreator(identifier[0]) == nullptr) {
    return kStatusNoFormat;
  }
  if (identifier.size() < 2) return kStatusNoFormat;
  return kNoMemory;  // the letter is known: the driver could not be made
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The directory an area lives in, as typed: for *.MSG the path itself; for
// JAM and Squish the path without its base name; for Hudson and Ezy the
// path after the board or area digits (the current directory when empty).
std::string AreaDirectory(const std::string& identifier) {
  const char letter = UpperChar(identifier[0]);
  std::string path = identifier.substr(1);
  if (letter == 'H') path = path.size() > 3 ? path.substr(3) : std::string();
  if (letter == 'E') path = path.size() > 4 ? path.substr(4) : std::string();
  if (letter == 'J' || letter == 'S') {
    size_t cut = path.find_last_of("/\\");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  }
  return path;
}

// What the file system says about the area's directory: it exists, a
// part of it is missing, a part of it is a file, or it may not be
// searched.
OpenReason ExamineDirectory(const std::string& dir) {
  if (dir.empty()) return OpenReason::kNoSuchArea;  // the current directory
  // The longest part of the path that exists decides.
  std::string prefix = dir;
  while (prefix.size() > 1 && IsSeparator(prefix.back())) prefix.pop_back();
  bool whole = true;
  for (;;) {
    platform::DirEntry entry;
    Status s = platform::GetEntry(prefix, &entry);
    if (s == platform::kOk) {
      if (!(entry.attr & platform::kAttrDirectory)) {
        return OpenReason::kNotADirectory;
      }
      return whole ? OpenReason::kNoSuchArea : OpenReason::kNoSuchDirectory;
    }
    if (s == platform::kAccessDenied) return OpenReason::kPermissionDenied;
    size_t cut = prefix.find_last_of("/\\");
    if (cut == std::string::npos) return OpenReason::kNoSuchDirectory;
    whole = false;
    prefix.resize(cut == 0 ? 1 : cut);
    if (cut == 0) {
      return OpenReason::kNoSuchDirectory;  // only the root is left
    }
  }
}

OpenReason ReasonOf(const std::string& identifier, Status status) {
  if (status == kStatusNoFormat) {
    return identifier.size() < 2 && !identifier.empty() &&
                   FindCreator(identifier[0]) != nullptr
               ? OpenReason::kNoPath
               : OpenReason::kUnknownFormat;
  }
  const char letter = UpperChar(identifier[0]);
  switch (status) {
    case kStatusAreaOutOfRange:
      return letter == 'H' ? OpenReason::kBoardOutOfRange
                           : OpenReason::kAreaOutOfRange;
    case kSharingViolation:
    case kLockViolation:
      return OpenReason::kLocked;
    case kShortWrite:
      return OpenReason::kDiskFull;
    case kNoMemory:
    case kStatusNoIndexMemory:
      return OpenReason::kNoMemory;
    case kFileNotFound:
    case kPathNotFound:
    case kAccessDenied:
    case kStatusNoSuchFile: {
      OpenReason r = ExamineDirectory(AreaDirectory(identifier));
      if (r == OpenReason::kNoSuchArea && status == kAccessDenied) {
        return OpenReason::kPermissionDenied;
      }
      return r;
    }
    default:
      return OpenReason::kDamaged;
  }
}

Status NoteFailure(const std::string& identifier, Status status,
                   OpenFailure* why) {
  if (why != nullptr) {
    why->status = status;
    why->reason = ReasonOf(identifier, status);
  }
  return status;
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
  return OpenArea(area, identifier, nullptr) == 0;
}

bool OpenOrCreateArea(Area& area, const std::string& identifier) {
  return OpenOrCreateArea(area, identifier, nullptr) == 0;
}

Status OpenArea(Area& area, const std::string& identifier, OpenFailure* why) {
  if (!MakeDriver(area, identifier)) {
    return NoteFailure(identifier, NoDriverStatus(identifier), why);
  }
  Status status = area->OpenBase();
  if (status != 0) {
    DisposeArea(area);
    return NoteFailure(identifier, status, why);
  }
  if (why != nullptr) *why = OpenFailure();
  return 0;
}

Status OpenOrCreateArea(Area& area, const std::string& identifier,
                        OpenFailure* why) {
  if (!MakeDriver(area, identifier)) {
    return NoteFailure(identifier, NoDriverStatus(identifier), why);
  }
  // A new area gets no maximum number of messages, so that nothing just
  // copied into it is purged again. A failed creation shows in OpenBase.
  Status created = 0;
  if (!area->BaseExists()) created = area->CreateBase(0, 10);
  Status status = area->OpenBase();
  // An area that opens but is damaged in a way a store could make worse is
  // refused to writers like one that does not open.
  if (status == 0 && area->RefusesWrites()) status = kStatusBaseInconsistent;
  if (status != 0) {
    DisposeArea(area);
    // The creation's own failure says more than the open that followed.
    return NoteFailure(identifier, created != 0 ? created : status, why);
  }
  if (why != nullptr) *why = OpenFailure();
  return 0;
}

bool CloseArea(Area& area) {
  if (!area) return false;
  Status status = area->CloseBase();
  DisposeArea(area);
  return status == 0;
}

void DisposeArea(Area& area) { area.reset(); }

std::string DescribeOpenFailure(const OpenFailure& failure) {
  switch (failure.reason) {
    case OpenReason::kNone: return "open";
    case OpenReason::kUnknownFormat: return "unknown format letter";
    case OpenReason::kNoPath: return "no path after the format letter";
    case OpenReason::kNoSuchDirectory: return "no such directory";
    case OpenReason::kNotADirectory: return "not a directory";
    case OpenReason::kNoSuchArea: return "no such area";
    case OpenReason::kPermissionDenied: return "permission denied";
    case OpenReason::kBoardOutOfRange: return "board must be 1 to 200";
    case OpenReason::kAreaOutOfRange: return "area must be 1 to 1000";
    case OpenReason::kLocked: return "locked by another program";
    case OpenReason::kDiskFull: return "disk full";
    case OpenReason::kNoMemory: return "out of memory";
    case OpenReason::kDamaged: break;
  }
  return "damaged area (status " + std::to_string(failure.status) + ")";
}

}  // namespace msgbase
