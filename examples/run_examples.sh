#!/usr/bin/env bash
# Runs the two examples in a new folder: write_message posts two messages
# into a new JAM area and one into a *.MSG area, walk_area lists them.
#
#   run_examples.sh DIR_OF_THE_EXAMPLE_PROGRAMS
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/jam" "$work/netmail"
"$bin/write_message" "J$work/jam/general" Sysop "First post" "Hello, world." ||
  fail "write_message into a new JAM area"
"$bin/write_message" "J$work/jam/general" Jo "Second post" "Another line." ||
  fail "write_message into the JAM area again"
"$bin/write_message" "F$work/netmail" Sysop "Netmail" "To a node." ||
  fail "write_message into a *.MSG area"

got=$("$bin/walk_area" "J$work/jam/general")
want=$'1 | Sysop | First post | Hello, world.\n2 | Jo | Second post | Another line.'
[ "$got" = "$want" ] || fail "walk_area of the JAM area printed '$got'"
got=$("$bin/walk_area" "F$work/netmail")
# A new *.MSG area numbers its first message 2 (1.MSG is the high-water
# mark other programs keep).
[ "$got" = "2 | Sysop | Netmail | To a node." ] || fail "walk_area of *.MSG printed '$got'"

# A failure says why, and writes nothing.
if err=$("$bin/walk_area" "J$work/missing/general" 2>&1); then
  fail "walk_area of a missing directory succeeded"
fi
[ "$err" = "J$work/missing/general: no such directory" ] || fail "walk_area said '$err'"
if err=$("$bin/write_message" "Q$work/jam/x" A B C 2>&1); then
  fail "write_message with an unknown letter succeeded"
fi
[ "$err" = "Q$work/jam/x: unknown format letter" ] || fail "write_message said '$err'"
echo "examples passed"
