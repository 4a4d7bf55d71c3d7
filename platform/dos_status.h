// Status codes of the file services, numbered as DOS numbers them, so that
// the message base drivers can pass them on unchanged.
#ifndef PLATFORM_DOS_STATUS_H_
#define PLATFORM_DOS_STATUS_H_

#include <cstdint>

namespace platform {

using Status = uint16_t;

constexpr Status kOk = 0;
constexpr Status kInvalidFunction = 1;   // byte-range locking is not available
constexpr Status kFileNotFound = 2;
constexpr Status kPathNotFound = 3;
constexpr Status kTooManyOpenFiles = 4;
constexpr Status kAccessDenied = 5;
constexpr Status kInvalidHandle = 6;
constexpr Status kNoMemory = 8;
constexpr Status kSharingViolation = 32;  // an emulated deny-write open is in the way
constexpr Status kLockViolation = 33;
constexpr Status kFileExists = 80;
constexpr Status kShortRead = 100;
constexpr Status kShortWrite = 101;

// Maps an errno value onto the status above.
Status StatusFromErrno(int err);

}  // namespace platform

#endif  // PLATFORM_DOS_STATUS_H_
