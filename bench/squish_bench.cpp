// Squish areas of 25,000 to 100,000 messages of about 1 KB: filling an
// empty base under one lock (as the converter does), walking it, and
// ferrit copying one base into another beside cp of the same files, in
// the same run. The cost per message should stay flat as the area grows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "testsupport/temp_dir.h"

namespace {

using msgbase::SquishMsgBase;
using Clock = std::chrono::steady_clock;

// About 1 KB: a dozen lines of 80 characters.
void ComposeMessage(SquishMsgBase& base, int i) {
  base.StartNewMessage();
  base.SetDestAddr({2, 250, static_cast<uint16_t>(i % 1000), 0});
  base.SetOrigAddr({2, 250, 1, 0});
  base.SetFromName("Benchmark Sender");
  base.SetToName("Benchmark Recipient " + std::to_string(i % 50));
  base.SetSubject("Message number " + std::to_string(i));
  base.SetDateText("03-05-93");
  base.SetTimeText("14:20");
  for (int line = 0; line < 12; ++line) {
    base.PutLine("Line " + std::to_string(line) + " of a message that is about "
                 "one kilobyte long, written for the benchmark.     ");
  }
}

void FillBase(const std::string& path, int count) {
  SquishMsgBase base;
  base.SetBasePath(path);
  if (base.CreateBase(0, 0) != 0 || base.OpenBase() != 0) std::abort();
  base.LockBase();
  for (int i = 0; i < count; ++i) {
    ComposeMessage(base, i);
    if (base.WriteMessage() != 0) std::abort();
  }
  base.UnlockBase();
  base.CloseBase();
}

// Bases to read, made once per size and kept for the whole run.
const std::string& BaseOf(int count) {
  static std::map<int, std::unique_ptr<testsupport::TempDir>> dirs;
  static std::map<int, std::string> paths;
  auto& dir = dirs[count];
  if (!dir) {
    dir.reset(new testsupport::TempDir());
    paths[count] = dir->path() + "/area";
    FillBase(paths[count], count);
  }
  return paths[count];
}

// Runs a program to its end; its exit code, and in *cpu the processor
// seconds (user and system) it took: on a machine shared with other work
// the wall time says more about the others than about the program. The
// user seconds alone go to *user when asked for. Its standard output goes
// to `out` (created), or to /dev/null.
int Run(const std::vector<std::string>& args, const std::string& cwd, double* cpu,
        const std::string& out = "/dev/null", double* user = nullptr) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) _exit(126);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru = {};
  wait4(pid, &status, 0, &ru);
  *cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  if (user != nullptr) {
    *user = static_cast<double>(ru.ru_utime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void BM_SquishWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<testsupport::TempDir>();
    state.ResumeTiming();
    FillBase(dir->path() + "/area", count);
    state.PauseTiming();
    dir.reset();  // removing the files is not part of the measure
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_SquishWalk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = BaseOf(count);
  for (auto _ : state) {
    SquishMsgBase base;
    base.SetBasePath(path);
    base.OpenBase();
    int seen = 0;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.LoadHeader();
      benchmark::DoNotOptimize(base.GetToName());
      base.RewindText();
      for (;;) {
        std::string line = base.NextLine(78);
        if (base.AtTextEnd()) break;
      }
      ++seen;
    }
    if (seen != count) state.SkipWithError("walk missed messages");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Wall and processor seconds of the runs of one program, added up.
struct Timing {
  double wall = 0;
  double cpu = 0;
  double user = 0;
};

// ferrit S<base> S<copy>, timed by hand; beside it, in the same
// iteration, cp of the base's files, and cat of each of them into a file
// of its own (a copy in user space, where cp copies inside the kernel).
// With FERRIT_BEFORE naming another ferrit (an earlier build), it copies
// the base too, in the same iteration, for a before-and-after in one run.
// Counters: "ratio" is ferrit's wall time over cp's, "cpu_ratio" the same
// for processor time (user and system); "cat_ratio" and "cat_cpu_ratio"
// the same over cat's; "before_ratio" and "before_cpu_ratio" the earlier
// ferrit's over cp's; and the times in milliseconds ("user" ones without
// the system's part).
void BM_FerritVsCp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = BaseOf(count);
  const char* before_bin = std::getenv("FERRIT_BEFORE");
  Timing cp, cat, ferrit, before;
  auto timed = [&state](Timing* into, const std::vector<std::string>& args,
                        const std::string& cwd, const std::string& out) {
    double cpu = 0, user = 0;
    Clock::time_point t = Clock::now();
    if (Run(args, cwd, &cpu, out, &user) != 0) {
      state.SkipWithError((args[0] + " failed").c_str());
    }
    const double wall = Seconds(t);
    into->wall += wall;
    into->cpu += cpu;
    into->user += user;
    return wall;
  };
  // The two ferrits take turns at going first: the one that runs second
  // pays for writing back what the first one wrote.
  static int turn = 0;
  for (auto _ : state) {
    testsupport::TempDir out;
    const std::string& o = out.path();
    timed(&cp, {"/bin/cp", path + ".sqd", path + ".sqi", o}, o, "/dev/null");
    timed(&cat, {"/bin/cat", path + ".sqd"}, o, o + "/cat.sqd");
    timed(&cat, {"/bin/cat", path + ".sqi"}, o, o + "/cat.sqi");
    const bool before_first = ++turn % 2 == 1;
    if (before_bin != nullptr && before_first) {
      timed(&before, {before_bin, "S" + path, "S" + o + "/before"}, o, "/dev/null");
    }
    state.SetIterationTime(timed(&ferrit, {FERRIT_BIN, "S" + path, "S" + o + "/copy"}, o,
                                 "/dev/null"));
    if (before_bin != nullptr && !before_first) {
      timed(&before, {before_bin, "S" + path, "S" + o + "/before"}, o, "/dev/null");
    }
  }
  const double n = static_cast<double>(state.iterations());
  auto over = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["cp_ms"] = 1000 * cp.wall / n;
  state.counters["cp_cpu_ms"] = 1000 * cp.cpu / n;
  state.counters["cat_ms"] = 1000 * cat.wall / n;
  state.counters["ferrit_cpu_ms"] = 1000 * ferrit.cpu / n;
  state.counters["ferrit_user_ms"] = 1000 * ferrit.user / n;
  state.counters["ratio"] = over(ferrit.wall, cp.wall);
  state.counters["cpu_ratio"] = over(ferrit.cpu, cp.cpu);
  state.counters["cat_ratio"] = over(ferrit.wall, cat.wall);
  state.counters["cat_cpu_ratio"] = over(ferrit.cpu, cat.cpu);
  if (before_bin != nullptr) {
    state.counters["before_ratio"] = over(before.wall, cp.wall);
    state.counters["before_cpu_ratio"] = over(before.cpu, cp.cpu);
    state.counters["before_cpu_ms"] = 1000 * before.cpu / n;
    state.counters["before_user_ms"] = 1000 * before.user / n;
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_SquishWrite)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishWalk)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FerritVsCp)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
