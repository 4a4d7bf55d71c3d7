// Making an area, safe against the creator being killed at any moment.
//
// The .jdt, .jdx and .jlr are made first, empty; the .jhr comes last and
// appears whole: its base header is written under no name and then linked
// to the .jhr's name, which never replaces a file another creator made in
// the meantime. So a .jhr of at least its base header means the area was
// made, and anything less (some of the other files, or a .jhr shorter than
// its base header, which older programs may leave) is an area half made
// that holds no messages and is completed by the next CreateBase.
//
// An area holding messages (a message header past the base header, a text
// or an index entry) is never made again, whatever else is missing: an
// empty .jdt or .jdx under stored headers would lead them to the wrong
// texts. Such an area is left for OpenBase to refuse.
#include <string>
#include <vector>

#include "msgbase/core/time_conv.h"
#include "msgbase/jam/jam_msg_base.h"
#include "platform/directory.h"
#include "platform/dos_file.h"

namespace msgbase {

using namespace jam;

namespace {

constexpr int64_t kBaseHeaderBytes = static_cast<int64_t>(kBaseHeaderSize);

// The directory part of a file name (empty: the current directory) and its
// last part; either separator counts.
void SplitName(const std::string& name, std::string* dir, std::string* last) {
  size_t cut = name.find_last_of("/\\");
  if (cut == std::string::npos) {
    dir->clear();
    *last = name;
  } else {
    *dir = name.substr(0, cut + 1);
    *last = name.substr(cut + 1);
  }
}

}  // namespace

bool JamMsgBase::FileSizes::HoldMessages() const {
  return jhr > kBaseHeaderBytes || jdt > 0 || jdx > 0;
}

JamMsgBase::FileSizes JamMsgBase::SizesOnDisk() const {
  return {FileSizeOf(FileName(kHeaderExt)), FileSizeOf(FileName(kTextExt)),
          FileSizeOf(FileName(kIndexExt))};
}

bool JamMsgBase::PathNamesFile() const {
  // "dir/" would make hidden files named by their extensions alone.
  return !base_path_.empty() && base_path_.back() != '/' && base_path_.back() != '\\';
}

bool JamMsgBase::BaseExists() {
  if (!PathNamesFile()) return false;
  FileSizes f = SizesOnDisk();
  return f.HoldMessages() || (f.jhr >= kBaseHeaderBytes && f.jdt >= 0 && f.jdx >= 0);
}

Status JamMsgBase::CreateBase(uint16_t /*max_msgs*/, uint16_t /*days*/) {
  if (!PathNamesFile()) return status_ = kPathNotFound;
  FileSizes f = SizesOnDisk();
  // The files this call makes; a failure removes them again.
  std::vector<std::string> made;
  auto make_empty = [&made](const std::string& name) -> Status {
    // An existing file, empty or not, is kept as it is.
    if (FileExists(name)) return 0;
    Status s = WriteFileAt(name, nullptr, 0);
    if (s == 0) made.push_back(name);
    return s;
  };
  Status s = 0;
  if (!f.HoldMessages()) {
    for (const char* ext : {kTextExt, kIndexExt}) {
      if (s == 0) s = make_empty(FileName(ext));
    }
  }
  // Only the last-read records, which lead nowhere, may be new beside
  // stored messages.
  if (s == 0) s = make_empty(FileName(kLastReadExt));
  // An existing base header keeps its counters and creation time.
  if (s == 0 && !f.HoldMessages() && f.jhr < kBaseHeaderBytes) s = MakeHeaderFile(f.jhr);
  if (s != 0) {
    for (const std::string& name : made) platform::DeleteFile(name);
  }
  status_ = s;
  return s;
}

Status JamMsgBase::MakeHeaderFile(int64_t jhr_size) {
  const std::string jhr = FileName(kHeaderExt);
  // Shorter than its base header: no creator of this toolkit leaves such a
  // file, but it holds nothing, and the whole one takes its place.
  if (jhr_size >= 0) {
    Status s = platform::DeleteFile(jhr);
    if (s != 0 && s != platform::kFileNotFound) return s;
  }
  BaseHeader h;
  h.CreatedTime = static_cast<uint32_t>(PackedToUnix(NowPacked()));
  uint8_t block[kBaseHeaderSize];
  EncodeBaseHeader(h, block);

  std::string dir_name, last;
  SplitName(jhr, &dir_name, &last);
  platform::Directory dir;
  Status s = dir.Open(dir_name);
  if (s == 0) s = dir.Publish(last, block, sizeof block);
  // Another creator was first: its .jhr is whole by the same rule.
  if (s == platform::kFileExists) s = 0;
  return s;
}

}  // namespace msgbase
