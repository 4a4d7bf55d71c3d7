#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there:
# the programs, the manual pages, the library with every driver, the public
# headers and the CMake package, by building a small program against it.
#
#   install_test.sh BUILD_DIR SOURCE_DIR [LINK_FLAGS]
#
# LINK_FLAGS are passed to the small program's link (a sanitized build's
# library needs the sanitizer runtime).
set -euo pipefail
build=$1
source=$2
link_flags=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install"; }

for program in ferrit postello spoolard; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "share/man/man1/$program.1 missing"
  "$prefix/bin/$program" --version | grep -Eq "^$program [0-9]+\.[0-9]+\.[0-9]+$" ||
    fail "$program --version"
done
for header in msgbase/area.h msgbase/core/msg_base.h msgbase/core/status.h \
              platform/dos_status.h; do
  [ -f "$prefix/include/$header" ] || fail "include/$header missing"
done
# The headers are the interface only: nothing that serves this tree's tests.
[ ! -e "$prefix/include/msgbase/test_drivers.h" ] || fail "include/msgbase/test_drivers.h installed"
[ ! -e "$prefix/include/msgbase/core/testing" ] || fail "include/msgbase/core/testing installed"
if grep -rq "RegisterTestDriver" "$prefix/include"; then
  fail "a test-only declaration is installed"
fi
library=$(find "$prefix" -name 'libmsgbase.a' -o -name 'libmsgbase.so' | head -n 1)
[ -n "$library" ] || fail "no libmsgbase in $prefix"
[ -f "$(dirname "$library")/cmake/MsgBase/MsgBaseConfig.cmake" ] ||
  fail "cmake/MsgBase/MsgBaseConfig.cmake missing beside $library"

# Every source of every driver folder (and of the core, the area opening
# and the platform layer) is in the one archive.
if [ "${library##*.}" = a ]; then
  members=$(ar t "$library")
  for cpp in "$source"/msgbase/*.cpp "$source"/msgbase/*/*.cpp "$source"/platform/*.cpp; do
    name=$(basename "$cpp")
    case $name in *_test.cpp|main.cpp) continue ;; esac
    grep -qx "$name.o" <<<"$members" || fail "$name.o missing from $library"
  done
fi

# An outside program finds the package and opens areas through it.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
  >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "configure consumer"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "build consumer"; }
mkdir "$work/area"
got=$("$work/consumer/consumer" "F$work/area")
[ "$got" = "Outside Program|Linked against the package" ] || fail "consumer printed '$got'"

# The installed spoolard reads what the outside program wrote.
(cd "$work" && "$prefix/bin/spoolard" export.txt Farea >/dev/null) || fail "spoolard"
grep -q "Subj: Linked against the package" "$work/export.txt" || fail "export"

# The README's examples build against the installed package and run.
cmake -S "$source/examples" -B "$work/examples" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
  >"$work/examples.log" 2>&1 || { cat "$work/examples.log"; fail "configure examples"; }
cmake --build "$work/examples" >>"$work/examples.log" 2>&1 ||
  { cat "$work/examples.log"; fail "build examples"; }
bash "$source/examples/run_examples.sh" "$work/examples" || fail "examples"

# Without tests the build needs no GoogleTest.
cmake -S "$source" -B "$work/notests" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/notests.log" 2>&1 ||
  { cat "$work/notests.log"; fail "configure with -DBUILD_TESTING=OFF"; }

echo "install test passed"
