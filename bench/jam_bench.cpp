// JAM areas of 25,000 to 100,000 messages of about 1 KB: writing them,
// walking them, and ferrit copying one area into another beside cp of the
// same four files in the same run. The cost per message should stay flat
// as the area grows, and the copy should cost at most twice the cp.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_util.h"
#include "msgbase/jam/jam_msg_base.h"
#include "testsupport/temp_dir.h"

namespace {

using msgbase::JamMsgBase;

// Echomail of about 1 KB: a dozen lines of 80 characters, and two
// control lines; written under one outer lock, as the converter does.
bench::AreaPlan Messages(bool verify = true) {
  bench::AreaPlan plan;
  plan.shape = bench::Shape::kEcho;
  plan.verify = verify;
  return plan;
}

void FillArea(const std::string& base_path, int count, bool verify = true) {
  if (!bench::MakeArea("J" + base_path, count, Messages(verify))) std::abort();
}

// Areas to walk and copy, made once per size and kept for the whole run.
const std::string& AreaOf(int count) {
  static std::map<int, std::unique_ptr<testsupport::TempDir>> dirs;
  static std::map<int, std::string> bases;
  auto& dir = dirs[count];
  if (!dir) {
    dir.reset(new testsupport::TempDir());
    bases[count] = dir->path() + "/area";
    FillArea(bases[count], count);
  }
  return bases[count];
}

// Another build of ferrit that FERRIT_BEFORE names (an earlier one), to be
// timed beside this one in the same iterations; empty when it is not set.
std::string FerritBefore() {
  const char* before = std::getenv("FERRIT_BEFORE");
  return before != nullptr ? before : "";
}

double SecondsOf(const std::string& cmd) {
  const bench::RunResult run = bench::RunShell(cmd);
  if (run.status != 0) std::abort();
  return run.wall;
}

void Run(const std::string& cmd) { SecondsOf(cmd); }

void BM_WriteArea(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<testsupport::TempDir>();
    state.ResumeTiming();
    FillArea(dir->path() + "/area", count, false);
    state.PauseTiming();
    dir.reset();  // removing the files is not part of the measure
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_WalkArea(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = AreaOf(count);
  int64_t lines = 0;
  for (auto _ : state) {
    JamMsgBase base;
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
        ++lines;
      }
      ++seen;
    }
    if (seen != count) state.SkipWithError("walk missed messages");
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["lines"] = static_cast<double>(lines);
}

// ferrit J<area> J<copy>, timed; cp of the same four files beside it, in
// the same run, and the ratio of the two. cat of the same files, each into
// a file of its own, is the measure of a copy through user space (cp asks
// the kernel to copy). With FERRIT_BEFORE set, that ferrit copies too.
void BM_FerritVersusCp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = AreaOf(count);
  const std::string before = FerritBefore();
  double cp_seconds = 0, cat_seconds = 0, ferrit_seconds = 0, before_seconds = 0;
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir out;
    cp_seconds += SecondsOf("cp " + path + ".jhr " + path + ".jdt " + path + ".jdx " + path +
                            ".jlr " + out.path() + "/");
    Run("rm -f " + out.path() + "/*");
    std::string cat;
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      if (!cat.empty()) cat += " && ";
      cat += "cat " + path + ext + " > " + out.path() + "/cat" + ext;
    }
    cat_seconds += SecondsOf(cat);
    Run("rm -f " + out.path() + "/*");
    // The two ferrits take turns at going first, so that neither always
    // pays for writing back the other's files.
    auto time_before = [&] {
      if (!before.empty()) {
        before_seconds +=
            SecondsOf(before + " J" + path + " J" + out.path() + "/before >/dev/null 2>&1");
      }
    };
    const bool before_first = (++turn % 2) == 0;
    if (before_first) time_before();
    state.ResumeTiming();
    ferrit_seconds += SecondsOf(std::string(FERRIT_BIN) + " J" + path + " J" + out.path() +
                                "/copy >/dev/null 2>&1");
    state.PauseTiming();
    if (!before_first) time_before();
    if (testsupport::ReadWholeFile(out.path() + "/copy.jdx").size() != 8u * count) {
      state.SkipWithError("the copy is incomplete");
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["cp_s"] = cp_seconds / static_cast<double>(state.iterations());
  state.counters["ferrit_s"] = ferrit_seconds / static_cast<double>(state.iterations());
  state.counters["cat_s"] = cat_seconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_cp"] = ferrit_seconds / cp_seconds;
  state.counters["ratio_to_cat"] = ferrit_seconds / cat_seconds;
  if (!before.empty()) {
    state.counters["before_s"] = before_seconds / static_cast<double>(state.iterations());
    state.counters["before_ratio_to_cp"] = before_seconds / cp_seconds;
  }
}

BENCHMARK(BM_WriteArea)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkArea)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FerritVersusCp)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
