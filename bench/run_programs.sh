#!/usr/bin/env bash
# The three programs against copying the same files, in one run:
#   ferrit F<in> F<empty out>      against  cp -r <in> <out>
#   spoolard out.txt F<in>         against  cat <in>/* > out.txt
#   postello of n text files       into an empty area and into areas of
#                                  10,000 and 60,000 messages
# Areas hold messages of about 1 KB (make_area). Each ratio is the median
# of alternating pairs (copier, program), with a warm cache. System calls
# per message come from strace -c -f when it is installed.
#
#   bench/run_programs.sh BUILD_DIR [WORK_DIR] [PAIRS]
#
# BUILD_DIR is a build with -DMSGBASE_BENCH=ON (best Release) in which
# make_area and the three programs are built. WORK_DIR (default: a new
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
make_area=$build/bench/make_area
for bin in "$ferrit" "$spoolard" "$postello" "$make_area"; do
  [[ -x $bin ]] || { echo "missing $bin (build with -DMSGBASE_BENCH=ON)" >&2; exit 1; }
done
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/msgbench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

now_ns() { date +%s%N; }

# Runs the command, prints its wall time in microseconds.
time_us() {
  local start end
  start=$(now_ns)
  "$@" > /dev/null 2>&1
  end=$(now_ns)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# System calls of a command (children included), or "-" without strace.
syscalls() {
  if ! command -v strace > /dev/null; then
    echo "-"
    return
  fi
  strace -c -f -o strace.out "$@" > /dev/null 2>&1 || true
  awk '$NF == "total" { print $4 }' strace.out | tail -1
}

per() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-") print "-"; else printf "%.1f", a / b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

area_of() {
  local n=$1
  if [[ ! -d area$n ]]; then
    "$make_area" area$n "$n"
  fi
  cat area$n/* > /dev/null  # warm the cache
}

copy_cp() { rm -rf cp_out; cp -r "area$1" cp_out; }
copy_ferrit() { rm -rf fe_out; mkdir fe_out; "$ferrit" "Farea$1" Ffe_out; }
export_cat() { cat "area$1"/* > cat_out.txt; }
export_spoolard() { rm -f sp_out.txt; "$spoolard" sp_out.txt "Farea$1"; }

printf '%-34s %10s %10s %7s %12s\n' "measure" "program" "copier" "ratio" "calls/msg"
printf '%-34s %10s %10s %7s %12s\n' "" "us/msg" "us/msg" "" ""

for n in 10000 60000; do
  [[ $parts == *ferrit* || $parts == *spoolard* ]] || break
  area_of $n
  if [[ $parts == *ferrit* ]]; then
  ratios=() ; prog=() ; base=()
  for ((i = 0; i < pairs; ++i)); do
    c=$(time_us copy_cp $n)
    f=$(time_us copy_ferrit $n)
    base+=("$c"); prog+=("$f"); ratios+=("$(ratio "$f" "$c")")
  done
  c=$(printf '%s\n' "${base[@]}" | median)
  f=$(printf '%s\n' "${prog[@]}" | median)
  r=$(printf '%s\n' "${ratios[@]}" | median)
  rm -rf fe_out; mkdir fe_out
  calls=$(syscalls "$ferrit" "Farea$n" Ffe_out)
  printf '%-34s %10s %10s %7s %12s\n' "ferrit F->F $n vs cp -r" \
    "$(per "$f" $n)" "$(per "$c" $n)" "$r" "$(per "$calls" $n)"
  fi

  if [[ $parts == *spoolard* ]]; then
  ratios=() ; prog=() ; base=()
  for ((i = 0; i < pairs; ++i)); do
    c=$(time_us export_cat $n)
    s=$(time_us export_spoolard $n)
    base+=("$c"); prog+=("$s"); ratios+=("$(ratio "$s" "$c")")
  done
  c=$(printf '%s\n' "${base[@]}" | median)
  s=$(printf '%s\n' "${prog[@]}" | median)
  r=$(printf '%s\n' "${ratios[@]}" | median)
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
  rm -rf post_area
  if (($1 > 0)); then cp -r "area$1" post_area; else mkdir post_area; fi
  sync  # the copy's writeback is not the program's cost
}
empty_us=""
for m in 0 10000 60000; do
  [[ $m -gt 0 ]] && area_of $m
  many=() ; single=()
  for ((i = 0; i < pairs; ++i)); do
    fresh_area $m
    single+=("$(time_us "$postello" "one/*.txt" /AFpost_area)")
    fresh_area $m
    many+=("$(time_us "$postello" "texts/*.txt" /AFpost_area)")
  done
  t1=$(printf '%s\n' "${single[@]}" | median)
  tn=$(printf '%s\n' "${many[@]}" | median)
  marginal=$(((tn - t1) / (files - 1)))
  [[ -z $empty_us ]] && empty_us=$marginal
  fresh_area $m
  calls=$(syscalls "$postello" "texts/*.txt" /AFpost_area)
  printf '%-34s %10s %10s %7s %12s\n' "postello $files files, area of $m" \
    "$marginal" "-" "$(ratio "$marginal" "$empty_us")" "$(per "$calls" $files)"
  printf '%-34s %10s\n' "  one file (the run, one listing)" "$t1"
done
echo "(postello: us per further file, ratio to the empty area, calls per file;"
echo " 'one file' is the whole run of one file, in us)"
