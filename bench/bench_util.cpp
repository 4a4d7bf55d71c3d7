/*
 * Builds benchmark message areas through the msgbase area interface, writes shell text that copies
 * a tree, and runs and measures child processes. MakeArea makes the area's directory from its
 * identifier, fills the area with messages that Compose builds from a message index and an
 * AreaPlan, and then reopens it to count what was added. Run forks and execs a program with its
 * standard streams redirected, taking wall time from a steady clock and processor time from wait4.
 * RunShell, Race, CountSystemCalls and CountInstructions all go through Run. The two counters run
 * strace or callgrind into a temporary file and parse the total out of its text.
 */
#include "bench/bench_util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "msgbase/area.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Fills the area's current new message from the index i alone. Destinations cycle over 1000 nodes
// and recipients over 50; for example, i = 1051 gives node 51, recipient 1 and subject "Message
// number 1051". Only kEcho and kNet set a mail kind.
void Compose(msgbase::MsgBase& base, int i, const AreaPlan& plan) {
  base.StartNewMessage();
  if (plan.shape == Shape::kEcho) base.SetMailKind(msgbase::EchoMail);
  if (plan.shape == Shape::kNet) base.SetMailKind(msgbase::NetMail);
  const uint16_t node = static_cast<uint16_t>(i % 1000);
  base.SetDestAddr({2, 250, node, 0});
  base.SetOrigAddr({2, 250, 1, 0});
  base.SetFromName("Benchmark Sender");
  base.SetToName("Benchmark Recipient " + std::to_string(i % 50));
  base.SetSubject("Message number " + std::to_string(i));
  base.SetDateText("03-05-93");
  base.SetTimeText("14:20");
  // The number here is 100000000 + i, so message 1 carries 100000001, the value the shape test
  // looks for.
  const std::string msgid = "\x01MSGID: 2:250/1 " + std::to_string(100000000 + i);
  switch (plan.shape) {
    case Shape::kPlain:
      break;
    case Shape::kEcho:
      base.PutKludgeLine(msgid);
      base.PutKludgeLine("\x01PID: bench");
      break;
    case Shape::kNet:
      base.PutKludgeLine("\x01INTL 2:250/" + std::to_string(node) + " 2:250/1");
      base.PutKludgeLine(msgid);
      break;
  }
  // plan.lines text lines follow the control lines; with 0 the message has no text lines.
  for (int line = 0; line < plan.lines; ++line) {
    base.PutLine("Line " + std::to_string(line) + " of a message that is about "
                 "one kilobyte long, written for the benchmark.     ");
  }
}

// The directory an identifier's area lives in, to be made before the area.
std::string DirectoryOf(const std::string& id) {
  if (id.empty()) return "";
  const char format = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
  std::string path = id.substr(1);
  // Hudson and Ezy identifiers put the board or area number right after the letter, so the leading
  // digits are dropped: "E0001/tmp/b" gives "/tmp/b".
  if (format == 'H' || format == 'E') {
    size_t digits = 0;
    while (digits < path.size() && std::isdigit(static_cast<unsigned char>(path[digits]))) {
      ++digits;
    }
    return path.substr(digits);
  }
  // JAM and Squish identifiers name the area's files inside the directory, so "J/tmp/b/area" gives
  // "/tmp/b". *.MSG and any other letter use the path itself.
  if (format == 'J' || format == 'S') return fs::path(path).parent_path().string();
  return path;
}

bool Fail(const std::string& id, const std::string& what) {
  std::cerr << "make area " << id << ": " << what << "\n";
  return false;
}

