/*
 * Builds the two openers backed by the library, which wrap OpenArea and OpenOrCreateArea and count
 * a zero result as open. It also turns open failures and file failures into one-line messages that
 * start with the identifier or file name, with control characters masked.
 */
#include "cli/area_opener.h"

namespace cli {

namespace {

// The text with control characters shown as '?', so that no argument can
// send commands to a terminal.
std::string Shown(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes below 32 and byte 127 become '?'. Bytes from 128 up pass unchanged, so a UTF-8 name
    // keeps its text.
    shown += u < 32 || u == 127 ? '?' : c;
  }
  return shown;
}

}  // namespace

AreaOpener AreaOpener::Open() {
  return AreaOpener([](msgbase::Area& area, const std::string& id,
                       msgbase::OpenFailure* why) {
    return msgbase::OpenArea(area, id, why) == 0;
  });
}

AreaOpener AreaOpener::OpenOrCreate() {
  return AreaOpener([](msgbase::Area& area, const std::string& id,
                       msgbase::OpenFailure* why) {
    return msgbase::OpenOrCreateArea(area, id, why) == 0;
  });
}

std::string OpenFailureLine(const std::string& identifier,
                            const msgbase::OpenFailure& why) {
  if (why.reason == msgbase::OpenReason::kNone) return std::string();
  // An empty identifier would leave the line starting with ": ", so it is named in words instead.
  const std::string shown = identifier.empty() ? "(empty identifier)" : Shown(identifier);
  return shown + ": " + msgbase::DescribeOpenFailure(why);
}

std::string FileFailureLine(const std::string& name, msgbase::Status status) {
  std::string reason;
  // Both not-found statuses read as a missing directory, and any status not listed here is shown
  // by its number.
  switch (status) {
    case msgbase::kFileNotFound:
    case msgbase::kPathNotFound:
      reason = "no such directory";
      break;
    case msgbase::kAccessDenied:
      reason = "permission denied";
      break;
    case msgbase::kShortWrite:
      reason = "disk full";
      break;
    case msgbase::kSharingViolation:
    case msgbase::kLockViolation:
      reason = "locked by another program";
      break;
    default:
      reason = "failed (status " + std::to_string(status) + ")";
  }
  return Shown(name) + ": " + reason;
}

}  // namespace cli
