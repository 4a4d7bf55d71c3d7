#!/usr/bin/env bash
# Renders every manual page in MAN_DIR and fails on any warning.
#
#   man_test.sh MAN_DIR
#
# Uses `man --warnings -l` when man-db is there, else `groff -ww`. When
# neither is installed and the machine can install packages (root with
# apt-get), it installs man-db and groff-base first; otherwise the test is
# skipped (exit 77) with the reason.
set -euo pipefail
man_dir=$1

have() { command -v "$1" >/dev/null 2>&1; }

if ! have man && ! have groff; then
  if [ "$(id -u)" = 0 ] && have apt-get; then
    echo "man and groff missing: installing man-db and groff-base"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -qq man-db groff-base >/dev/null 2>&1 ||
      { apt-get update -qq >/dev/null 2>&1 &&
        apt-get install -y -qq man-db groff-base >/dev/null 2>&1; } || true
  fi
  if ! have man && ! have groff; then
    echo "SKIP: neither man nor groff is installed, and they could not be installed"
    exit 77
  fi
fi

pages=("$man_dir"/*.1)
[ -e "${pages[0]}" ] || { echo "FAIL: no pages in $man_dir"; exit 1; }
status=0
for page in "${pages[@]}"; do
  if have man; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  else
    warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  fi
  if [ -n "$warnings" ]; then
    echo "FAIL: $page"
    echo "$warnings"
    status=1
  else
    # The page says what it is: NAME and SYNOPSIS sections with the name.
    name=$(basename "$page" .1)
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null || groff -man -Tutf8 "$page")
    if ! grep -q "^NAME" <<<"$text" || ! grep -q "^SYNOPSIS" <<<"$text" ||
       ! grep -q "$name" <<<"$text"; then
      echo "FAIL: $page lacks NAME or SYNOPSIS"
      status=1
    else
      echo "ok: $page"
    fi
  fi
done
exit $status
