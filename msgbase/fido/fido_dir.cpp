#include "msgbase/fido/fido_dir.h"

#include <algorithm>
#include <cstdint>

#include "platform/dos_path.h"

namespace msgbase {
namespace fido {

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

namespace {

// A name of digits and ".msg" in any case: the usual spelling, which
// matches the pattern without a look at it. Its number when it is one.
bool PlainMessageName(const std::string& name, int32_t* number) {
  const size_t size = name.size();
  if (size < 5 || size > 9 || name[size - 4] != '.') return false;
  const char m = name[size - 3], s = name[size - 2], g = name[size - 1];
  if ((m != 'm' && m != 'M') || (s != 's' && s != 'S') || (g != 'g' && g != 'G')) return false;
  int32_t n = 0;
  for (size_t i = 0; i < size - 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
  }
  *number = n;
  return true;
}

}  // namespace

bool IsMessageName(const std::string& file_name, int32_t* number) {
  int32_t n = 0;
  if (PlainMessageName(file_name, &n)) {
    if (n < kLowestMessageNumber || n > kHighestMessageNumber) return false;
    if (number != nullptr) *number = n;
    return true;
  }
  if (!platform::MatchesPattern("*.msg", file_name)) return false;
  if (!ParseMessageNumber(file_name, &n)) return false;
  if (n < kLowestMessageNumber || n > kHighestMessageNumber) return false;
  if (number != nullptr) *number = n;
  return true;
}

Status MessageListing::Refresh(const std::string& dir) {
  platform::Directory d;
  Status s = d.Open(dir);
  if (s != 0) {
    SetEmpty();
    return s;
  }
  return Refresh(d);
}

Status MessageListing::Refresh(platform::Directory& dir) {
  SetEmpty();
  // Stamped before listing, so that a change made while listing shows.
  dir.Stamp(&stamp_);
  std::vector<std::string> names;
  // Whatever stands under a message's name is listed: one that is no
  // ordinary file is a message that cannot be read, not a gap.
  Status s = dir.ListFiles(&names, true);
  if (s != 0) return s;
  Fill(&names);
  return 0;
}

void MessageListing::SetEmpty() {
  entries_.clear();
  several_.clear();
  valid_ = true;
  highest16_ = 0;
  stamp_ = platform::DirStamp();
}

void MessageListing::Fill(std::vector<std::string>* names) {
  // Sorted as number and place in `names`, so that the names move once.
  std::vector<uint64_t> keys;
  keys.reserve(names->size());
  for (size_t i = 0; i < names->size(); ++i) {
    int32_t n = 0;
    if (IsMessageName((*names)[i], &n)) keys.push_back(static_cast<uint64_t>(n) << 32 | i);
  }
  std::sort(keys.begin(), keys.end());
  auto number = [](uint64_t key) { return static_cast<int32_t>(key >> 32); };
  auto name = [names](uint64_t key) -> const std::string& {
    return (*names)[static_cast<uint32_t>(key)];
  };
  // Two spellings of one number ("7.msg" and "7.MSG" side by side on a
  // case-sensitive disk) are one message, the first name in name order.
  entries_.reserve(keys.size());
  for (size_t i = 0; i < keys.size();) {
    size_t end = i + 1;
    while (end < keys.size() && number(keys[end]) == number(keys[i])) ++end;
    if (end - i > 1) {
      several_.push_back(number(keys[i]));
      std::sort(keys.begin() + static_cast<ptrdiff_t>(i), keys.begin() + static_cast<ptrdiff_t>(end),
                [&name](uint64_t a, uint64_t b) { return name(a) < name(b); });
    }
    entries_.push_back({number(keys[i]), std::move((*names)[static_cast<uint32_t>(keys[i])])});
    i = end;
  }
}

bool MessageListing::Current(const std::string& dir) const {
  if (!valid_) return false;
  platform::DirStamp now;
  return platform::GetDirStamp(dir, &now) == 0 && now == stamp_;
}

bool MessageListing::Current(const platform::Directory& dir) const {
  if (!valid_) return false;
  platform::DirStamp now;
  return dir.Stamp(&now) == 0 && now == stamp_;
}

void MessageListing::Restamp(const std::string& dir) {
  platform::GetDirStamp(dir, &stamp_);
}

void MessageListing::Restamp(const platform::Directory& dir) { dir.Stamp(&stamp_); }

bool MessageListing::HasSeveralNames(int32_t number) const {
  return std::binary_search(several_.begin(), several_.end(), number);
}

std::vector<MessageListing::Entry>::const_iterator MessageListing::Find(
    int64_t number) const {
  // A walk asks for the entry it found last or the one after it: those
  // two are tried before a search. Either is the answer only when it is
  // the first entry not below `number`, whatever changed since.
  const size_t size = entries_.size();
  for (size_t i = hint_; i < size && i <= hint_ + 1; ++i) {
    if (entries_[i].number >= number && (i == 0 || entries_[i - 1].number < number)) {
      hint_ = i;
      return entries_.begin() + static_cast<ptrdiff_t>(i);
    }
  }
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), number,
      [](const Entry& e, int64_t n) { return e.number < n; });
  hint_ = static_cast<size_t>(it - entries_.begin());
  return it;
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
