// Turning an area identifier into an open MsgBase of the right driver.
//
// An identifier is one format letter (S Squish, H Hudson, F *.MSG, E Ezy,
// J JAM; either case) followed by the driver's path text. This file's
// implementation is the only place that names the driver classes.
#ifndef MSGBASE_CORE_AREA_H_
#define MSGBASE_CORE_AREA_H_

#include <memory>
#include <string>

#include "msgbase/core/msg_base.h"

namespace msgbase {

using Area = std::unique_ptr<MsgBase>;

// Creates the driver for the identifier's letter and hands it the path
// text. False (and an empty area) for an unknown letter, an empty
// identifier, or a driver that could not be allocated.
bool MakeDriver(Area& area, const std::string& identifier);
// MakeDriver, then OpenBase; on failure the object is disposed of.
bool OpenArea(Area& area, const std::string& identifier);
// Like OpenArea, but creates the base first when BaseExists reports false.
// A new base has no maximum number of messages.
bool OpenOrCreateArea(Area& area, const std::string& identifier);
// CloseBase, then dispose; true when closing succeeded. False for an empty
// area.
bool CloseArea(Area& area);
void DisposeArea(Area& area);

// Makes a new, closed driver object of one format. It may throw
// std::bad_alloc when memory runs out; MakeDriver then fails.
using DriverCreator = std::unique_ptr<MsgBase> (*)();

// Puts a driver of a test's own behind a letter (either case) for the rest
// of the process or until UnregisterTestDriver; it takes precedence over a
// built-in format of the same letter. For tests only.
void RegisterTestDriver(char letter, DriverCreator create);
void UnregisterTestDriver(char letter);

}  // namespace msgbase

#endif  // MSGBASE_CORE_AREA_H_
