/*
 * Wraps a directory search for text files, remembering its last status so later calls stop after a
 * failure and names read empty.
 */
#include "importer/file_list.h"

namespace importer {

platform::Status FileList::First(const std::string& pattern) {
  status_ = search_.First(platform::FullPath(pattern), kTextFileAttributes);
  return status_;
}

platform::Status FileList::Next() {
  // After a failure the status sticks, so search_ is not stepped again.
  if (status_ == platform::kOk) status_ = search_.Next();
  return status_;
}

std::string FileList::CurrentName() const {
  return Found() ? search_.entry().name : std::string();
}

std::string FileList::FullName() const {
  return Found() ? search_.dir() + search_.entry().name : std::string();
}

}  // namespace importer
