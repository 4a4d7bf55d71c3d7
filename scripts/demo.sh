#!/usr/bin/env bash
# Builds the programs and runs the main job on a sample made here: postello
# posts two text files into a new *.MSG area, ferrit copies that area into a
# second *.MSG area, and spoolard exports the copy, which is then shown.
# The work folder is kept, so the areas can be looked at afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
log=$PWD/build/demo-build.log
mkdir -p build
echo "== building ferrit, postello and spoolard (progress in $log)"
if ! { cmake -S . -B build && cmake --build build -j "$jobs" --target ferrit postello spoolard; } \
    >"$log" 2>&1; then
  echo "build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi
bin=$PWD/build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/msgbase-demo.XXXXXX")
cd "$work"
mkdir netmail copy
printf '%s\r\n' \
  '%SWelcome_to_the_demo' \
  'Hello all,' \
  '' \
  'this message was posted from a text file by postello. Its lines are wrapped by the exporter when they are longer than 78 characters.' \
  > hello.txt
printf '%s\n' \
  '%P' \
  '%Tsysop' \
  '%SA_private_note' \
  'A private note, from a file with Unix line ends.' \
  > note.txt

echo "== postello '*.txt' /AFnetmail /Fdemo_poster /O2:250/12 /D2:250/99   (posts hello.txt and note.txt into netmail/)"
"$bin/postello" '*.txt' /AFnetmail /Fdemo_poster /O2:250/12 /D2:250/99
echo "== ferrit Fnetmail Fcopy   (copies netmail/ into copy/)"
"$bin/ferrit" Fnetmail Fcopy
echo "== spoolard export.txt Fcopy   (exports copy/ to export.txt)"
"$bin/spoolard" export.txt Fcopy
echo "== export.txt (control lines shown with a leading ^A):"
tr -d '\r' < export.txt | sed 's/\x01/^A/'
echo
echo "== the areas and the export are kept in $work"
