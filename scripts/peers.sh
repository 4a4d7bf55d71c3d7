#!/usr/bin/env bash
# Makes ready the other programs that the end-to-end tests run: crashmail
# (a JAM and *.MSG tosser, with crashwrite to make packets) and tmux (the
# terminal in which the panel tests run ferrit), from Debian's packages,
# and two small tools on husky smapi (smapi_dump reads Squish, JAM and
# *.MSG areas, smapi_write writes them), built from the sources that sit
# beside the project in ../shared/peers/smapi into build-peers/smapi.
# Whatever cannot be had here is left out, and the tests that need it skip
# with the reason. With --smapi only the smapi tools are built (no root
# needed).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--smapi" ]; then
  missing=()
  if ! command -v crashmail >/dev/null || ! command -v crashwrite >/dev/null; then
    missing+=(crashmail)
  fi
  command -v tmux >/dev/null || missing+=(tmux)
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
      apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
      echo "peers.sh: cannot install ${missing[*]} here; their tests will skip" >&2
    fi
  fi
fi

smapi_src=../shared/peers/smapi
if [ -x "$smapi_src/build.sh" ] && command -v "${CC:-cc}" >/dev/null; then
  # The sources stay as they are: everything is unpacked and built in
  # build-peers/smapi.
  if ! "$smapi_src/build.sh" "$PWD/build-peers/smapi" >/dev/null; then
    echo "peers.sh: the smapi tools did not build; their tests will skip" >&2
  fi
else
  echo "peers.sh: no smapi sources in $smapi_src or no C compiler; its tests will skip" >&2
fi
