#!/usr/bin/env bash
# Installs what the two-server test on a GlusterFS volume needs beyond
# scripts/install-deps.sh: the GlusterFS server (glusterd, the brick
# daemon) and its FUSE client. Does nothing when both are present.
set -euo pipefail

packages=(glusterfs-server glusterfs-client)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The test starts glusterd itself and stops it at the end: the package's
  # system service stays stopped.
  policy=/usr/sbin/policy-rc.d
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod +x "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
