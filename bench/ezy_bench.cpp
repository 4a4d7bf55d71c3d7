// Ezy areas of 12,500 to 50,000 messages of about 1 KB: writing into an
// empty area, walking it, and ferrit converting one area into an empty
// area of another base, beside cp and cat of the same files in the same
// run. The cost per message should stay flat as the area grows, and
// converting should cost at most about twice the cp.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "msgbase/ezy/ezy_msg_base.h"
#include "testsupport/temp_dir.h"

namespace {

using msgbase::EzyMsgBase;

// A base directory with the group directory of area 1.
std::unique_ptr<testsupport::TempDir> NewBase() {
  auto dir = std::make_unique<testsupport::TempDir>();
  mkdir((dir->path() + "/area1").c_str(), 0777);
  return dir;
}

// Messages of about 1 KB (a dozen lines of 80 characters); with `locked`,
// under LockBase, as the converter writes.
void FillArea(const std::string& dir, int count, bool locked = false, bool verify = true) {
  bench::AreaPlan plan;
  plan.locked = locked;
  plan.verify = verify;
  if (!bench::MakeArea("E0001" + dir, count, plan)) std::abort();
}

// Runs `bin` in `cwd`; its exit status.
int RunIn(const std::string& bin, std::vector<std::string> args, const std::string& cwd) {
  args.insert(args.begin(), bin);
  return bench::Run(args, cwd).status;
}

// Areas to read, made once per size and kept for the whole run.
const std::string& AreaOf(int count) {
  static std::map<int, std::unique_ptr<testsupport::TempDir>> areas;
  auto& dir = areas[count];
  if (!dir) {
    dir = NewBase();
    FillArea(dir->path(), count);
  }
  return dir->path();
}

// range(1): 1 under LockBase.
void BM_EzyWrite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = NewBase();
    state.ResumeTiming();
    FillArea(dir->path(), count, state.range(1) != 0, false);
    state.PauseTiming();
    dir.reset();  // removing the files is not part of the measure
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_EzyWalk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& dir = AreaOf(count);
  for (auto _ : state) {
    EzyMsgBase base;
    base.SetBasePath("0001" + dir);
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

// ferrit E0001<full area> E0001<empty base>.
void BM_EzyFerrit(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& src = AreaOf(count);
  for (auto _ : state) {
    state.PauseTiming();
    auto dst = NewBase();
    state.ResumeTiming();
    if (RunIn(FERRIT_BIN, {"E0001" + src, "E0001" + dst->path()}, dst->path()) != 0) {
      state.SkipWithError("ferrit failed");
    }
    state.PauseTiming();
    dst.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// cp of the same area's files (both area files and the shared files).
void BM_EzyCp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& src = AreaOf(count);
  for (auto _ : state) {
    state.PauseTiming();
    auto dst = NewBase();
    state.ResumeTiming();
    if (RunIn("/bin/cp",
              {src + "/area1/msgh001.bbs", src + "/area1/msgt001.bbs", src + "/msgfast.bbs",
               src + "/msgcount.bbs", src + "/spoolard.bbs", dst->path() + "/area1/"},
              dst->path()) != 0) {
      state.SkipWithError("cp failed");
    }
    state.PauseTiming();
    dst.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// cat of the same files, each into a file of its name: the copy through
// user space that ferrit's cost is best weighed against (cp copies in the
// kernel).
void BM_EzyCat(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& src = AreaOf(count);
  const std::string script =
      "for f in area1/msgh001.bbs area1/msgt001.bbs msgfast.bbs msgcount.bbs "
      "spoolard.bbs; do cat \"$1/$f\" > \"$2/area1/${f##*/}\" || exit 1; done";
  for (auto _ : state) {
    state.PauseTiming();
    auto dst = NewBase();
    state.ResumeTiming();
    if (RunIn("/bin/sh", {"-c", script, "sh", src, dst->path()}, dst->path()) != 0) {
      state.SkipWithError("cat failed");
    }
    state.PauseTiming();
    dst.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

#define SIZES ->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_EzyWrite)
    ->ArgsProduct({{12500, 25000, 50000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EzyWalk) SIZES;
BENCHMARK(BM_EzyFerrit) SIZES;
BENCHMARK(BM_EzyCp) SIZES;
BENCHMARK(BM_EzyCat) SIZES;

}  // namespace

BENCHMARK_MAIN();
