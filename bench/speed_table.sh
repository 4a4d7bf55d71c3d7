#!/usr/bin/env bash
# The speed table of the three programs, in one run, every time measured
# side by side with a copier of the same files in alternating turns
# (medians of the turns, ratios the median of each turn's ratio):
#
#   X->X      ferrit copying an area into an empty one of its format,
#             against cp -r and cat of the area's files; system calls per
#             message (strace -c -f) and user instructions per copied
#             message (callgrind on 2,000 messages, less a run on an empty
#             area)
#   F->X X->F ferrit from a *.MSG area into each format and back, against
#             cp -r of the *.MSG area
#   spoolard  exporting a JAM and a Squish area, against cat of its files
#   postello  posting text files into a new Hudson base, against posting
#             them into a new JAM area
#   linear    ferrit X->X per message at 10,000 messages and at the full
#             size (growth 1.00: the cost is linear)
#
# Messages are about 1 KB, netmail with INTL and MSGID lines. Full sizes:
# JAM and Squish 100,000 messages, Ezy 50,000, Hudson 12,500 (its text
# file holds no more), *.MSG 60,000 (its numbers end at 65,535); postello
# 3,000 files. Hudson's linear row uses messages of two lines (one block
# of its text file each), 10,000 and 50,000 of them.
#
#   bench/speed_table.sh BUILD_DIR [-w WORK_DIR] [-P POST_DIR] [-f FORMATS]
#                        [-p PARTS] [-d DIVISOR] [-t TURNS]
#
# BUILD_DIR: a build with -DMSGBASE_BENCH=ON, best Release, in which
#   bench_tool and the three programs are built.
# -w  where the areas are made and copied, which decides the file system
#     measured (default: a new folder under ${TMPDIR:-/tmp}, removed at
#     the end). A folder given is kept, and the areas in it are used again
#     by the next run.
# -P  where postello posts (default: the work folder): Hudson forces its
#     files to disk, which costs only on a disk, not on tmpfs (/dev/shm)
# -f  formats, by letter or name, comma separated (default
#     jam,squish,hudson,ezy,fido)
# -p  parts, comma separated (default xx,cross,spoolard,postello,linear)
# -d  divides every size by DIVISOR (default 1), for a quick table
# -t  turns of each timing (default 5)
set -euo pipefail
shopt -s inherit_errexit  # a failure inside $(...) ends the run too

usage() {
  sed -n '/^#   bench\/speed_table.sh/,/^# -t/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[[ $# -ge 1 && $1 != -* ]] || usage
build=$(cd "$1" && pwd)
shift
work="" post_dir="" formats="jam,squish,hudson,ezy,fido" parts="xx,cross,spoolard,postello,linear"
divisor=1 turns=5
while getopts "w:P:f:p:d:t:" opt; do
  case $opt in
    w) work=$OPTARG ;;
    P) post_dir=$OPTARG ;;
    f) formats=$OPTARG ;;
    p) parts=$OPTARG ;;
    d) divisor=$OPTARG ;;
    t) turns=$OPTARG ;;
    *) usage ;;
  esac
done
[[ $divisor =~ ^[1-9][0-9]*$ && $turns =~ ^[1-9][0-9]*$ ]] || usage

tool=$build/bench/bench_tool
ferrit=$build/bin/ferrit
spoolard=$build/bin/spoolard
postello=$build/bin/postello
for bin in "$tool" "$ferrit" "$spoolard" "$postello"; do
  [[ -x $bin ]] || { echo "missing $bin (build bench_tool with -DMSGBASE_BENCH=ON)" >&2; exit 1; }
done
if [[ -z $work ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/speed_table.XXXXXX")
  temp_work=1
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [[ -n $post_dir ]]; then
  post_dir=$(mkdir -p "$post_dir" && cd "$post_dir" && mktemp -d "$PWD/postello.XXXXXX")
  trap 'rm -rf "$post_dir"; [[ -n ${temp_work:-} ]] && rm -rf "$work"' EXIT
else
  post_dir=$work
fi

# The format letters asked for, in the table's order.
letters=""
for f in ${formats//,/ }; do
  case ${f,,} in
    j|jam) letters+=J ;;
    s|squish) letters+=S ;;
    h|hudson) letters+=H ;;
    e|ezy) letters+=E ;;
    f|fido|msg|\*.msg) letters+=F ;;
    *) echo "unknown format $f" >&2; usage ;;
  esac
