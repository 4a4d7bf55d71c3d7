// The text files that match the importer's pattern: ordinary, read-only and
// archive files (attribute mask 33; directories, hidden and system entries
// never match), in name order. Wildcards '*' and '?' ignore letter case.
#ifndef IMPORTER_FILE_LIST_H_
#define IMPORTER_FILE_LIST_H_

#include <string>

#include "platform/dos_path.h"

namespace importer {

constexpr uint8_t kTextFileAttributes =
    platform::kAttrReadOnly | platform::kAttrArchive;

class FileList {
 public:
  // Expands the pattern to a full path and searches its directory. The
  // status is 0 when a match is current.
  platform::Status First(const std::string& pattern);
  platform::Status Next();
  bool Found() const { return status_ == platform::kOk; }
  // The matched name as it is on disk; empty when nothing is current.
  std::string CurrentName() const;
  // The pattern's directory followed by the matched name.
  std::string FullName() const;

 private:
  platform::DirSearch search_;
  platform::Status status_ = platform::kFileNotFound;
};

}  // namespace importer

#endif  // IMPORTER_FILE_LIST_H_
