// Statuses of the message base library: one type and one list of codes.
//
// 0 is success. Codes below 200 are DOS codes, as the platform layer
// reports them (platform/dos_status.h) and the drivers pass them on. The
// codes from 200 up are the library's own; every driver takes its codes
// from this list, so that one number means one thing whatever the format.
#ifndef MSGBASE_CORE_STATUS_H_
#define MSGBASE_CORE_STATUS_H_

#include "platform/dos_status.h"

namespace msgbase {

using platform::Status;

// DOS codes.
using platform::kOk;
using platform::kInvalidFunction;   // 1
using platform::kFileNotFound;      // 2
using platform::kPathNotFound;      // 3
using platform::kTooManyOpenFiles;  // 4
using platform::kAccessDenied;      // 5
using platform::kInvalidHandle;     // 6
using platform::kNoMemory;          // 8
using platform::kSharingViolation;  // 32
using platform::kLockViolation;     // 33
using platform::kFileExists;        // 80
using platform::kShortRead;         // 100
using platform::kShortWrite;        // 101

// Squish: CreateBase on a base this very object has open; nothing was
// written.
constexpr Status kStatusAlreadyOpen = 176;
// Hudson: storing the message would take the text file past 65,280
// blocks; JAM: past the 4 GB its 32-bit offsets reach; Ezy: past the
// 2 GiB its signed 32-bit offsets reach. Nothing was stored.
constexpr Status kStatusTextFileFull = 99;
// The current message's file or record does not exist.
constexpr Status kStatusMessageMissing = 200;
// No message number is left in the format's range; nothing was stored.
constexpr Status kStatusNumbersExhausted = 201;
// The current message's records are damaged or point outside their files:
// the message cannot be loaded, the rest of the area can.
constexpr Status kStatusMessageDamaged = 202;
// The identifier's board or area number lies outside the format's range.
constexpr Status kStatusAreaOutOfRange = 203;
// The area's files are not of the format (a wrong signature, a header of
// an impossible size).
constexpr Status kStatusNotOfFormat = 204;
// The identifier names no format: an unknown letter, or a letter alone.
constexpr Status kStatusNoFormat = 205;
// Squish: seeking or reading the index failed.
constexpr Status kStatusIndexSeek = 300;
// Ezy: the header's text start lies outside the text file.
constexpr Status kStatusTextOutOfRange = 400;
// Ezy: only one of the area's header and text files exists.
constexpr Status kStatusAreaHalfMissing = 401;
// Squish: no memory for the index table.
constexpr Status kStatusNoIndexMemory = 999;
// Squish: the base header is longer than 356 bytes.
constexpr Status kStatusHeaderTooLong = 1001;
// Hudson: the base's files disagree with each other. JAM, Squish: the
// records disagree with the files they point into; writers refuse the
// area.
constexpr Status kStatusBaseInconsistent = 5000;
// ReadFileAt: the named file does not exist.
constexpr Status kStatusNoSuchFile = 8888;

}  // namespace msgbase

#endif  // MSGBASE_CORE_STATUS_H_