// Makes an empty, uniquely named file in the temporary directory so that a tool can write its
// report there; returns empty when mkstemp fails. The descriptor is closed at once, and the caller
// removes the file.
std::string TempFile() {
  std::string name = (fs::temp_directory_path() / "bench-XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) return "";
  close(fd);
  return name;
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// For example, 1 second and 250000 microseconds give 1.25.
double SecondsOf(const struct timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

std::string AreaId(char format, const std::string& dir) {
  switch (std::toupper(static_cast<unsigned char>(format))) {
    case 'J': return "J" + dir + "/area";
    case 'S': return "S" + dir + "/area";
    case 'H': return "H001" + dir;
    case 'E': return "E0001" + dir;
    case 'F': return "F" + dir;
    default: return "";
  }
}

bool MakeArea(const std::string& id, int count, const AreaPlan& plan) {
  std::error_code ec;
  // Makes any missing parents too. An existing directory is no error, but a regular file in the
  // way is.
  fs::create_directories(DirectoryOf(id), ec);
  if (ec) return Fail(id, ec.message());
  msgbase::Area area;
  msgbase::OpenFailure why;
  if (msgbase::OpenOrCreateArea(area, id, &why) != 0) {
    return Fail(id, msgbase::DescribeOpenFailure(why));
  }
  // Counted before writing, so a second call into a filled area checks only the messages that this
  // call added.
  const int32_t before = area->ActiveCount();
  // A format without a lock of its own (*.MSG) reports false; its messages
  // are then stored one by one.
  const bool locked = plan.locked && area->LockBase();
  // Each message is written as soon as it is composed, and the first failing write stops the loop.
  for (int i = 0; i < count; ++i) {
    Compose(*area, i, plan);
    if (const msgbase::Status status = area->WriteMessage(); status != 0) {
      return Fail(id, "message " + std::to_string(i) + " not stored, status " +
                          std::to_string(status));
    }
  }
  // Flushed while still under the lock, before UnlockBase and CloseArea.
  if (const msgbase::Status status = area->Flush(); status != 0) {
    return Fail(id, "flush failed, status " + std::to_string(status));
  }
  if (locked) area->UnlockBase();
  if (!msgbase::CloseArea(area)) return Fail(id, "closing failed");
  // When the writing itself is being timed, the reopen and count are skipped so they stay out of
  // the measure.
  if (!plan.verify) return true;
  // Read back: an area that is short of messages would make every figure
  // taken on it wrong.
  if (!msgbase::OpenArea(area, id)) return Fail(id, "cannot open it again");
  const int32_t after = area->ActiveCount();
  msgbase::CloseArea(area);
  // For example, a before of 30 and a count of 5 need an after of 35.
  if (after - before != count) {
    return Fail(id, "holds " + std::to_string(after - before) + " new messages, not " +
                        std::to_string(count));
  }
  return true;
}

// A directory that cannot be read ends the walk early with the files found so far. Sorting makes
// the order, and so the generated scripts, the same on every run.
std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Wraps the text in single quotes, inside which /bin/sh expands nothing. Each quote inside is
// closed, escaped and reopened, so it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string CpCommand(const std::string& from, const std::string& into) {
  return "cp -r " + ShellQuote(from) + " " + ShellQuote(into);
}

// Every step is chained with &&, so the first failing mkdir or cat ends the script with its
// status.
std::string CatCommand(const std::string& from, const std::string& into) {
  std::string script = "mkdir -p " + ShellQuote(into);
  std::vector<std::string> dirs;
  const std::vector<std::string> files = FilesUnder(from);
  for (const std::string& file : files) {
    const std::string sub = fs::path(file).parent_path().string();
    // Each distinct subdirectory gets one mkdir -p, which also makes any missing parents. All the
    // mkdirs come before the first cat.
    if (!sub.empty() && std::find(dirs.begin(), dirs.end(), sub) == dirs.end()) {
      dirs.push_back(sub);
      script += " && mkdir -p " + ShellQuote(into + "/" + sub);
    }
  }
  for (const std::string& file : files) {
    script += " && cat " + ShellQuote(from + "/" + file) + " > " + ShellQuote(into + "/" + file);
  }
  return script;
}

// rm -rf succeeds when dir is missing, so this also works for a directory that does not exist yet.
std::string FreshDirCommand(const std::string& dir) {
  return "rm -rf " + ShellQuote(dir) + " && mkdir -p " + ShellQuote(dir);
}

// Wall time runs from before the fork to after the wait, so it includes starting the process. A
// failed fork or wait returns status -1 with zero times.
RunResult Run(const std::vector<std::string>& args, const std::string& cwd,
              const std::string& out, bool show_errors) {
  RunResult result;
  if (args.empty()) return result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int null_fd = open("/dev/null", O_WRONLY);
    // Status 126 marks a child that could not set up its streams or its directory, apart from 127,
    // a program that could not be executed. Both reach the parent as ordinary exit statuses.
    if (in_fd < 0 || out_fd < 0 || null_fd < 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    if (!show_errors) dup2(null_fd, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execvp searches PATH when args[0] has no slash, so "sh" and "strace" work without a full
    // path.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage = {};
  // wait4 both reaps the child and reports its resource use. An interruption by a signal is
  // retried; any other error gives status -1.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return result;
  }
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.user = SecondsOf(usage.ru_utime);
  result.system = SecondsOf(usage.ru_stime);
  // A child killed by a signal reports -1, which callers treat as a failure like any nonzero
  // status.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

RunResult RunShell(const std::string& script, const std::string& cwd) {
  return Run({"/bin/sh", "-c", script}, cwd);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Sorts a copy and takes the index size/2: {4, 1, 3, 2} sorts to 1 2 3 4 and gives 3.
  return values[values.size() / 2];
}

RaceResult Race(const std::vector<Contender>& contenders, int turns, const std::string& cwd,
                bool sync_first) {
  RaceResult result;
  const size_t n = contenders.size();
  // Samples are kept by contender index, not by run order, so the medians line up with the input
  // list.
  std::vector<std::vector<double>> wall(n), user(n), cpu(n), ratio(n), cpu_ratio(n);
  // A failure ends all further turns, and the medians are then taken over the samples already
  // gathered.
  for (int turn = 0; turn < turns && result.ok; ++turn) {
    std::vector<double> times(n), cpu_times(n);
    for (size_t k = 0; k < n; ++k) {
      // Rotates the order by the turn number: with 3 contenders, turn 0 runs 0 1 2, turn 1 runs 1
      // 2 0 and turn 2 runs 2 0 1.
      const size_t c = (k + static_cast<size_t>(turn)) % n;
      const Contender& who = contenders[c];
      // The reset runs untimed but must exit with 0; an empty reset is skipped.
      if (!who.reset.empty() && RunShell(who.reset, cwd).status != 0) {
        result.ok = false;
        result.failed = who.name + " (making its output ready)";
        break;
      }
      // sync runs in the default directory with default output, and its status is not checked.
      if (sync_first) Run({"sync"});
      const RunResult run = RunShell(who.command, cwd);
      if (run.status != 0) {
        result.ok = false;
        result.failed = who.name;
        break;
      }
      times[c] = run.wall;
      cpu_times[c] = run.user + run.system;
      wall[c].push_back(run.wall);
      user[c].push_back(run.user);
      cpu[c].push_back(cpu_times[c]);
    }
    if (!result.ok) break;
    for (size_t c = 0; c < n; ++c) {
      // Ratios are taken per turn from that turn's own runs, then the median is taken. Contender 0
      // gets 1 whenever its time is above 0, and a time of 0 gives a ratio of 0 rather than a
      // division by zero.
      ratio[c].push_back(times[c] > 0 ? times[0] / times[c] : 0);
      cpu_ratio[c].push_back(cpu_times[c] > 0 ? cpu_times[0] / cpu_times[c] : 0);
    }
  }
  for (size_t c = 0; c < n; ++c) {
    result.median.push_back(Median(wall[c]));
    result.median_user.push_back(Median(user[c]));
    result.median_cpu.push_back(Median(cpu[c]));
    result.ratio.push_back(Median(ratio[c]));
    result.cpu_ratio.push_back(Median(cpu_ratio[c]));
  }
  return result;
}

bool HaveProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  // An unset PATH falls back to /usr/bin:/bin, and empty entries are skipped.
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The last line whose final word is "total" wins. Its calls count is the fourth field whether or
// not an errors column is present, because errors comes after calls: "100.00 0.000026 2 9 1 total"
// gives 9.
long ParseStraceTotal(const std::string& summary) {
  std::istringstream lines(summary);
  std::string line;
  long total = -1;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string word; fields >> word;) f.push_back(word);
    // "% time  seconds  usecs/call  calls  [errors]  total"
    if (f.size() >= 5 && f.back() == "total") {
      char* end = nullptr;
      const long calls = std::strtol(f[3].c_str(), &end, 10);
      // A field that is not wholly a number leaves the earlier result in place.
      if (end != f[3].c_str() && *end == '\0') total = calls;
    }
  }
  return total;
}

long CountSystemCalls(const std::vector<std::string>& args, const std::string& cwd) {
  if (!HaveProgram("strace")) return -1;
  const std::string summary = TempFile();
  if (summary.empty()) return -1;
  // -c prints a summary table instead of each call, -f follows child processes, and -o sends the
  // table to the temporary file instead of standard error.
  std::vector<std::string> full = {"strace", "-c", "-f", "-o", summary};
  full.insert(full.end(), args.begin(), args.end());
  const RunResult run = Run(full, cwd);
  // A failed run gives -1 without parsing, and the temporary file is removed either way.
  const long total = run.status == 0 ? ParseStraceTotal(ReadFile(summary)) : -1;
  std::remove(summary.c_str());
  return total;
}

// A value after summary: is preferred over one after totals:, whatever their order. strtoll skips
// the blank after the colon, and a key with no number after it is ignored.
long long ParseCallgrindTotal(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  long long summary = -1, totals = -1;
  while (std::getline(lines, line)) {
    for (const char* key : {"summary:", "totals:"}) {
      const std::string k = key;
      if (line.compare(0, k.size(), k) != 0) continue;
      char* end = nullptr;
      const long long value = std::strtoll(line.c_str() + k.size(), &end, 10);
      if (end == line.c_str() + k.size()) continue;
      (k == "summary:" ? summary : totals) = value;
    }
  }
  return summary >= 0 ? summary : totals;
}

long long CountInstructions(const std::vector<std::string>& args, const std::string& cwd) {
  if (!HaveProgram("valgrind")) return -1;
  const std::string output = TempFile();
  if (output.empty()) return -1;
  // -q cuts valgrind's own messages down, and the counts go to the named output file, which the
  // parser then reads.
  std::vector<std::string> full = {"valgrind", "--tool=callgrind", "-q",
                                   "--callgrind-out-file=" + output};
  full.insert(full.end(), args.begin(), args.end());
  const RunResult run = Run(full, cwd);
  const long long total = run.status == 0 ? ParseCallgrindTotal(ReadFile(output)) : -1;
  std::remove(output.c_str());
  return total;
}

}  // namespace bench
