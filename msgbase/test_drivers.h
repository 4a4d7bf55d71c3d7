// Drivers of a test's own behind a format letter. Not part of the
// installed library's interface: only the tests of this source tree use it.
#ifndef MSGBASE_TEST_DRIVERS_H_
#define MSGBASE_TEST_DRIVERS_H_

#include "msgbase/area.h"

namespace msgbase {

// Puts a driver of a test's own behind a letter (either case) for the rest
// of the process or until UnregisterTestDriver; it takes precedence over a
// built-in format of the same letter.
void RegisterTestDriver(char letter, DriverCreator create);
void UnregisterTestDriver(char letter);

}  // namespace msgbase

#endif  // MSGBASE_TEST_DRIVERS_H_
