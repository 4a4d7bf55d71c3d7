// An open directory: its name is resolved once, and the files in it are
// then opened, listed, published and removed relative to the open
// directory, by their exact names, without resolving a path again.
//
// Publishing writes a file whole under no name (or a hidden temporary
// name) and then links it to its name, which fails when the name is taken:
// nobody ever sees the file half written, and an existing file is never
// replaced.
//
// A watch reports the names added to and removed from the directory since
// it was last asked, whoever made the change, so that a listing kept by
// the caller can be trusted without reading the directory again.
#ifndef PLATFORM_DIRECTORY_H_
#define PLATFORM_DIRECTORY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_status.h"

namespace platform {

// One change of a directory's names: a name added (created, linked or
// moved in) or removed (deleted or moved out).
struct DirChange {
  bool added = false;
  std::string name;
  bool operator==(const DirChange& o) const {
    return added == o.added && name == o.name;
  }
};

class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Resolves `name` (empty: the current directory) as ResolvePath does and
  // opens it. kPathNotFound when it is missing or not a directory.
  Status Open(const std::string& name);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  // The resolved name, ending in '/' (empty for the current directory).
  const std::string& path() const { return path_; }

  // The names of the ordinary files in the directory (symbolic links to
  // ordinary files count as such), in no particular order; names beginning
  // with '.' are left out. With `all_kinds`, every entry is named, whatever
  // it is (directories, FIFOs, broken links too). One read of the directory.
  Status ListFiles(std::vector<std::string>* names, bool all_kinds = false);
  // The directory's change stamp (see DirStamp).
  Status Stamp(DirStamp* stamp) const;
  // True when an entry of exactly this name exists.
  bool Exists(const std::string& name) const;

  // Opens the file of exactly this name in the directory (see File::Open
  // for the modes and statuses). Only an ordinary file opens: anything else
  // (a directory, a FIFO, a device) gives 5, and opening never waits.
  Status OpenFile(const std::string& name, uint8_t mode, File* file) const;
  // Writes `data` as a new file of exactly this name, whole or not at all.
  // kFileExists, and nothing written, when the name is taken.
  Status Publish(const std::string& name, const void* data, size_t n);
  // Publishes through hidden temporary names from now on, as on a file
  // system without unnamed files.
  void UseNamedTemporaries() { named_temporaries_ = true; }
  // Deletes the file of exactly this name.
  Status Remove(const std::string& name);

  // Starts watching the directory. kOk, or a status when the system cannot
  // watch it (then the caller must compare stamps instead).
  Status Watch();
  bool watching() const { return watch_fd_ >= 0; }
  // The changes since Watch or the last call, oldest first. *lost is true
  // when changes may be missing (the system dropped some, or the
  // directory itself was moved or deleted): the caller must read the
  // directory again. Not watching: *lost is true.
  void TakeChanges(std::vector<DirChange>* changes, bool* lost);

 private:
  Status PublishUnnamed(const std::string& name, const void* data, size_t n,
                        bool* unsupported);
  Status PublishViaTemporary(const std::string& name, const void* data,
                             size_t n);

  int fd_ = -1;
  int watch_fd_ = -1;
  bool named_temporaries_ = false;
  std::string path_;
};

// Lets Watch succeed (the default) or fail as where the system's limit on
// watches is reached, for this process; for tests of the callers' way
// without a watch.
void SetWatchesAvailable(bool available);

}  // namespace platform

#endif  // PLATFORM_DIRECTORY_H_