done
wants() { [[ ,$parts, == *,$1,* ]]; }
has() { [[ $letters == *$1* ]]; }

declare -A name=([J]=JAM [S]=Squish [H]=Hudson [E]=Ezy [F]="*.MSG")
declare -A full=([J]=100000 [S]=100000 [H]=12500 [E]=50000 [F]=60000)
size() { echo $(($1 / divisor)); }

# area LETTER COUNT [LINES]: makes the area once (kept in the work folder,
# named by what it holds) and prints the folder it is in.
area() {
  local letter=$1 count=$2 lines=${3:-12}
  local dir=$work/areas/$letter-$count-$lines
  if [[ ! -e $dir.made ]]; then
    rm -rf "$dir"
    "$tool" make "$letter" "$dir" "$count" --lines "$lines" --shape net > /dev/null || exit 1
    touch "$dir.made"
  fi
  echo "$dir"
}
id() { "$tool" id "$1" "$2"; }

# race NAME COMMAND RESET ...: the medians, one line per contender:
# "NAME SECONDS USER_SECONDS RATIO CPU_SECONDS CPU_RATIO", the ratios the
# first contender's over this one's; CPU is user and system time, which
# waiting for a processor on a busy machine does not swell.
race() { "$tool" race "$turns" --cwd "$work" "$@"; }
field() { awk -v n="$1" -v f="$2" '$1 == n { print $f }'; }
per_msg_us() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.1f", 1e6 * s / n }'; }
fmt() { if [[ -z $1 || $1 == - ]]; then echo -; else awk -v v="$1" 'BEGIN { printf "%.2f", v }'; fi; }
per() {
  if [[ $1 == - ]]; then echo -; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi
}

out=$work/out
fresh_out="rm -rf '$out' && mkdir -p '$out'"
# cp -r and cat copy into folders of their own, removed before each turn.
# A *.MSG area is not copied with cat: one cat per file measures the forks.
copiers() {
  echo cp; "$tool" cp "$2" "$work/cp_out"; echo "rm -rf '$work/cp_out'"
  [[ $1 == F ]] && return
  echo cat; "$tool" cat "$2" "$work/cat_out"; echo "rm -rf '$work/cat_out'"
}
clean() { rm -rf "$out" "$work/cp_out" "$work/cat_out" "$post_dir/post_out"; }

# ferrit copying LETTER's area of COUNT messages (of LINES lines) beside
# cp and cat; sets ferrit_s, user_s, cp_ratio, cat_ratio, cpu_cp, cpu_cat
# (the processor times' ratios).
declare -A xx_seconds xx_cpu
time_copy() {
  local letter=$1 count=$2 lines=${3:-12}
  local dir result
  dir=$(area "$letter" "$count" "$lines")
  local copy=("ferrit" "$ferrit $(id "$letter" "$dir") $(id "$letter" "$out")" "$fresh_out")
  mapfile -t others < <(copiers "$letter" "$dir")
  result=$(race "${copy[@]}" "${others[@]}")
  clean
  ferrit_s=$(field ferrit 2 <<< "$result")
  user_s=$(field ferrit 3 <<< "$result")
  cp_ratio=$(field cp 4 <<< "$result")
  cat_ratio=$(field cat 4 <<< "$result")
  cpu_cp=$(field cp 6 <<< "$result")
  cpu_cat=$(field cat 6 <<< "$result")
  xx_seconds[$letter-$count-$lines]=$ferrit_s
  xx_cpu[$letter-$count-$lines]=$(field ferrit 5 <<< "$result")
}

fs_of() { df -P "$1" | awk 'NR == 2 { print $1 }'; }
echo "speed table: $(date -u '+%Y-%m-%d %H:%M UTC'), $(cd "$build/.." && git rev-parse --short HEAD 2>/dev/null || echo '?')," \
  "work folder on $(fs_of "$work"), postello on $(fs_of "$post_dir"), $turns turns, sizes / $divisor"

