// Hudson boards of 12,500 to 50,000 messages: storing them
// into one board of an empty base, walking the board, and ferrit copying
// the board into another base, beside `cp` of the same files in the same
// run and `cat` of them (a copy through user space). The cost per message
// should stay flat as the board grows, and the copy should cost at most
// twice the `cp` of its files.
//
// The text file of a base holds at most 65,280 blocks of 255 characters
// (16.6 MB for all boards together), so 50,000 messages of 1 KB do not fit
// in any Hudson base: the boards measured hold messages of three lines
// (one block each), and one board of 12,500 messages of twelve lines
// (about 1 KB, five blocks each) shows the cost of longer texts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "testsupport/temp_dir.h"

namespace {

using msgbase::HudsonMsgBase;

// Stores `count` messages of `lines` lines of about 80 characters into
// board 1, under one lock as a converter holds it.
bool FillBoard(const std::string& dir, int count, int lines, bool verify = true) {
  bench::AreaPlan plan;
  plan.lines = lines;
  plan.verify = verify;
  return bench::MakeArea("H001" + dir, count, plan);
}

const std::string& BoardOf(int count, int lines) {
  static std::map<std::pair<int, int>, std::unique_ptr<testsupport::TempDir>> bases;
  auto& dir = bases[{count, lines}];
  if (!dir) {
    dir.reset(new testsupport::TempDir());
    if (!FillBoard(dir->path(), count, lines)) std::abort();
  }
  return dir->path();
}

int Run(const std::vector<std::string>& args) { return bench::Run(args).status; }

void BM_WriteBoard(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<testsupport::TempDir>();
    state.ResumeTiming();
    if (!FillBoard(dir->path(), count, lines, false)) state.SkipWithError("store failed");
    state.PauseTiming();
    dir.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_WalkBoard(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const std::string& dir = BoardOf(count, lines);
  for (auto _ : state) {
    HudsonMsgBase base;
    base.SetBasePath("001" + dir);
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

// Times `copy` of board range(0), range(1) into a new empty directory in
// each iteration; making and removing the directory is not timed. `copy`
// returns what failed, or nullptr.
void TimeCopies(benchmark::State& state,
                const std::function<const char*(const std::string& from,
                                                const std::string& into)>& copy) {
  const int count = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const std::string& dir = BoardOf(count, lines);
  for (auto _ : state) {
    state.PauseTiming();
    auto out = std::make_unique<testsupport::TempDir>();
    state.ResumeTiming();
    if (const char* failed = copy(dir, out->path())) state.SkipWithError(failed);
    state.PauseTiming();
    out.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// `ferrit` copying board 1 into board 1 of an empty base.
void FerritBoard(benchmark::State& state, const std::string& ferrit) {
  TimeCopies(state, [&ferrit](const std::string& from, const std::string& into) {
    return Run({ferrit, "H001" + from, "H001" + into}) != 0 ? "ferrit failed" : nullptr;
  });
}

void BM_FerritBoard(benchmark::State& state) { FerritBoard(state, FERRIT_BIN); }

// Another build of ferrit, named by FERRIT_BEFORE (an older one,
// say), measured in the same run; skipped when the variable is not set.
void BM_OtherFerritBoard(benchmark::State& state) {
  const char* other = std::getenv("FERRIT_BEFORE");
  if (other == nullptr || *other == '\0') {
    state.SkipWithError("FERRIT_BEFORE not set");
    for (auto _ : state) {
    }
    return;
  }
  FerritBoard(state, other);
}

const char* const kBaseFiles[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                                  "msgtxt.bbs"};

// cp of the same five files into an empty directory; with range(2) set,
// followed by `sync` of the copies, since ferrit forces what it stored to
// disk (once, at the end of its run) and a plain cp does not.
void BM_CpBoardFiles(benchmark::State& state) {
  const bool sync = state.range(2) != 0;
  TimeCopies(state, [sync](const std::string& from, const std::string& into) -> const char* {
    std::vector<std::string> args = {"/bin/cp"};
    std::vector<std::string> copies = {"/bin/sync"};
    for (const char* name : kBaseFiles) {
      args.push_back(from + "/" + name);
      copies.push_back(into + "/" + name);
    }
    args.push_back(into);
    if (Run(args) != 0) return "cp failed";
    if (sync && Run(copies) != 0) return "sync failed";
    return nullptr;
  });
}

// `cat` of each of the same five files into an empty directory: a copy
// through user space, as ferrit's is, unlike cp's copy in the kernel.
void BM_CatBoardFiles(benchmark::State& state) {
  std::string script = "for f in";
  for (const char* name : kBaseFiles) script += std::string(" ") + name;
  script += "; do cat \"$1/$f\" > \"$2/$f\" || exit 1; done";
  TimeCopies(state, [&script](const std::string& from, const std::string& into) {
    return Run({"/bin/sh", "-c", script, "cat", from, into}) != 0 ? "cat failed" : nullptr;
  });
}

// The boards measured: 12,500 messages of 12 lines (about 1 KB), and
// 12,500 to 50,000 of 3 lines.
void BoardSizes(benchmark::internal::Benchmark* b) {
  b->Args({12500, 12})->Args({12500, 3})->Args({25000, 3})->Args({50000, 3});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_WriteBoard)->Apply(BoardSizes);
BENCHMARK(BM_WalkBoard)->Apply(BoardSizes);
BENCHMARK(BM_FerritBoard)->Apply(BoardSizes);
BENCHMARK(BM_OtherFerritBoard)->Apply(BoardSizes);
BENCHMARK(BM_CatBoardFiles)->Apply(BoardSizes);
BENCHMARK(BM_CpBoardFiles)
    ->Args({12500, 12, 0})->Args({12500, 3, 0})->Args({25000, 3, 0})->Args({50000, 3, 0})
    ->Args({12500, 12, 1})->Args({12500, 3, 1})->Args({25000, 3, 1})->Args({50000, 3, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
