// What storing messages one at a time costs before any reading or
// composing: for each format, the files of an area of about 1 KB messages
// are written again in the pieces the driver writes for each message, one
// system call per piece, in the driver's order (text, header, index entry,
// and the counters it rewrites after each message). Beside it, in the same
// run: cp of the same files, the same bytes written in 1 MB pieces (what
// writes gathered over many messages would cost), and ferrit copying the
// area into an empty one of its format. A second line per format, "gathered",
// writes the same records as a driver gathering them under the caller's
// lock does: in batches of about 1 MB, each batch's texts, headers, index
// entries and counters in one write each.
//
// Counters: "floor_to_cp" is the piecewise writes' wall time over cp's,
// "least_to_cp" that of the piecewise writes and a reading of the area's
// files in 1 MB pieces (what any conversion has to do at least) over cp's,
// "batched_to_cp" the 1 MB writes' over cp's, "ferrit_to_cp" ferrit's over
// cp's and "ferrit_to_floor" ferrit's over the piecewise writes'; the
// times in milliseconds (medians of the iterations, and the ratios theirs),
// and the system calls per message the pieces take.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "msgbase/core/write_batch.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where a piece of each message goes in its file.
enum class Where {
  kAppend,    // after the last piece: the message's own record or text
  kAtStart,   // over the file's first bytes: counters rewritten per message
  kIntoLast,  // over the start of the file's last appended piece: the
              // previous frame's link to the new one
};

struct Piece {
  const char* file;  // relative to the area's directory
  Where where;
  size_t size;       // 0: the file's growth per message
};

struct FileShape {
  const char* file;
  size_t head;  // bytes written once, before the first message
};

struct Format {
  const char* name;
  const char* letter_and_area;  // ferrit's identifier, before the directory
  const char* area_suffix;      // after the directory
  int count;
  std::vector<const char*> subdirs;
  std::vector<FileShape> files;
  std::vector<Piece> pieces;    // per message, in the driver's order
};

// The Hudson text file holds at most 65,280 blocks of 256 bytes: about
// 13,000 messages of 1 KB.
const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"jam", "J", "/a", 100000, {},
       {{"a.jdt", 0}, {"a.jhr", 1024}, {"a.jdx", 0}},
       {{"a.jdt", Where::kAppend, 0}, {"a.jhr", Where::kAppend, 0},
        {"a.jdx", Where::kAppend, 0}}},
      {"squish", "S", "/a", 100000, {},
       {{"a.sqd", 256}, {"a.sqi", 0}},
       {{"a.sqd", Where::kAppend, 0}, {"a.sqd", Where::kIntoLast, 4},
        {"a.sqi", Where::kAppend, 0}, {"a.sqd", Where::kAtStart, 256}}},
      {"hudson", "H001", "", 12500, {},
       {{"msgtxt.bbs", 0}, {"msghdr.bbs", 0}, {"msgtoidx.bbs", 0},
        {"msgidx.bbs", 0}, {"msginfo.bbs", 406}},
       {{"msgtxt.bbs", Where::kAppend, 0}, {"msghdr.bbs", Where::kAppend, 0},
        {"msgtoidx.bbs", Where::kAppend, 0}, {"msgidx.bbs", Where::kAppend, 0},
        {"msginfo.bbs", Where::kAtStart, 406}}},
      // The shared fast index and counters are written in batches under
      // the converter's lock: a few writes in all, left out here.
      {"ezy", "E0001", "", 50000, {"area1"},
       {{"area1/msgt001.bbs", 0}, {"area1/msgh001.bbs", 0}},
       {{"area1/msgt001.bbs", Where::kAppend, 0},
        {"area1/msgh001.bbs", Where::kAppend, 0}}},
  };
  return formats;
}

void MakeDirs(const Format& f, const std::string& dir) {
  for (const char* sub : f.subdirs) mkdir((dir + "/" + sub).c_str(), 0777);
}

// The area of a format (messages of about 1 KB, written under one lock),
// made once and kept for the whole run; its directory.
const std::string& AreaOf(const Format& f) {
  static std::map<std::string, std::unique_ptr<testsupport::TempDir>> dirs;
  static std::map<std::string, std::string> areas;
  auto& dir = dirs[f.name];
  if (!dir) {
    dir.reset(new testsupport::TempDir());
    const std::string area = dir->path() + "/area";
    mkdir(area.c_str(), 0777);
    MakeDirs(f, area);
    if (!bench::MakeArea(f.letter_and_area + area + f.area_suffix, f.count)) std::abort();
    areas[f.name] = area;
  }
  return areas[f.name];
}

