// File names as DOS users write them, resolved on a case-sensitive Linux
// file system: '\' and '/' both separate, and an existing name is found
// with an exact match first, else with a match that ignores ASCII case in
// its directory.
#ifndef PLATFORM_DOS_PATH_H_
#define PLATFORM_DOS_PATH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_status.h"

namespace platform {

// The name with every '\' turned into '/'.
std::string NativeSeparators(const std::string& name);

// Resolves `name` to the spelling on disk. Returns kOk and the existing path
// when it exists; otherwise *path is the name with its directory resolved and
// its last part as given (the name to create), and the result is
// kFileNotFound (directory found, file not) or kPathNotFound; kAccessDenied
// when a directory on the way may not be searched.
Status ResolvePath(const std::string& name, std::string* path);

// DOS attribute bits of a directory entry.
constexpr uint8_t kAttrReadOnly = 0x01;  // we may not write it
constexpr uint8_t kAttrHidden = 0x02;    // the name begins with '.'
constexpr uint8_t kAttrSystem = 0x04;    // not a regular file nor a directory
constexpr uint8_t kAttrVolume = 0x08;    // never reported
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;   // always set on regular files

struct DirEntry {
  std::string name;  // the name on disk, without directory
  uint8_t attr = 0;
  int64_t size = 0;
};

// True when `name` matches the DOS pattern: '*' and '?' wildcards, ASCII
// case ignored, and "*.*" matches every name.
bool MatchesPattern(const std::string& pattern, const std::string& name);

// Find-first/find-next. The pattern's directory is resolved as ResolvePath
// does; its last part may hold wildcards. Entries come in name order. An
// entry is reported when its hidden, system and directory bits are all
// present in the attribute mask, as DOS does.
class DirSearch {
 public:
  // kOk with the first match, kFileNotFound when nothing matches,
  // kPathNotFound when the directory does not exist.
  Status First(const std::string& pattern, uint8_t attr_mask);
  Status Next();
  // The current entry; an empty one when the search found nothing.
  const DirEntry& entry() const;
  // The directory part of the pattern as given, ending in a separator
  // (empty for the current directory).
  const std::string& dir() const { return dir_; }

 private:
  std::vector<DirEntry> entries_;
  size_t pos_ = 0;
  std::string dir_;
};

// The entry of one named file or directory, found as ResolvePath finds
// it, with the attributes and size a directory search would report.
Status GetEntry(const std::string& name, DirEntry* entry);

// Creates the directory `name`: its parent is found as ResolvePath finds
// it and must exist; the last part is created as spelled. kOk also when a
// directory of that name (in any letter case) exists already; kFileExists
// when a file has the name; kPathNotFound when the parent is missing.
Status MakeDirectory(const std::string& name);
// Removes the directory `name` (found as ResolvePath finds it) when it is
// empty.
Status RemoveDirectory(const std::string& name);

// Lists a directory (resolved as ResolvePath does) once: every entry whose
// name matches `pattern` and whose attributes suit `attr_mask`, in name
// order. kPathNotFound when the directory does not exist.
Status ListDirectory(const std::string& dir, const std::string& pattern,
                     uint8_t attr_mask, std::vector<DirEntry>* entries);

// The state of a directory's list of names: it changes when an entry is
// added, removed or renamed (modification time, size and identity of the
// directory). Equal stamps mean no change, as far as the file system's
// clock can tell.
struct DirStamp {
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;
  int64_t size = 0;
  uint64_t inode = 0;
  bool operator==(const DirStamp& o) const {
    return mtime_sec == o.mtime_sec && mtime_nsec == o.mtime_nsec &&
           size == o.size && inode == o.inode;
  }
  bool operator!=(const DirStamp& o) const { return !(*this == o); }
};
// kPathNotFound when `dir` (resolved as ResolvePath does; empty: the
// current directory) is missing or not a directory.
Status GetDirStamp(const std::string& dir, DirStamp* stamp);

// True when a directory entry of exactly this spelling exists (after
// separator conversion; no case folding, no directory listing).
bool ExactNameExists(const std::string& path);

// How often this process resolved a name (ResolvePath, and everything
// built on it) and read a whole directory (listings, and the
// case-insensitive search of a name that does not exist as spelled). Tests
// use the counts to guard the cost of an operation: they only grow.
struct DirCounters {
  uint64_t resolutions = 0;
  uint64_t listings = 0;
};
DirCounters GetDirCounters();
// For the other files of the platform layer.
void CountResolution();
void CountListing();

// The current directory, ending in '/'.
std::string CurrentDirectory();
// The name made absolute against the current directory, with '/' separators
// and "." and ".." parts folded.
std::string FullPath(const std::string& name);

}  // namespace platform

#endif  // PLATFORM_DOS_PATH_H_
