#!/usr/bin/env bash
# The three programs against copying the same files, in one run:
#   ferrit F<in> F<empty out>      against  cp -r <in> <out>
#   spoolard out.txt F<in>         against  cat <in>/* > out.txt
#   postello of n text files       into an empty area and into areas of
#                                  10,000 and 60,000 messages
# Areas hold messages of about 1 KB (bench_tool make). Each ratio is the
# median of alternating turns (program, copier), with a warm cache. System
# calls per message come from strace -c -f when it is installed.
#
#   bench/run_programs.sh BUILD_DIR [WORK_DIR] [PAIRS]
#
# BUILD_DIR is a build with -DMSGBASE_BENCH=ON (best Release) in which
# bench_tool and the three programs are built. WORK_DIR (default: a new
# folder under $TMPDIR or /tmp) decides the file system measured, e.g.
# /dev/shm for tmpfs. *.MSG numbers end at 65,535, so 60,000 is the largest
# area measured.
set -euo pipefail

build=$(cd "${1:?usage: run_programs.sh BUILD_DIR [WORK_DIR] [PAIRS]}" && pwd)
work=${2:-}
pairs=${3:-5}
parts=${PARTS:-ferrit spoolard postello}  # which measures to take
ferrit=$build/bin/ferrit
spoolard=$build/bin/spoolard
postello=$build/bin/postello
tool=$build/bench/bench_tool
for bin in "$ferrit" "$spoolard" "$postello" "$tool"; do
  [[ -x $bin ]] || { echo "missing $bin (build with -DMSGBASE_BENCH=ON)" >&2; exit 1; }
done
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/msgbench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
cd "$work"
work=$(pwd)

# race NAME COMMAND RESET ...: per contender "NAME SECONDS USER RATIO CPU
# CPU_RATIO", medians of the turns, RATIO the first one's time over this
# one's (CPU: user and system time).
race() { "$tool" race "$pairs" --cwd "$work" "$@"; }
field() { awk -v n="$1" -v f="$2" '$1 == n { print $f }'; }
us() { awk -v s="$1" 'BEGIN { printf "%d", s * 1e6 }'; }

# System calls of a command (children included), or "-" without strace.
syscalls() { "$tool" calls --cwd "$work" "$@"; }

per() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-") print "-"; else printf "%.1f", a / b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
two() { awk -v a="$1" 'BEGIN { printf "%.2f", a }'; }

area_of() {
  local n=$1
  if [[ ! -d area$n ]]; then
    "$tool" make F "area$n" "$n" > /dev/null
  fi
  cat area$n/* > /dev/null  # warm the cache
}

printf '%-34s %10s %10s %7s %12s\n' "measure" "program" "copier" "ratio" "calls/msg"
printf '%-34s %10s %10s %7s %12s\n' "" "us/msg" "us/msg" "" ""

for n in 10000 60000; do
  [[ $parts == *ferrit* || $parts == *spoolard* ]] || break
  area_of $n
  if [[ $parts == *ferrit* ]]; then
  result=$(race ferrit "$ferrit Farea$n Ffe_out" "rm -rf fe_out && mkdir fe_out" \
    cp "cp -r area$n cp_out" "rm -rf cp_out")
  f=$(us "$(field ferrit 2 <<< "$result")")
  c=$(us "$(field cp 2 <<< "$result")")
  r=$(two "$(field cp 4 <<< "$result")")
  rm -rf fe_out; mkdir fe_out
  calls=$(syscalls "$ferrit" "Farea$n" Ffe_out)
  printf '%-34s %10s %10s %7s %12s\n' "ferrit F->F $n vs cp -r" \
    "$(per "$f" $n)" "$(per "$c" $n)" "$r" "$(per "$calls" $n)"
  fi

  if [[ $parts == *spoolard* ]]; then
  result=$(race spoolard "$spoolard sp_out.txt Farea$n" "rm -f sp_out.txt" \
    cat "cat area$n/* > cat_out.txt" "rm -f cat_out.txt")
  s=$(us "$(field spoolard 2 <<< "$result")")
  c=$(us "$(field cat 2 <<< "$result")")
  r=$(two "$(field cat 4 <<< "$result")")
  rm -f sp_out.txt
  calls=$(syscalls "$spoolard" sp_out.txt "Farea$n")
  printf '%-34s %10s %10s %7s %12s\n' "spoolard $n vs cat" \
    "$(per "$s" $n)" "$(per "$c" $n)" "$r" "$(per "$calls" $n)"
  fi
done

# postello: n text files into areas of m messages. A run lists the area
# once; the cost of each further file must not grow with m. The marginal
# cost per file is (time of n files - time of 1 file) / (n - 1).
[[ $parts == *postello* ]] || exit 0
files=1000
mkdir -p texts one
for ((i = 0; i < files; ++i)); do
  printf 'Text file %d\r\nA line of text for the benchmark.\r\n' "$i" > "texts/t$i.txt"
done
cp texts/t0.txt one/
fresh_area() {
  local into=$1 m=$2
  if ((m > 0)); then
    echo "rm -rf $into && cp -r area$m $into && sync"
  else
    echo "rm -rf $into && mkdir $into"
  fi
}
empty_us=""
for m in 0 10000 60000; do
  [[ $m -gt 0 ]] && area_of $m
  # The copy's writeback (sync) is not the program's cost.
  result=$(race one "$postello 'one/*.txt' /AFpost_one" "$(fresh_area post_one $m)" \
    many "$postello 'texts/*.txt' /AFpost_many" "$(fresh_area post_many $m)")
  t1=$(us "$(field one 2 <<< "$result")")
  tn=$(us "$(field many 2 <<< "$result")")
  marginal=$(((tn - t1) / (files - 1)))
  [[ -z $empty_us ]] && empty_us=$marginal
  sh -c "$(fresh_area post_area $m)"
  calls=$(syscalls "$postello" "texts/*.txt" /AFpost_area)
  printf '%-34s %10s %10s %7s %12s\n' "postello $files files, area of $m" \
    "$marginal" "-" "$(ratio "$marginal" "$empty_us")" "$(per "$calls" $files)"
  printf '%-34s %10s\n' "  one file (the run, one listing)" "$t1"
done
echo "(postello: us per further file, ratio to the empty area, calls per file;"
echo " 'one file' is the whole run of one file, in us)"
