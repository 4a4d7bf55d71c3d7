// Turning an area identifier into an open MsgBase of the right driver.
//
// An identifier is one format letter (S Squish, H Hudson, F *.MSG, E Ezy,
// J JAM; either case) followed by the driver's path text. The driver table
// (drivers.cpp, beside this file) is the only place that names the driver
// classes; the core below it knows none of them.
#ifndef MSGBASE_AREA_H_
#define MSGBASE_AREA_H_

#include <memory>
#include <string>
#include <vector>

#include "msgbase/core/msg_base.h"

namespace msgbase {

using Area = std::unique_ptr<MsgBase>;

// Creates the driver for the identifier's letter and hands it the path
// text. False (and an empty area) for an unknown letter, an empty
// identifier, or a driver that could not be allocated.
bool MakeDriver(Area& area, const std::string& identifier);
// MakeDriver, then OpenBase; on failure the object is disposed of. Opens
// to read: no driver makes, completes or changes a file here, so a
// missing area (or one whose making was cut short) fails to open.
bool OpenArea(Area& area, const std::string& identifier);
// Like OpenArea, but creates the base first when BaseExists reports false
// (also completing one whose making was cut short before it held a
// message). A new base has no maximum number of messages. An area whose
// driver refuses writes into it (MsgBase::RefusesWrites) fails to open.
bool OpenOrCreateArea(Area& area, const std::string& identifier);

// Why an area could not be opened, in terms a user can act upon.
enum class OpenReason {
  kNone,              // the area is open
  kUnknownFormat,     // the first character is no format letter
  kNoPath,            // nothing follows the format letter
  kNoSuchDirectory,   // the area's directory does not exist
  kNotADirectory,     // a part of the area's path is a file
  kNoSuchArea,        // the directory exists, the area's files do not
  kPermissionDenied,  // the files or their directory may not be used
  kBoardOutOfRange,   // Hudson: the board number is not 1 to 200
  kAreaOutOfRange,    // Ezy: the area number is not 1 to 1000
  kLocked,            // another program holds the area
  kDiskFull,          // the area could not be written for lack of room
  kNoMemory,          // the driver could not get its memory
  kDamaged,           // the area's files are not as the format has them
};

struct OpenFailure {
  OpenReason reason = OpenReason::kNone;
  Status status = 0;  // what the driver reported; 0 when none did
};

// The forms that tell why: the status of the open (0 when the area is
// open), and in `why` (when given) the reason. A failed open leaves the
// area empty, as the forms above do.
Status OpenArea(Area& area, const std::string& identifier, OpenFailure* why);
Status OpenOrCreateArea(Area& area, const std::string& identifier,
                        OpenFailure* why);

// The reason in words, one short phrase: "no such directory", "board must
// be 1 to 200", "damaged area (status 204)", ...
std::string DescribeOpenFailure(const OpenFailure& failure);

// CloseBase, then dispose; true when closing succeeded. False for an empty
// area.
bool CloseArea(Area& area);
void DisposeArea(Area& area);

// Makes a new, closed driver object of one format. It may throw
// std::bad_alloc when memory runs out; MakeDriver then fails.
using DriverCreator = std::unique_ptr<MsgBase> (*)();

// One format of the driver table: its letter (upper case) and how to make
// its driver object.
struct DriverEntry {
  char letter;
  DriverCreator create;
};

template <typename Driver>
std::unique_ptr<MsgBase> CreateDriver() {
  return std::unique_ptr<MsgBase>(new Driver());
}

// The built-in formats, one line each (drivers.cpp).
const std::vector<DriverEntry>& BuiltInDrivers();

// The five example identifiers of the usage texts, one line each, as the
// programs print them ("   Squish MsgAreaId Example = ..."), in the order
// Squish, Hudson, *.MSG, Ezy, JAM.
extern const char* const kAreaExampleLines[5];

}  // namespace msgbase

#endif  // MSGBASE_AREA_H_
