// Name resolution and directory searches with DOS rules on a case-sensitive
// file system.
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace platform {

namespace {

// Relaxed atomics: each counter is only incremented and read as a plain count, never used to order
// other memory.
std::atomic<uint64_t> resolution_count{0};
std::atomic<uint64_t> listing_count{0};

// Only 'A' to 'Z' fold; every other byte, each byte of a UTF-8 letter included, compares as is.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path, struct stat* st) {
  return stat(path.c_str(), st) == 0;
}

// `dir` joined with `part`; `dir` is empty (current directory), "/" or a
// path without a trailing separator.
std::string Join(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// Looks for `part` in directory `dir`, exactly first, else ignoring ASCII
// case. When several names differ only in case, the first in byte order
// wins, so the choice does not depend on the directory's internal order.
// kOk, kFileNotFound, or kAccessDenied when the directory may not be
// searched.
Status FindInDirectory(const std::string& dir, const std::string& part,
                       std::string* found) {
  // One stat for the exact spelling comes first, so an existing exact name needs no directory
  // listing.
  struct stat st;
  if (Exists(Join(dir, part), &st)) {
    *found = part;
    return kOk;
  }
  // EACCES means a directory on the way may not be searched; a listing cannot help then, so the
  // call stops before counting one.
  if (errno == EACCES) return kAccessDenied;
  CountListing();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno == EACCES ? kAccessDenied : kFileNotFound;
  bool any = false;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!EqualsIgnoreCase(name, part)) continue;
    // `any` guards the first hit, since *found holds the caller's old contents. With "a.txt" and
    // "A.TXT" on disk, part "A.txt" keeps "A.TXT" because 'A' (0x41) sorts before 'a' (0x61).
    if (!any || name < *found) *found = name;
    any = true;
  }
  closedir(d);
  // A dangling symlink fails the stat above yet matches here by name, so kOk does not promise an
  // entry that can be opened.
  return any ? kOk : kFileNotFound;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return Exists(path.empty() ? "." : path, &st) && S_ISDIR(st.st_mode);
}

bool HasWildcards(const std::string& s) {
  return s.find_first_of("*?") != std::string::npos;
}

// Glob match of `p` against `s`: '*' any run, '?' one character, other
// characters equal without regard to ASCII case. The usual single
// backtrack point makes it linear per star.
bool GlobMatch(const std::string& p, const std::string& s) {
  // `star` is the last '*' seen and `mark` is where its run ends; on a mismatch the run grows by
  // one. For "a*c" against "abcd", 'c' matches at index 2 and 'd' is left over. The run then grows
  // to "bcd", and the text ends with 'c' unmatched, so the result is false.
  size_t pi = 0, si = 0;
  size_t star = std::string::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() &&
               (p[pi] == '?' || LowerAscii(p[pi]) == LowerAscii(s[si]))) {
      ++pi;
      ++si;
    } else if (star != std::string::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Only trailing stars may remain, so "a*" matches "a" but "a?" does not.
  return pi == p.size();
}

uint8_t AttributesOf(const std::string& dir, const std::string& name,
                     int64_t* size) {
  std::string path = Join(dir, name);
  uint8_t attr = 0;
  struct stat st;
  *size = 0;
  // When stat fails, lstat still sees a dangling link, whose link mode lands in the system branch
  // below.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
    attr = kAttrSystem;  // vanished meanwhile; report it as something odd
  } else if (S_ISDIR(st.st_mode)) {
    attr = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr = kAttrArchive;
    *size = st.st_size;
  } else {
    attr = kAttrSystem;  // devices, pipes, sockets, dangling links
  }
  // access() checks the real user and not the mode bits alone, so root usually gets no read-only
  // bit even on a 0444 file.
  if (access(path.c_str(), W_OK) != 0) attr |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
  return attr;
}

}  // namespace