if wants xx; then
  echo
  echo "ferrit X->X against copies of the area's files"
  printf '%-7s %8s %9s %8s %9s %10s %7s %8s %10s %10s\n' format messages ferrit_s user_us \
    ferrit/cp ferrit/cat cpu/cp cpu/cat calls/msg instr/msg
  for letter in J S H E F; do
    has $letter || continue
    n=$(size "${full[$letter]}")
    time_copy $letter "$n"
    dir=$(area $letter "$n")
    rm -rf "$out" && mkdir -p "$out"
    calls=$("$tool" calls --cwd "$work" "$ferrit" "$(id $letter "$dir")" "$(id $letter "$out")")
    # User instructions per copied message: 2,000 messages less none.
    small=$(area $letter 2000)
    empty=$(area $letter 0)
    rm -rf "$out" && mkdir -p "$out"
    i_small=$("$tool" instructions --cwd "$work" "$ferrit" "$(id $letter "$small")" "$(id $letter "$out")")
    rm -rf "$out" && mkdir -p "$out"
    i_empty=$("$tool" instructions --cwd "$work" "$ferrit" "$(id $letter "$empty")" "$(id $letter "$out")")
    clean
    if [[ $i_small == - ]]; then
      instr=-
    else
      instr=$(((i_small - i_empty) / 2000))
    fi
    printf '%-7s %8s %9s %8s %9s %10s %7s %8s %10s %10s\n' "${name[$letter]}" "$n" \
      "$(fmt "$ferrit_s")" "$(per_msg_us "$user_s" "$n")" "$(fmt "$cp_ratio")" \
      "$(fmt "$cat_ratio")" "$(fmt "$cpu_cp")" "$(fmt "$cpu_cat")" "$(per "$calls" "$n")" "$instr"
  done
  echo "(user_us: ferrit's user time per message, in microseconds; cpu/cp and cpu/cat:"
  echo " the ratios of processor time, user and system)"
fi

if wants cross && has F; then
  echo
  echo "ferrit between *.MSG and each format, against cp -r of the *.MSG area"
  printf '%-7s %8s %10s %8s %8s %10s %8s %8s\n' format messages 'F->X s' ratio cpu 'X->F s' \
    ratio cpu
  for letter in J S H E; do
    has $letter || continue
    m=$(size "${full[$letter]}")
    ((m > $(size "${full[F]}"))) && m=$(size "${full[F]}")
    fdir=$(area F "$m")
    xdir=$(area $letter "$m")
    cp_fido=("cp" "$("$tool" cp "$fdir" "$work/cp_out")" "rm -rf '$work/cp_out'")
    result=$(race "ferrit" "$ferrit $(id F "$fdir") $(id $letter "$out")" "$fresh_out" "${cp_fido[@]}")
    f2x_s=$(field ferrit 2 <<< "$result") f2x=$(field cp 4 <<< "$result")
    f2x_cpu=$(field cp 6 <<< "$result")
    clean
    result=$(race "ferrit" "$ferrit $(id $letter "$xdir") $(id F "$out")" "$fresh_out" "${cp_fido[@]}")
    x2f_s=$(field ferrit 2 <<< "$result") x2f=$(field cp 4 <<< "$result")
    x2f_cpu=$(field cp 6 <<< "$result")
    clean
    printf '%-7s %8s %10s %8s %8s %10s %8s %8s\n' "${name[$letter]}" "$m" "$(fmt "$f2x_s")" \
      "$(fmt "$f2x")" "$(fmt "$f2x_cpu")" "$(fmt "$x2f_s")" "$(fmt "$x2f")" "$(fmt "$x2f_cpu")"
  done
fi

