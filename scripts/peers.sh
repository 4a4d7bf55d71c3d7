#!/usr/bin/env bash
# Installs the other programs that the end-to-end tests run: crashmail (a
# JAM and *.MSG tosser, with crashwrite to make packets) as a peer, and
# tmux, the terminal in which the panel tests run ferrit. Needs root and
# Debian's packages; does nothing when they are there already. Without
# them those tests skip.
set -euo pipefail

missing=()
if ! command -v crashmail >/dev/null || ! command -v crashwrite >/dev/null; then
  missing+=(crashmail)
fi
command -v tmux >/dev/null || missing+=(tmux)
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "peers.sh: cannot install ${missing[*]} here; their tests will skip" >&2
  exit 0
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
