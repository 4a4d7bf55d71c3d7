#!/usr/bin/env bash
# Installs the other FidoNet programs that the end-to-end tests run as
# peers: crashmail (a JAM and *.MSG tosser, with crashwrite to make
# packets). Needs root and Debian's packages; does nothing when they are
# there already. Without them the peer tests skip.
set -euo pipefail

if command -v crashmail >/dev/null && command -v crashwrite >/dev/null; then
  exit 0
fi
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "peers.sh: cannot install crashmail here; the peer tests will skip" >&2
  exit 0
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq crashmail >/dev/null
