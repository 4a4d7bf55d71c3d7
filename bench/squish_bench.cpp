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
#include <map>
#include <memory>
#include <string>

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
// the wall time says more about the others than about the program.
int Run(const std::vector<std::string>& args, const std::string& cwd, double* cpu) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    FILE* null_out = std::freopen("/dev/null", "w", stdout);
    (void)null_out;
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

// ferrit S<base> S<copy>, timed by hand; beside it, in the same
// iteration, cp of the base's files. Counters: "ratio" is ferrit's wall
// time over cp's, "cpu_ratio" the same for processor time (user and
// system), with cp's times in "cp_ms" and "cp_cpu_ms".
void BM_FerritVsCp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = BaseOf(count);
  double cp_total = 0, ferrit_total = 0, cp_cpu = 0, ferrit_cpu = 0;
  for (auto _ : state) {
    testsupport::TempDir out;
    double cpu = 0;
    Clock::time_point t = Clock::now();
    if (Run({"/bin/cp", path + ".sqd", path + ".sqi", out.path()}, out.path(), &cpu) != 0) {
      state.SkipWithError("cp failed");
    }
    cp_total += Seconds(t);
    cp_cpu += cpu;
    t = Clock::now();
    if (Run({FERRIT_BIN, "S" + path, "S" + out.path() + "/copy"}, out.path(), &cpu) != 0) {
      state.SkipWithError("ferrit failed");
    }
    double ferrit = Seconds(t);
    state.SetIterationTime(ferrit);
    ferrit_total += ferrit;
    ferrit_cpu += cpu;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cp_ms"] = 1000 * cp_total / n;
  state.counters["ratio"] = cp_total > 0 ? ferrit_total / cp_total : 0;
  state.counters["ferrit_cpu_ms"] = 1000 * ferrit_cpu / n;
  state.counters["cp_cpu_ms"] = 1000 * cp_cpu / n;
  state.counters["cpu_ratio"] = cp_cpu > 0 ? ferrit_cpu / cp_cpu : 0;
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
