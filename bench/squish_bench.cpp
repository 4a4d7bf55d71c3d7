// Squish areas of 25,000 to 100,000 messages of about 1 KB: filling an
// empty base under one lock (as the converter does), walking it, and
// ferrit copying one base into another beside cp of the same files, in
// the same run. The cost per message should stay flat as the area grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "msgbase/squish/squish_msg_base.h"
#include "testsupport/temp_dir.h"

namespace {

using msgbase::SquishMsgBase;

// About 1 KB: a dozen lines of 80 characters, written under one lock.
void FillBase(const std::string& path, int count, bool verify = true) {
  bench::AreaPlan plan;
  plan.verify = verify;
  if (!bench::MakeArea("S" + path, count, plan)) std::abort();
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

void BM_SquishWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<testsupport::TempDir>();
    state.ResumeTiming();
    FillBase(dir->path() + "/area", count, false);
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
  // On a machine shared with other work the processor seconds say more
  // about the program than the wall time does; both are kept.
  auto timed = [&state](Timing* into, const std::vector<std::string>& args,
                        const std::string& cwd, const std::string& out) {
    const bench::RunResult run = bench::Run(args, cwd, out);
    if (run.status != 0) state.SkipWithError((args[0] + " failed").c_str());
    into->wall += run.wall;
    into->cpu += run.user + run.system;
    into->user += run.user;
    return run.wall;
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
