// Walking and filling *.MSG areas of 5,000 to 20,000 messages of about
// 1 KB. The cost per message should stay flat as the area grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "msgbase/fido/fido_msg_base.h"
#include "testsupport/temp_dir.h"

namespace {

using msgbase::FidoMsgBase;

// About 1 KB: a dozen lines of 80 characters, each message stored as it
// is written (no lock held).
void FillArea(const std::string& dir, int count, bool verify = true) {
  bench::AreaPlan plan;
  plan.locked = false;
  plan.verify = verify;
  if (!bench::MakeArea("F" + dir, count, plan)) std::abort();
}

// Areas to walk, made once per size and kept for the whole run.
const std::string& AreaOf(int count) {
  static std::map<int, std::unique_ptr<testsupport::TempDir>> areas;
  auto& dir = areas[count];
  if (!dir) {
    dir.reset(new testsupport::TempDir());
    FillArea(dir->path(), count);
  }
  return dir->path();
}

void BM_WalkArea(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& dir = AreaOf(count);
  int64_t lines = 0;
  for (auto _ : state) {
    FidoMsgBase base;
    base.SetBasePath(dir);
    base.OpenBase();
    int seen = 0;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.LoadHeader();
      benchmark::DoNotOptimize(base.GetToName());
      base.RewindText();
      for (;;) {
        std::string line = base.NextLine(78);
        if (base.AtTextEnd()) break;
        ++lines;
      }
      ++seen;
    }
    if (seen != count) state.SkipWithError("walk missed messages");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_WriteArea(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<testsupport::TempDir>();
    state.ResumeTiming();
    FillArea(dir->path(), count, false);
    state.PauseTiming();
    dir.reset();  // removing the files is not part of the measure
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_WalkArea)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteArea)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