if wants spoolard && { has J || has S; }; then
  echo
  echo "spoolard exporting an area into a text file, against cat of its files into one"
  printf '%-7s %8s %12s %8s %8s %10s\n' format messages spoolard_s ratio cpu calls/msg
  for letter in J S; do
    has $letter || continue
    n=$(size 100000)
    dir=$(area $letter "$n")
    mapfile -t files < <(cd "$dir" && ls area.*)
    # The ratio is spoolard's time over cat's.
    result=$(race "spoolard" "$spoolard '$work/spool.txt' $(id $letter "$dir")" "rm -f '$work/spool.txt'" \
      "cat" "cd '$dir' && cat ${files[*]} > '$work/cat.txt'" "rm -f '$work/cat.txt'")
    rm -f "$work/spool.txt" "$work/cat.txt"
    calls=$("$tool" calls --cwd "$work" "$spoolard" "$work/spool.txt" "$(id $letter "$dir")")
    rm -f "$work/spool.txt"
    printf '%-7s %8s %12s %8s %8s %10s\n' "${name[$letter]}" "$n" \
      "$(fmt "$(field spoolard 2 <<< "$result")")" "$(fmt "$(field cat 4 <<< "$result")")" \
      "$(fmt "$(field cat 6 <<< "$result")")" "$(per "$calls" "$n")"
  done
fi

if wants postello; then
  echo
  files=$(size 3000)
  echo "postello posting $files text files of about 1 KB into a new area"
  texts=$post_dir/texts-$files
  if [[ ! -e $texts/.made ]]; then
    rm -rf "$texts" && mkdir -p "$texts"
    for ((i = 0; i < files; ++i)); do
      {
        printf 'Text file %d\r\n' "$i"
        for ((line = 0; line < 12; ++line)); do
          printf 'Line %d of a text that is about one kilobyte long, posted for the benchmark.\r\n' "$line"
        done
      } > "$texts/t$i.txt"
    done
    touch "$texts/.made"
  fi
  post=$post_dir/post_out
  result=$(race \
    "hudson" "$postello '$texts/*.txt' /A$(id H "$post/h")" "rm -rf '$post/h' && mkdir -p '$post/h'" \
    "jam" "$postello '$texts/*.txt' /A$(id J "$post/j")" "rm -rf '$post/j' && mkdir -p '$post/j'")
  printf '%-14s %10s %10s\n' "" seconds calls/file
  for letter in H J; do
    rm -rf "$post/calls" && mkdir -p "$post/calls"
    calls=$("$tool" calls --cwd "$work" "$postello" "$texts/*.txt" "/A$(id $letter "$post/calls")")
    printf '%-14s %10s %10s\n' "into ${name[$letter]}" \
      "$(fmt "$(field "${name[$letter],,}" 2 <<< "$result")")" "$(per "$calls" "$files")"
  done
  clean
  # The race's ratios are Hudson's time over each: over JAM's is the last.
  printf '%-14s %10s\n' "Hudson / JAM" "$(fmt "$(field jam 4 <<< "$result")")"
fi

if wants linear; then
  echo
  echo "ferrit X->X per message at 10,000 messages and at the full size (wall, and cpu:"
  echo "user and system), growth the cost per message at the full size over that at 10,000"
  printf '%-7s %5s %7s %7s %7s %8s %7s %7s %7s %7s\n' format lines small us/msg cpu_us \
    large us/msg cpu_us growth cpu
  for letter in J S H E F; do
    has $letter || continue
    lines=12 large=$(size "${full[$letter]}")
    [[ $letter == H ]] && lines=2 large=$(size 50000)
    small=$(size 10000)
    if [[ -z ${xx_seconds[$letter-$large-$lines]:-} ]]; then time_copy $letter "$large" $lines; fi
    if [[ -z ${xx_seconds[$letter-$small-$lines]:-} ]]; then time_copy $letter "$small" $lines; fi
    us_small=$(per_msg_us "${xx_seconds[$letter-$small-$lines]}" "$small")
    us_large=$(per_msg_us "${xx_seconds[$letter-$large-$lines]}" "$large")
    cpu_small=$(per_msg_us "${xx_cpu[$letter-$small-$lines]}" "$small")
    cpu_large=$(per_msg_us "${xx_cpu[$letter-$large-$lines]}" "$large")
    printf '%-7s %5s %7s %7s %7s %8s %7s %7s %7s %7s\n' "${name[$letter]}" "$lines" "$small" \
      "$us_small" "$cpu_small" "$large" "$us_large" "$cpu_large" \
      "$(awk -v a="$us_large" -v b="$us_small" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$cpu_large" -v b="$cpu_small" 'BEGIN { printf "%.2f", a / b }')"
  done
fi