std::string NativeSeparators(const std::string& name) {
  std::string out = name;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

Status ResolvePath(const std::string& name, std::string* path) {
  CountResolution();
  std::string native = NativeSeparators(name);
  struct stat st;
  if (native.empty()) {
    *path = native;
    return kFileNotFound;
  }
  // An exact hit returns the name unchanged, with doubled separators and "." parts included.
  if (Exists(native, &st)) {
    *path = native;
    return kOk;
  }
  if (errno == EACCES) {
    // A directory on the way may not be searched: no spelling can help.
    *path = native;
    return kAccessDenied;
  }

  // Walk the parts. `done` is the resolved prefix: empty for a relative
  // name, "/" for an absolute one.
  std::string done = native[0] == '/' ? "/" : "";
  // Absolute names start scanning after the leading '/'. Looping while pos <= size gives a name
  // that ends in '/' one final empty part with `last` set.
  size_t pos = done.size();
  while (pos <= native.size()) {
    size_t end = native.find('/', pos);
    bool last = end == std::string::npos;
    if (last) end = native.size();
    std::string part = native.substr(pos, end - pos);
    // For "/sub/NoSuch/x/y.txt", which fails at "NoSuch", `rest` is "/x/y.txt", and the error path
    // gets it appended.
    std::string rest = last ? "" : native.substr(end);  // from the separator
    pos = end + 1;

    if (part.empty()) {
      // A doubled or trailing separator: keep it and go on.
      if (!done.empty() && done.back() != '/') done += '/';
      if (last) break;
      continue;
    }
    std::string found;
    // These parts are not folded, so "/SUB/../AREA.JHR" becomes "/sub/../area.jhr".
    if (part == "." || part == "..") {
      found = part;
    } else if (Status s = FindInDirectory(done, part, &found); s != kOk) {
      *path = Join(done, part) + rest;
      if (s == kAccessDenied) return s;
      // The result is kFileNotFound only when the parent is a directory; *path then names the
      // entry to create, with its last part as given.
      if (last) return IsDirectory(done) ? kFileNotFound : kPathNotFound;
      return kPathNotFound;
    }
    done = Join(done, found);
    if (last) break;
    // A middle part that is not a directory, like "plain.txt" in "/sub/plain.txt/x.txt", gives
    // kPathNotFound and keeps its disk spelling in *path.
    if (!IsDirectory(done)) {
      *path = done + rest;
      return kPathNotFound;
    }
  }
  *path = done;
  // A last part of ".", ".." or a name found only by listing was never checked with stat, so this
  // stat decides the result.
  return Exists(done, &st) ? kOk : kFileNotFound;
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  // For "FOO.*" against "foo", the plain match fails for lack of a dot, so "FOO" is tried and
  // matches; "foobar" fails both ways.
  if (GlobMatch(pattern, name)) return true;
  // DOS treats a missing extension as an empty one: "FOO.*" finds "FOO",
  // and "*.*" finds every name.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

Status GetEntry(const std::string& name, DirEntry* entry) {
  *entry = DirEntry();
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s != kOk) return s;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  std::string dir;
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    entry->name = path.substr(slash + 1);
  } else {
    entry->name = path;
  }
  entry->attr = AttributesOf(dir, entry->name, &entry->size);
  return kOk;
}

Status MakeDirectory(const std::string& name) {
  std::string native = NativeSeparators(name);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  std::string path;
  Status s = ResolvePath(native, &path);
  // kOk means some spelling exists, possibly a file, so only a directory counts as success.
  if (s == kOk) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    return S_ISDIR(st.st_mode) ? kOk : kFileExists;
  }
  if (s != kFileNotFound) return s;  // the parent is missing or closed
  // *path is the resolved parent plus the last part as spelled. EEXIST covers an entry that
  // appeared after resolving, and the umask trims 0777.
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    return StatusFromErrno(errno);
  }
  return kOk;
}

Status RemoveDirectory(const std::string& name) {
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s != kOk) return s;
  return rmdir(path.c_str()) == 0 ? kOk : StatusFromErrno(errno);
}

Status ListDirectory(const std::string& dir, const std::string& pattern,
                     uint8_t attr_mask, std::vector<DirEntry>* entries) {
  entries->clear();
  std::string resolved;
  std::string native = NativeSeparators(dir);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // An empty name means the current directory; ResolvePath would report an empty name as
  // kFileNotFound.
  if (native.empty()) {
    resolved = "";
  } else if (ResolvePath(native, &resolved) != kOk) {
    return kPathNotFound;
  }
  if (!IsDirectory(resolved)) return kPathNotFound;

  CountListing();
  DIR* d = opendir(resolved.empty() ? "." : resolved.c_str());
  if (d == nullptr) return StatusFromErrno(errno);
  // A hidden, system or directory bit drops an entry unless the mask holds that bit too; read-only
  // and archive never drop one. ".hidden.msg" has archive and hidden, so with mask 0 the 0x02 bit
  // remains and the entry is dropped.
  const uint8_t must_allow = kAttrHidden | kAttrSystem | kAttrDirectory;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesPattern(pattern, name)) continue;
    DirEntry entry;
    entry.name = name;
    entry.attr = AttributesOf(resolved, name, &entry.size);
    if ((entry.attr & must_allow & ~attr_mask) != 0) continue;
    entries->push_back(entry);
  }
  closedir(d);
  // Sorting is by byte order, giving "1.msg" < "10.msg" < "2.MSG".
  std::sort(entries->begin(), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return kOk;
}