// The bytes of each of the area's files, by name.
using Contents = std::map<std::string, std::string>;

Contents Load(const Format& f, const std::string& area) {
  Contents c;
  for (const FileShape& s : f.files) c[s.file] = testsupport::ReadWholeFile(area + "/" + s.file);
  return c;
}

// The files of one copy, open for writing, closed when it goes.
class OpenFiles {
 public:
  OpenFiles(const Format& f, const std::string& dir) {
    for (const FileShape& s : f.files) {
      fds_[s.file] = open((dir + "/" + s.file).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0666);
      if (fds_[s.file] < 0) ok_ = false;
    }
  }
  ~OpenFiles() {
    for (const auto& [name, fd] : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  bool ok() const { return ok_; }
  int operator[](const std::string& file) const { return fds_.at(file); }

 private:
  std::map<std::string, int> fds_;
  bool ok_ = true;
};

bool Write(int fd, const char* data, size_t size, off_t at) {
  return pwrite(fd, data, size, at) == static_cast<ssize_t>(size);
}

// Writes the area's files into `out` a message at a time, as the driver
// does; the files come out equal to the area's. Returns the system calls
// made, or -1 when one failed. Everything but the writes is worked out
// before the first one, so that the time is theirs alone.
long WritePiecewise(const Format& f, const Contents& c, const std::string& out) {
  OpenFiles fds(f, out);
  if (!fds.ok()) return -1;
  struct File {
    int fd;
    const std::string* bytes;
    size_t share, end, last;
  };
  std::vector<File> files;
  std::map<std::string, size_t> index;
  long calls = 0;
  for (const FileShape& s : f.files) {
    const std::string& bytes = c.at(s.file);
    if (bytes.size() < s.head) return -1;
    index[s.file] = files.size();
    files.push_back({fds[s.file], &bytes, (bytes.size() - s.head) / static_cast<size_t>(f.count),
                     s.head, s.head});
    if (s.head > 0) {
      if (!Write(files.back().fd, bytes.data(), s.head, 0)) return -1;
      ++calls;
    }
  }
  struct Step {
    File* file;
    Where where;
    size_t size;
  };
  std::vector<Step> steps;
  for (const Piece& p : f.pieces) steps.push_back({&files[index.at(p.file)], p.where, p.size});
  for (int i = 0; i < f.count; ++i) {
    for (const Step& step : steps) {
      File& file = *step.file;
      size_t at = 0, size = step.size;
      switch (step.where) {
        case Where::kAppend:
          at = file.end;
          size = step.size != 0 ? step.size : file.share;
          file.last = at;
          file.end = at + size;
          break;
        case Where::kAtStart:
          break;
        case Where::kIntoLast:
          if (i == 0) continue;  // the first message has no previous frame
          at = file.last;
          break;
      }
      if (at + size > file.bytes->size() ||
          !Write(file.fd, file.bytes->data() + at, size, static_cast<off_t>(at))) {
        return -1;
      }
      ++calls;
    }
  }
  // What is left after equal shares (messages differ a little in size).
  for (const File& file : files) {
    const size_t size = file.bytes->size();
    if (file.end < size &&
        !Write(file.fd, file.bytes->data() + file.end, size - file.end,
               static_cast<off_t>(file.end))) {
      return -1;
    }
  }
  return calls;
}

// The same files written in 1 MB pieces.
bool WriteBatched(const Format& f, const Contents& c, const std::string& out) {
  constexpr size_t kPiece = 1 << 20;
  OpenFiles fds(f, out);
  if (!fds.ok()) return false;
  for (const FileShape& s : f.files) {
    const std::string& bytes = c.at(s.file);
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      const size_t size = std::min(kPiece, bytes.size() - at);
      if (!Write(fds[s.file], bytes.data() + at, size, static_cast<off_t>(at))) return false;
    }
  }
  return true;
}

// The same records written as a driver that gathers them under the
// caller's lock writes them: the messages in batches of about
// kBatchBytes, and for each batch one write per piece of the driver's
// order (all the texts, then all the headers, then all the index entries,
// the previous batch's last frame's link, the counters). Each file takes
// one appended piece per message. Returns the system calls made, or -1
// when one failed.
long WriteGathered(const Format& f, const Contents& c, const std::string& out) {
  OpenFiles fds(f, out);
  if (!fds.ok()) return -1;
  struct File {
    int fd;
    const std::string* bytes;
    size_t head, share;
  };
  std::map<std::string, File> files;
  long calls = 0;
  for (const FileShape& s : f.files) {
    const std::string& bytes = c.at(s.file);
    if (bytes.size() < s.head) return -1;
    files[s.file] = {fds[s.file], &bytes, s.head,
                     (bytes.size() - s.head) / static_cast<size_t>(f.count)};
    if (s.head > 0) {
      if (!Write(fds[s.file], bytes.data(), s.head, 0)) return -1;
      ++calls;
    }
  }
  size_t per_message = 0;
  for (const Piece& p : f.pieces) {
    if (p.where == Where::kAppend) per_message += files.at(p.file).share;
  }
  const size_t batch = std::max<size_t>(1, msgbase::kBatchBytes / std::max<size_t>(1, per_message));
  const size_t count = static_cast<size_t>(f.count);
  for (size_t first = 0; first < count; first += batch) {
    const size_t end = std::min(count, first + batch);
    for (const Piece& p : f.pieces) {
      const File& file = files.at(p.file);
      size_t at = 0, size = p.size;
      switch (p.where) {
        case Where::kAppend:
          at = file.head + first * file.share;
          // The last batch takes what is left after equal shares.
          size = (end == count ? file.bytes->size() : file.head + end * file.share) - at;
          break;
        case Where::kAtStart:
          break;
        case Where::kIntoLast:
          if (first == 0) continue;  // no frame before the first batch
          at = file.head + (first - 1) * file.share;
          break;
      }
      if (at + size > file.bytes->size() ||
          !Write(file.fd, file.bytes->data() + at, size, static_cast<off_t>(at))) {
        return -1;
      }
      ++calls;
    }
  }
  return calls;
}

// Reads the area's files in 1 MB pieces.
bool ReadAll(const Format& f, const std::string& area) {
  std::vector<char> buffer(1 << 20);
  for (const FileShape& s : f.files) {
    const int fd = open((area + "/" + s.file).c_str(), O_RDONLY);
    if (fd < 0) return false;
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
    }
    close(fd);
    if (got < 0) return false;
  }
  return true;
}

