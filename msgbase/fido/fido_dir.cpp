#include "msgbase/fido/fido_dir.h"

#include <algorithm>
#include <cstdint>

#include "platform/dos_path.h"

namespace msgbase {
namespace fido {

namespace {

// Ordinary files, writable or not; hidden names, system entries and
// directories are left out.
constexpr uint8_t kMessageFileAttrs =
    platform::kAttrReadOnly | platform::kAttrArchive;

}  // namespace

bool ParseMessageNumber(const std::string& file_name, int32_t* number) {
  size_t end = file_name.find('.');
  if (end == std::string::npos) end = file_name.size();
  if (end == 0) return false;
  int64_t value = 0;
  for (size_t i = 0; i < end; ++i) {
    char c = file_name[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

Status MessageListing::Refresh(const std::string& dir) {
  entries_.clear();
  valid_ = true;
  highest16_ = 0;
  // Stamped before listing, so that a change made while listing shows.
  platform::GetDirStamp(dir, &stamp_);
  std::vector<platform::DirEntry> found;
  Status s = platform::ListDirectory(dir, "*.msg", kMessageFileAttrs, &found);
  if (s != 0) return s;
  entries_.reserve(found.size());
  for (platform::DirEntry& e : found) {
    int32_t n = 0;
    if (ParseMessageNumber(e.name, &n)) entries_.push_back({n, std::move(e.name)});
  }
  // Names come in name order; two spellings of one number ("7.msg" and
  // "7.MSG" side by side on a case-sensitive disk) are one message, the
  // first name in that order.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.number < b.number; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) {
                               return a.number == b.number;
                             }),
                 entries_.end());
  return 0;
}

bool MessageListing::Current(const std::string& dir) const {
  if (!valid_) return false;
  platform::DirStamp now;
  return platform::GetDirStamp(dir, &now) == 0 && now == stamp_;
}

void MessageListing::Restamp(const std::string& dir) {
  platform::GetDirStamp(dir, &stamp_);
}

std::vector<MessageListing::Entry>::const_iterator MessageListing::Find(
    int64_t number) const {
  return std::lower_bound(
      entries_.begin(), entries_.end(), number,
      [](const Entry& e, int64_t n) { return e.number < n; });
}

int32_t MessageListing::FirstAtOrAbove(int64_t target) const {
  auto it = Find(target);
  return it == entries_.end() ? 0 : it->number;
}

int32_t MessageListing::LastAtOrBelow(int64_t target) const {
  auto it = Find(target == INT64_MAX ? target : target + 1);  // first above
  if (it == entries_.begin()) return 0;
  --it;
  return it->number > 0 ? it->number : 0;
}

int32_t MessageListing::Highest16() const {
  if (highest16_ == 0) {
    highest16_ = 1;
    for (const Entry& e : entries_) {
      highest16_ = std::max(highest16_, e.number & 0xFFFF);
    }
  }
  return highest16_;
}

const std::string* MessageListing::NameOf(int32_t number) const {
  auto it = Find(number);
  if (it == entries_.end() || it->number != number) return nullptr;
  return &it->name;
}

void MessageListing::Add(int32_t number, const std::string& name) {
  if (highest16_ != 0) highest16_ = std::max(highest16_, number & 0xFFFF);
  if (!entries_.empty() && entries_.back().number < number) {
    entries_.push_back({number, name});
    return;
  }
  auto it = Find(number);
  if (it != entries_.end() && it->number == number) return;
  entries_.insert(entries_.begin() + (it - entries_.begin()), Entry{number, name});
}

void MessageListing::Remove(int32_t number) {
  auto it = Find(number);
  if (it == entries_.end() || it->number != number) return;
  entries_.erase(entries_.begin() + (it - entries_.begin()));
  highest16_ = 0;
}

}  // namespace fido
}  // namespace msgbase
