// errno values as the DOS status codes the drivers pass on.
#include "platform/dos_status.h"

#include <cerrno>

namespace platform {

Status StatusFromErrno(int err) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case EEXIST:
      return kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;  // the disk (or our share of it) is full
    default:
      // EACCES, EPERM, EROFS, EISDIR and everything without a closer DOS
      // meaning.
      return kAccessDenied;
  }
}

}  // namespace platform