bool SameFiles(const Format& f, const Contents& c, const std::string& out) {
  for (const FileShape& s : f.files) {
    if (testsupport::ReadWholeFile(out + "/" + s.file) != c.at(s.file)) return false;
  }
  return true;
}

double SecondsOf(const std::function<bool()>& work, bool* ok) {
  const Clock::time_point start = Clock::now();
  if (!work()) *ok = false;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WritesAlone(benchmark::State& state, const Format& f) {
  const std::string& area = AreaOf(f);
  const Contents contents = Load(f, area);
  std::vector<std::string> cp_args;
  for (const FileShape& s : f.files) cp_args.push_back(area + "/" + s.file);
  std::vector<double> cp, floor, read_all, batched, ferrit;
  long calls = 0;
  int turn = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    // What earlier iterations left to write back is not this one's cost.
    sync();
    state.ResumeTiming();
    testsupport::TempDir out;
    const std::string cp_dir = out.path() + "/cp", floor_dir = out.path() + "/floor",
                      batched_dir = out.path() + "/batched",
                      ferrit_dir = out.path() + "/ferrit";
    for (const std::string& d : {cp_dir, floor_dir, batched_dir, ferrit_dir}) {
      mkdir(d.c_str(), 0777);
      MakeDirs(f, d);
    }
    std::vector<std::string> args = {"/bin/cp"};
    args.insert(args.end(), cp_args.begin(), cp_args.end());
    args.push_back(cp_dir + "/");
    // Each takes its turn at going first: the later ones pay for writing
    // back what the earlier ones left in memory.
    std::vector<std::function<void()>> steps = {
        [&] {
          cp.push_back(SecondsOf(
              [&] { return bench::Run(args, cp_dir).status == 0; }, &ok));
        },
        [&] {
          floor.push_back(SecondsOf(
              [&] {
                calls = WritePiecewise(f, contents, floor_dir);
                return calls >= 0;
              },
              &ok));
        },
        [&] { read_all.push_back(SecondsOf([&] { return ReadAll(f, area); }, &ok)); },
        [&] {
          batched.push_back(
              SecondsOf([&] { return WriteBatched(f, contents, batched_dir); }, &ok));
        },
        [&] {
          ferrit.push_back(SecondsOf(
              [&] {
                return bench::Run({FERRIT_BIN, f.letter_and_area + area + f.area_suffix,
                                   f.letter_and_area + ferrit_dir + f.area_suffix},
                                  ferrit_dir)
                           .status == 0;
              },
              &ok));
        },
    };
    for (size_t k = 0; k < steps.size(); ++k) steps[(k + turn) % steps.size()]();
    ++turn;
    state.PauseTiming();
    if (!SameFiles(f, contents, floor_dir) || !SameFiles(f, contents, batched_dir)) ok = false;
    state.ResumeTiming();
  }
  if (!ok) state.SkipWithError("a copy failed or differs from the area");
  // Medians: one iteration slowed by other work on the machine moves none
  // of them.
  const double cp_s = bench::Median(cp), floor_s = bench::Median(floor),
               read_s = bench::Median(read_all), batched_s = bench::Median(batched),
               ferrit_s = bench::Median(ferrit);
  auto over = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["cp_ms"] = 1000 * cp_s;
  state.counters["floor_ms"] = 1000 * floor_s;
  state.counters["read_ms"] = 1000 * read_s;
  state.counters["batched_ms"] = 1000 * batched_s;
  state.counters["ferrit_ms"] = 1000 * ferrit_s;
  state.counters["floor_to_cp"] = over(floor_s, cp_s);
  state.counters["least_to_cp"] = over(floor_s + read_s, cp_s);
  state.counters["batched_to_cp"] = over(batched_s, cp_s);
  state.counters["ferrit_to_cp"] = over(ferrit_s, cp_s);
  state.counters["ferrit_to_floor"] = over(ferrit_s, floor_s);
  state.counters["calls_per_msg"] = static_cast<double>(calls) / f.count;
  state.SetItemsProcessed(state.iterations() * f.count);
}

