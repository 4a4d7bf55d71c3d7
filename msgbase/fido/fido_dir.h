// The messages of a *.MSG area: the entries of its directory whose
// name matches "*.msg" (any case) and whose part before the first dot is a
// decimal number from 1 to 65535, e.g. 12.MSG, 12.msg, 0012.Msg. NOTES.MSG,
// .2.msg (hidden), 0.msg and 70000.msg are not messages: the format's
// numbers are 16 bits wide and 0 means "no message", so one rule serves the
// walk, the highest number, the count and the copy. Anything else under a
// message's name (a directory, a FIFO, a broken or looping link) is listed
// as that message, which then cannot be read.
//
// The listing is taken once and kept sorted by number; the driver updates
// it for the files it creates and deletes, and refreshes it when a walk
// starts, so that stepping from message to message is a binary search
// instead of a directory scan.
#ifndef MSGBASE_FIDO_FIDO_DIR_H_
#define MSGBASE_FIDO_FIDO_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/msg_base.h"
#include "platform/directory.h"
#include "platform/dos_path.h"

namespace msgbase {
namespace fido {

// True with *number set when the part of `file_name` before its first dot
// is a non-empty run of decimal digits with a value up to 2147483647.
bool ParseMessageNumber(const std::string& file_name, int32_t* number);

// The numbers a message can have.
constexpr int32_t kLowestMessageNumber = 1;
constexpr int32_t kHighestMessageNumber = 65535;

// True when a file of this name would be listed as a message: "*.msg" in
// any case, numbered from 1 to 65535. *number, when given, receives the
// number.
bool IsMessageName(const std::string& file_name, int32_t* number = nullptr);

class MessageListing {
 public:
  // Lists `dir` (empty: the current directory) afresh. 0, or 3 when the
  // directory is missing or not a directory, or another file status; the
  // listing is then empty but valid.
  Status Refresh(const std::string& dir);
  // The same on a directory the caller holds open: one read of it.
  Status Refresh(platform::Directory& dir);
  // Empty but valid: the directory is missing.
  void SetEmpty();
  bool valid() const { return valid_; }
  void Invalidate() { valid_ = false; }
  // True when the listing is valid and the directory has not changed since
  // it was taken or last restamped (see platform::DirStamp).
  bool Current(const std::string& dir) const;
  bool Current(const platform::Directory& dir) const;
  // Notes the directory's present state as known: after a change the
  // driver made itself and recorded with Add or Remove.
  void Restamp(const std::string& dir);
  void Restamp(const platform::Directory& dir);

  // The smallest number >= target; 0 when there is none.
  int32_t FirstAtOrAbove(int64_t target) const;
  // The largest number <= target that is above 0; 0 when there is none.
  int32_t LastAtOrBelow(int64_t target) const;
  // The largest number compared by its low 16 bits, at least 1.
  int32_t Highest16() const;
  // The number of distinct message numbers.
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The file name on disk of a number, or nullptr when it is not listed.
  const std::string* NameOf(int32_t number) const;
  // True when the last Refresh found more than one name for the number
  // (e.g. 7.msg and 7.MSG side by side).
  bool HasSeveralNames(int32_t number) const;

  // Records a file the driver created, or forgets one it deleted.
  void Add(int32_t number, const std::string& name);
  void Remove(int32_t number);

 private:
  struct Entry {
    int32_t number;
    std::string name;
  };
  std::vector<Entry>::const_iterator Find(int64_t number) const;
  // Takes the numbered names among `names` (any order) as the listing.
  void Fill(std::vector<std::string>* names);

  std::vector<Entry> entries_;  // ascending numbers, each once
  std::vector<int32_t> several_;  // ascending numbers with several names
  mutable int32_t highest16_ = 0;  // Highest16, 0 until computed
  mutable size_t hint_ = 0;  // the place Find found last
  bool valid_ = false;
  platform::DirStamp stamp_;  // the directory as the listing knows it
};

}  // namespace fido
}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_DIR_H_
