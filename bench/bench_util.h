// What the benchmarks share: making an area of any format at a size,
// running a program and timing it, timing a program beside copiers of the
// same files in alternating turns, and counting a run's system calls
// (strace) and user instructions (callgrind). The benchmark programs link
// it; the scripts reach it through bench_tool.
#ifndef BENCH_BENCH_UTIL_H_
#define BENCH_BENCH_UTIL_H_

#include <string>
#include <vector>

namespace bench {

// What the messages of an area carry besides a dozen lines of about 80
// characters (about 1 KB in all).
enum class Shape {
  kPlain,  // nothing more
  kEcho,   // an echomail message with MSGID and PID control lines
  kNet,    // a netmail message with INTL and MSGID control lines
};

struct AreaPlan {
  int lines = 12;  // text lines per message
  Shape shape = Shape::kPlain;
  bool locked = true;  // written under one lock, as the converter writes
  bool verify = true;  // opened again afterwards to count the messages
};

// The identifier of an area of `format` ('J', 'S', 'H', 'E' or 'F', either
// case) kept alone in directory `dir`: JAM and Squish as dir/area, Hudson
// as board 1 of the base in dir, Ezy as area 1 of the base in dir, *.MSG
// as dir itself. Empty for another letter.
std::string AreaId(char format, const std::string& dir);

// Writes `count` messages into the area `id` (created with its directory
// when missing), then (unless told not to, when the writing is what is
// timed) opens it again and checks that it holds `count` more messages
// than before. False, with the reason on standard error, when something
// failed.
bool MakeArea(const std::string& id, int count, const AreaPlan& plan = {});

// Every regular file under `dir`, relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& dir);

// Shell text for: copy everything in `from` into the new directory `into`
// with cp -r, or with cat (each file read and written through user space,
// as the programs do), or remove and make `dir` again empty.
std::string CpCommand(const std::string& from, const std::string& into);
std::string CatCommand(const std::string& from, const std::string& into);
std::string FreshDirCommand(const std::string& dir);

// Quotes `text` for /bin/sh.
std::string ShellQuote(const std::string& text);

struct RunResult {
  int status = -1;   // exit status; -1 when it did not exit normally
  double wall = 0;   // seconds
  double user = 0;   // processor seconds in the program
  double system = 0; // processor seconds in the kernel for it
};

// Runs `args` (args[0] a path) in `cwd`, standard input from /dev/null,
// standard output into `out` (created) and standard error to /dev/null
// unless `show_errors`.
RunResult Run(const std::vector<std::string>& args, const std::string& cwd = ".",
              const std::string& out = "/dev/null", bool show_errors = false);
// Runs `script` with /bin/sh -c in `cwd`.
RunResult RunShell(const std::string& script, const std::string& cwd = ".");

// One of the commands timed side by side: shell text, and shell text run
// untimed before each of its turns (making its output fresh).
struct Contender {
  std::string name;
  std::string command;
  std::string reset;
};

// On a machine shared with other work, processor time (user and system)
// says more about a program than wall time, which also counts the waits
// for a processor; both are kept. Waits for the disk count only in the
// wall time.
struct RaceResult {
  bool ok = true;                   // every run exited with status 0
  std::string failed;               // the name of one that did not
  std::vector<double> median;       // seconds, per contender
  std::vector<double> median_user;  // user seconds, per contender
  std::vector<double> median_cpu;   // user and system seconds
  std::vector<double> ratio;        // median over the turns of the first
                                    // contender's time over this one's
  std::vector<double> cpu_ratio;    // the same of processor times
};

// Runs every contender `turns` times; in turn i they go in the order
// i, i+1, ... (round the list), so that each in turn goes first and pays
// for writing back what the others left. With `sync_first`, sync(1) runs
// untimed before each run. Medians: one turn slowed by other work on the
// machine moves none of them.
RaceResult Race(const std::vector<Contender>& contenders, int turns,
                const std::string& cwd, bool sync_first = false);

// The middle value, the upper of the two middle ones for an even count;
// 0 for none.
double Median(std::vector<double> values);

// System calls made by `args` and its children (strace -c -f), or -1 when
// strace is not installed or the run failed.
long CountSystemCalls(const std::vector<std::string>& args, const std::string& cwd);
// The total of strace -c's summary table, or -1 when it has none.
long ParseStraceTotal(const std::string& summary);

// Instructions `args` executes in user space (valgrind's callgrind), or -1
// when valgrind is not installed or the run failed.
long long CountInstructions(const std::vector<std::string>& args, const std::string& cwd);
// The "summary:" or "totals:" count of a callgrind output file, or -1.
long long ParseCallgrindTotal(const std::string& output);

// True when `program` is found on the PATH.
bool HaveProgram(const std::string& program);

}  // namespace bench

#endif  // BENCH_BENCH_UTIL_H_
