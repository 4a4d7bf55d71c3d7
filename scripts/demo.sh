#!/usr/bin/env bash
# Builds the programs and runs the main job on a sample made here: postello
# posts two text files into a new *.MSG area, ferrit copies that area into a
# second *.MSG area, and spoolard exports the copy, which is then shown.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build >/dev/null
cmake --build build -j "$jobs" --target ferrit postello spoolard
bin=$PWD/build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

echo "== postello posts hello.txt and note.txt into the *.MSG area netmail/:"
"$bin/postello" '*.txt' /AFnetmail /Fdemo_poster /O2:250/12 /D2:250/99
echo "== ferrit copies netmail/ into copy/:"
"$bin/ferrit" Fnetmail Fcopy
echo "== spoolard exports copy/ to export.txt:"
"$bin/spoolard" export.txt Fcopy
echo "== export.txt (control lines shown with a leading ^A):"
tr -d '\r' < export.txt | sed 's/\x01/^A/'