// The gathered writes beside cp of the same files, in alternating turns.
// Counters: "gathered_to_cp", the gathered writes' wall time over cp's
// (to set beside the piecewise writes' "floor_to_cp"), the times in
// milliseconds (medians) and the system calls per message.
void BM_Gathered(benchmark::State& state, const Format& f) {
  const std::string& area = AreaOf(f);
  const Contents contents = Load(f, area);
  std::vector<double> cp, gathered;
  long calls = 0;
  int turn = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    sync();
    state.ResumeTiming();
    testsupport::TempDir out;
    const std::string cp_dir = out.path() + "/cp", gathered_dir = out.path() + "/gathered";
    for (const std::string& d : {cp_dir, gathered_dir}) {
      mkdir(d.c_str(), 0777);
      MakeDirs(f, d);
    }
    std::vector<std::string> args = {"/bin/cp"};
    for (const FileShape& s : f.files) args.push_back(area + "/" + s.file);
    args.push_back(cp_dir + "/");
    std::vector<std::function<void()>> steps = {
        [&] {
          cp.push_back(SecondsOf([&] { return bench::Run(args, cp_dir).status == 0; }, &ok));
        },
        [&] {
          gathered.push_back(SecondsOf(
              [&] {
                calls = WriteGathered(f, contents, gathered_dir);
                return calls >= 0;
              },
              &ok));
        },
    };
    for (size_t k = 0; k < steps.size(); ++k) steps[(k + turn) % steps.size()]();
    ++turn;
    state.PauseTiming();
    if (!SameFiles(f, contents, gathered_dir)) ok = false;
    state.ResumeTiming();
  }
  if (!ok) state.SkipWithError("a copy failed or differs from the area");
  const double cp_s = bench::Median(cp), gathered_s = bench::Median(gathered);
  state.counters["cp_ms"] = 1000 * cp_s;
  state.counters["gathered_ms"] = 1000 * gathered_s;
  state.counters["gathered_to_cp"] = cp_s > 0 ? gathered_s / cp_s : 0;
  state.counters["calls_per_msg"] = static_cast<double>(calls) / f.count;
  state.SetItemsProcessed(state.iterations() * f.count);
}

const bool registered = [] {
  for (const Format& f : Formats()) {
    benchmark::RegisterBenchmark(
        (std::string("BM_WritesAlone/") + f.name + "/" + std::to_string(f.count)).c_str(),
        [&f](benchmark::State& state) { BM_WritesAlone(state, f); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7);
    benchmark::RegisterBenchmark(
        (std::string("BM_Gathered/") + f.name + "/" + std::to_string(f.count)).c_str(),
        [&f](benchmark::State& state) { BM_Gathered(state, f); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