Status DirSearch::First(const std::string& pattern, uint8_t attr_mask) {
  entries_.clear();
  pos_ = 0;
  size_t cut = pattern.find_last_of("/\\");
  dir_ = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::string last =
      cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  Status s = ListDirectory(dir_, last, attr_mask, &entries_);
  if (s != kOk) return s;
  // Because the listing ignores case, a literal "1.MSG" lists both "1.MSG" and "1.msg"; only the
  // spelling ResolvePath picks stays. Entries the mask dropped stay dropped.
  if (!HasWildcards(last)) {
    // A literal name is one entry at most: the one ResolvePath would pick.
    std::string found;
    if (ResolvePath(pattern, &found) == kOk) {
      size_t slash = found.find_last_of('/');
      std::string disk = slash == std::string::npos ? found : found.substr(slash + 1);
      entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                    [&](const DirEntry& e) { return e.name != disk; }),
                     entries_.end());
    }
  }
  return entries_.empty() ? kFileNotFound : kOk;
}

Status DirSearch::Next() {
  // pos_ stays on the last entry, so entry() still returns it after kFileNotFound; an empty list
  // fails at once.
  if (pos_ + 1 >= entries_.size()) return kFileNotFound;
  ++pos_;
  return kOk;
}

const DirEntry& DirSearch::entry() const {
  static const DirEntry kNone;
  return pos_ < entries_.size() ? entries_[pos_] : kNone;
}

bool ExactNameExists(const std::string& path) {
  struct stat st;
  // lstat means a dangling symlink counts as existing, and no counter changes.
  return ::lstat(NativeSeparators(path).c_str(), &st) == 0;
}

Status GetDirStamp(const std::string& dir, DirStamp* stamp) {
  *stamp = DirStamp();
  std::string resolved;
  std::string native = NativeSeparators(dir);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (!native.empty() && ResolvePath(native, &resolved) != kOk) {
    return kPathNotFound;
  }
  struct stat st;
  if (stat(resolved.empty() ? "." : resolved.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return kPathNotFound;
  }
  stamp->mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp->size = static_cast<int64_t>(st.st_size);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  return kOk;
}

DirCounters GetDirCounters() {
  DirCounters c;
  c.resolutions = resolution_count.load(std::memory_order_relaxed);
  c.listings = listing_count.load(std::memory_order_relaxed);
  return c;
}

void CountResolution() { resolution_count.fetch_add(1, std::memory_order_relaxed); }
void CountListing() { listing_count.fetch_add(1, std::memory_order_relaxed); }

std::string CurrentDirectory() {
  std::string buf(PATH_MAX, '\0');
  // ERANGE means the buffer is too short, so it doubles; any other error gives "./", which still
  // ends in '/'.
  while (getcwd(&buf[0], buf.size()) == nullptr) {
    if (errno != ERANGE) return "./";
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return buf;
}

std::string FullPath(const std::string& name) {
  std::string native = NativeSeparators(name);
  if (native.empty() || native[0] != '/') native = CurrentDirectory() + native;
  // This is read before folding, because folding drops empty parts and with them the final '/'.
  bool trailing = native.size() > 1 && native.back() == '/';
  std::vector<std::string> parts;
  size_t pos = 0;
  // Folding is purely textual. With current directory "/r/work/", the name .\a\.\b\..\c gives
  // parts r, work, a and b; then ".." pops b and c is added, giving "/r/work/a/c".
  while (pos <= native.size()) {
    size_t end = native.find('/', pos);
    if (end == std::string::npos) end = native.size();
    std::string part = native.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

}  // namespace platform
