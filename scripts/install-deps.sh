#!/usr/bin/env bash
# Installs the Debian packages (and the browser-test npm packages) that the
# build, the tests and the demo need. Does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcrypt-dev libsodium-dev libsqlite3-dev sqlite3
  libgumbo-dev lighttpd apache2 nginx fcgiwrap chromium fonts-nanum python3 python3-dbf
  python3-dbfread time
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The tests and the demo start web servers of their own: the packages'
  # system services stay stopped (apache2 and nginx would both want port 80).
  policy=/usr/sbin/policy-rc.d
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod +x "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests drive Debian's chromium through playwright-core, pinned
# by the lock file; no browser is ever downloaded.
e2e="$(dirname "$0")/../tests/e2e"
if [[ -f "$e2e/package-lock.json" && ! -d "$e2e/node_modules/playwright-core" ]]; then
  (cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
