// The benchmark helper for scripts (run_programs.sh, speed_table.sh):
//
//   bench_tool id FORMAT DIR
//       the identifier of the area of FORMAT (J S H E F) kept in DIR
//   bench_tool make FORMAT DIR COUNT [--lines N] [--shape plain|echo|net]
//                   [--unlocked]
//       writes COUNT messages of about 1 KB into that area (made when
//       missing) and prints its identifier
//   bench_tool cp FROM INTO, bench_tool cat FROM INTO
//       prints shell text that copies the files under FROM into a new
//       directory INTO with cp -r, or with cat file by file
//   bench_tool race TURNS [--sync] [--cwd DIR] NAME COMMAND RESET ...
//       times the commands (shell text; RESET runs untimed before each
//       run) in alternating turns; prints per command a line
//       "NAME SECONDS USER_SECONDS RATIO CPU_SECONDS CPU_RATIO", medians,
//       RATIO being the first command's time over this one's, CPU the
//       user and system time
//   bench_tool calls [--cwd DIR] PROGRAM ARGS...
//       the system calls of the run (strace -c -f), "-" without strace
//   bench_tool instructions [--cwd DIR] PROGRAM ARGS...
//       its user instructions (callgrind), "-" without valgrind
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

int Usage() {
  std::cerr << "usage: bench_tool id FORMAT DIR\n"
               "       bench_tool make FORMAT DIR COUNT [--lines N] "
               "[--shape plain|echo|net] [--unlocked]\n"
               "       bench_tool cp|cat FROM INTO\n"
               "       bench_tool race TURNS [--sync] [--cwd DIR] NAME COMMAND RESET ...\n"
               "       bench_tool calls|instructions [--cwd DIR] PROGRAM ARGS...\n";
  return 2;
}

bool ParseCount(const std::string& text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 0 || v > 10000000) return false;
  *value = static_cast<int>(v);
  return true;
}

int Make(const std::vector<std::string>& args) {
  int count = 0;
  if (args.size() < 3 || !ParseCount(args[2], &count)) return Usage();
  const std::string id = bench::AreaId(args[0].empty() ? '?' : args[0][0], args[1]);
  if (id.empty()) return Usage();
  bench::AreaPlan plan;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--lines" && i + 1 < args.size() && ParseCount(args[i + 1], &plan.lines)) {
      ++i;
    } else if (args[i] == "--shape" && i + 1 < args.size()) {
      const std::string& shape = args[++i];
      if (shape == "plain") {
        plan.shape = bench::Shape::kPlain;
      } else if (shape == "echo") {
        plan.shape = bench::Shape::kEcho;
      } else if (shape == "net") {
        plan.shape = bench::Shape::kNet;
      } else {
        return Usage();
      }
    } else if (args[i] == "--unlocked") {
      plan.locked = false;
    } else {
      return Usage();
    }
  }
  if (!bench::MakeArea(id, count, plan)) return 1;
  std::cout << id << "\n";
  return 0;
}

int Race(std::vector<std::string> args) {
  int turns = 0;
  if (args.empty() || !ParseCount(args[0], &turns) || turns == 0) return Usage();
  size_t i = 1;
  bool sync = false;
  std::string cwd = ".";
  for (; i < args.size(); ++i) {
    if (args[i] == "--sync") {
      sync = true;
    } else if (args[i] == "--cwd" && i + 1 < args.size()) {
      cwd = args[++i];
    } else {
      break;
    }
  }
  if ((args.size() - i) % 3 != 0 || i == args.size()) return Usage();
  std::vector<bench::Contender> contenders;
  for (; i < args.size(); i += 3) contenders.push_back({args[i], args[i + 1], args[i + 2]});
  const bench::RaceResult result = bench::Race(contenders, turns, cwd, sync);
  if (!result.ok) {
    std::cerr << "bench_tool race: " << result.failed << " failed\n";
    return 1;
  }
  for (size_t c = 0; c < contenders.size(); ++c) {
    std::printf("%s %.6f %.6f %.4f %.6f %.4f\n", contenders[c].name.c_str(), result.median[c],
                result.median_user[c], result.ratio[c], result.median_cpu[c],
                result.cpu_ratio[c]);
  }
  return 0;
}

int Count(const std::string& what, std::vector<std::string> args) {
  std::string cwd = ".";
  if (args.size() >= 2 && args[0] == "--cwd") {
    cwd = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  if (!bench::HaveProgram(what == "calls" ? "strace" : "valgrind")) {
    std::cout << "-\n";
    return 0;
  }
  const long long total = what == "calls" ? bench::CountSystemCalls(args, cwd)
                                          : bench::CountInstructions(args, cwd);
  if (total < 0) {
    std::cerr << "bench_tool " << what << ": " << args[0] << " failed\n";
    return 1;
  }
  std::cout << total << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "id" && args.size() == 2) {
    const std::string id = bench::AreaId(args[0].empty() ? '?' : args[0][0], args[1]);
    if (id.empty()) return Usage();
    std::cout << id << "\n";
    return 0;
  }
  if (command == "make") return Make(args);
  if ((command == "cp" || command == "cat") && args.size() == 2) {
    std::cout << (command == "cp" ? bench::CpCommand(args[0], args[1])
                                  : bench::CatCommand(args[0], args[1]))
              << "\n";
    return 0;
  }
  if (command == "race") return Race(args);
  if (command == "calls" || command == "instructions") return Count(command, args);
  return Usage();
}
