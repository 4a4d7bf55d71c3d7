#include "msgbase/squish/squish_msg_base.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "msgbase/core/coding.h"

#include "msgbase/squish/squish_path.h"

namespace msgbase {

using squish::BaseHeader;
using squish::FrameHeader;

namespace {

// Bytes read ahead at once while reading frames.
constexpr size_t kWindowSize = 64 * 1024;

// Base header lengths a file may declare: 0 stands for the usual 256.
Status CheckLengths(const BaseHeader& h, uint32_t* base_len, uint32_t* frame_len) {
  uint32_t b = h.BaseHeaderLength == 0 ? squish::kBaseHeaderSize : h.BaseHeaderLength;
  uint32_t f = h.FrameHeaderLength == 0 ? squish::kFrameHeaderSize : h.FrameHeaderLength;
  if (b > squish::kMaxBaseHeaderLength) return kStatusHeaderTooLong;
  if (b < squish::kMinBaseHeaderLength || f < squish::kFrameHeaderSize) {
    return kStatusNotOfFormat;
  }
  *base_len = b;
  *frame_len = f;
  return 0;
}

}  // namespace

SquishMsgBase::SquishMsgBase() : HeaderMsgBase(Profile(), 1) {
  StartNewMessage();
}

SquishMsgBase::~SquishMsgBase() {
  Flush();
  lock_.Release();
  CloseFiles();
}

HeaderProfile SquishMsgBase::Profile() {
  HeaderProfile p;
  p.from_limit = squish::kNameWriteLimit;
  p.to_limit = squish::kNameWriteLimit;
  p.subject_limit = squish::kSubjectWriteLimit;
  p.cost = false;
  p.reply_bits = 32;
  // A DOS stamp.
  p.first_year = 1980;
  p.last_year = 2107;
  p.second_step = 2;
  return p;
}

void SquishMsgBase::SetBasePath(const std::string& path) {
  base_name_ = squish::BaseNameOf(path);
  // "dir/" would make hidden files named by their extensions alone.
  auto ends_in_separator = [](const std::string& p) {
    return p.empty() || p.back() == '/' || p.back() == '\\';
  };
  name_valid_ = !ends_in_separator(path) && !ends_in_separator(base_name_);
}

Status SquishMsgBase::OpenBase() {
  if (!name_valid_) return kPathNotFound;
  Flush();  // the state it reads afresh would forget a gathered batch
  Status s = OpenIndexFile();
  if (s != 0) return kShortRead;  // the index file cannot be opened
  s = OpenDataFile();
  if (s == 0) s = ReadBaseHeader();
  if (s != 0) {
    CloseFiles();
    return s;
  }
  Status is = ReadIndex();
  if (is == kStatusNoIndexMemory) {
    CloseFiles();
    return is;
  }
  current_pos_ = 0;
  return 0;
}

// A batch that cannot be written is the status of the close.
Status SquishMsgBase::CloseBase() {
  Status s = Flush();
  if (locked_) UnlockBase();
  CloseFiles();
  return s;
}

// The data file is made last: while it is missing the base does not exist,
// so a creation cut short is simply made again.
Status SquishMsgBase::CreateBase(uint16_t max_msgs, uint16_t days) {
  if (data_open_) return kStatusAlreadyOpen;
  if (!name_valid_) return kPathNotFound;
  BaseHeader h = squish::NewBaseHeader(base_name_, max_msgs, days);
  // The files this call makes; a failure removes them again.
  std::vector<std::string> made;
  auto write = [&made](const std::string& name, const void* bytes, uint32_t count) -> Status {
    const bool existed = FileExists(name);
    Status s = WriteFileAt(name, bytes, count, 0);
    if (s == 0 && !existed) made.push_back(name);
    return s;
  };
  Status s = write(base_name_ + squish::kLastReadExt, nullptr, 0);
  if (s == 0) s = write(base_name_ + squish::kIndexExt, nullptr, 0);
  if (s == 0) s = write(base_name_ + squish::kDataExt, h.raw.data(), squish::kBaseHeaderSize);
  if (s != 0) {
    for (const std::string& name : made) platform::DeleteFile(name);
  }
  return s;
}

// A data file counts as a base unless it is half made and holds no message:
// shorter than the header it declares (cut while being written), or as long
// as that header with no index beside it, and no index entry beside it
// either. Such a base is made again by
// opening for output; a data file with anything past its header always
// counts, so a base holding messages is never made over.
bool SquishMsgBase::BaseExists() {
  if (!name_valid_) return false;
  const std::string data = base_name_ + squish::kDataExt;
  if (!FileExists(data)) return false;
  const int64_t size = FileSizeOf(data);
  uint8_t first[2] = {};
  if (size < 0 || ReadFileAt(data, first, sizeof first, 0) != 0) return true;
  // An index with an entry lists a message: the base is not made over,
  // whatever the data file looks like.
  if (FileSizeOf(base_name_ + squish::kIndexExt) >= static_cast<int64_t>(squish::kIndexEntrySize)) {
    return true;
  }
  const uint32_t declared = DecodeU16(first) == 0 ? squish::kBaseHeaderSize : DecodeU16(first);
  if (declared > squish::kMaxBaseHeaderLength) return true;  // not ours to judge
  if (size < static_cast<int64_t>(declared)) return false;
  if (size > static_cast<int64_t>(declared)) return true;
  return FileExists(base_name_ + squish::kIndexExt);
}

bool SquishMsgBase::LockBase() {
  if (locked_) return true;
  if (!data_open_) return false;
  locked_ = lock_.Acquire(data_, 0, 1) == 0;
  // Whatever other programs stored meanwhile is picked up.
  Status s = ReadBaseHeader();
  if (s != 0) last_status_ = s;
  ReadIndex();
  free_cache_.Invalidate();
  return locked_;
}

bool SquishMsgBase::UnlockBase() {
  if (!locked_) return false;
  Status s = Flush();
  if (s == 0) s = Persist();
  if (s != 0) last_status_ = s;
  lock_.Release();
  locked_ = false;
  return true;
}

Status SquishMsgBase::OpenDataFile() {
  if (data_open_) return 0;
  BindFile(data_, base_name_ + squish::kDataExt);
  data_.mode = platform::kReadWriteDenyNone;
  if (!OpenRetry(data_, 1)) return data_.status;
  data_open_ = true;
  data_size_ = FileSizeRecords(data_);
  return 0;
}

Status SquishMsgBase::OpenIndexFile() {
  if (index_open_) return 0;
  BindFile(index_file_, base_name_ + squish::kIndexExt);
  index_file_.mode = platform::kReadWriteDenyNone;
  if (!OpenRetry(index_file_, 1)) return index_file_.status;
  index_open_ = true;
  return 0;
}

void SquishMsgBase::CloseFiles() {
  lock_.Release();
  locked_ = false;
  if (data_open_) CloseFileRec(data_);
  if (index_open_) CloseFileRec(index_file_);
  data_open_ = index_open_ = false;
}

// Reads the base header; a data file shorter than the header reads as if
// padded with zeros (an empty file is an empty base). The lengths it
// declares are this base's, checked before use.
Status SquishMsgBase::ReadBaseHeader() {
  if (!data_open_) return kInvalidHandle;
  window_size_ = 0;
  uint8_t raw[squish::kMaxBaseHeaderLength] = {};
  uint32_t got = 0;
  if (!ReadBlockAtRetry(data_, 0, raw, sizeof raw, &got)) return last_status_ = data_.status;
  Status s = 0;
  BaseHeader h = squish::DecodeBaseHeader(raw, got);
  uint32_t base_len = 0, frame_len = 0;
  s = CheckLengths(h, &base_len, &frame_len);
  if (s != 0) return s;
  // Bytes past the declared length belong to the first frame, not to us.
  std::fill(h.raw.begin() + base_len, h.raw.end(), 0);
  h.BaseHeaderLength = static_cast<uint16_t>(base_len);
  h.FrameHeaderLength = static_cast<uint16_t>(frame_len);
  base_ = h;
  base_header_length_ = base_len;
  frame_header_length_ = frame_len;
  header_dirty_ = false;
  DataSize(true);
  return 0;
}

Status SquishMsgBase::WriteBaseHeader() {
  const auto& raw = squish::EncodeBaseHeader(base_);
  Status s = WriteAt(0, raw.data(), base_header_length_);
  if (s == 0) header_dirty_ = false;
  return s;
}

int64_t SquishMsgBase::DataSize(bool refresh) {
  if (refresh && data_open_) {
    int64_t size = FileSizeRecords(data_);
    if (size >= 0) data_size_ = size;
  }
  return data_size_;
}

bool SquishMsgBase::FrameInFile(uint32_t offset) {
  if (offset < base_header_length_) return false;
  uint64_t end = static_cast<uint64_t>(offset) + squish::kFrameHeaderSize;
  if (end <= static_cast<uint64_t>(data_size_)) return true;
  return end <= static_cast<uint64_t>(DataSize(true));
}

Status SquishMsgBase::ReadAt(uint64_t offset, void* buf, size_t n) {
  Status s = 0;
  const uint8_t* bytes = ViewAt(offset, n, &s);
  if (bytes != nullptr && n > 0) std::memcpy(buf, bytes, n);
  return s;
}

const uint8_t* SquishMsgBase::ViewAt(uint64_t offset, size_t n, Status* status) {
  *status = 0;
  if (!data_open_) {
    *status = kInvalidHandle;
    return nullptr;
  }
  auto in_window = [&] {
    return offset >= window_start_ && offset + n <= window_start_ + window_size_;
  };
  if (n <= kWindowSize && !in_window()) {
    if (window_ == nullptr) window_.reset(new (std::nothrow) uint8_t[kWindowSize]);
    uint32_t got = 0;
    if (window_ != nullptr &&
        !ReadBlockAtRetry(data_, static_cast<int64_t>(offset), window_.get(),
                          static_cast<uint32_t>(kWindowSize), &got)) {
      got = 0;
    }
    window_size_ = got;
    window_start_ = offset;
  }
  if (in_window()) return window_.get() + (offset - window_start_);
  try {
    frame_buffer_.resize(n);
  } catch (const std::bad_alloc&) {
    *status = kNoMemory;
    return nullptr;
  }
  if (!ReadBlockAtRetry(data_, static_cast<int64_t>(offset), frame_buffer_.data(),
                        static_cast<uint32_t>(n))) {
    *status = last_status_ = data_.status;
    return nullptr;
  }
  return frame_buffer_.data();
}

Status SquishMsgBase::WriteAt(uint64_t offset, const void* buf, size_t n) {
  if (!data_open_) return kInvalidHandle;
  window_size_ = 0;
  if (!WriteBlockAtRetry(data_, static_cast<int64_t>(offset), buf, static_cast<uint32_t>(n))) {
    return last_status_ = data_.status;
  }
  int64_t end = static_cast<int64_t>(offset + n);
  if (end > data_size_) data_size_ = end;
  return 0;
}

Status SquishMsgBase::WriteU32At(uint64_t offset, uint32_t value) {
  uint8_t b[4];
  EncodeU32(b, value);
  return WriteAt(offset, b, sizeof b);
}

Status SquishMsgBase::ReadFrameHeader(uint32_t offset, FrameHeader* frame) {
  if (!FrameInFile(offset)) return kStatusMessageDamaged;
  uint8_t b[squish::kFrameHeaderSize];
  Status s = ReadAt(offset, b, sizeof b);
  if (s == 0) *frame = squish::DecodeFrameHeader(b);
  return s;
}

Status SquishMsgBase::WriteFrameHeader(uint32_t offset, const FrameHeader& frame) {
  uint8_t b[squish::kFrameHeaderSize];
  squish::EncodeFrameHeader(frame, b);
  return WriteAt(offset, b, sizeof b);
}

}  // namespace msgbase
