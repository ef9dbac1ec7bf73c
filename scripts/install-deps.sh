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

# apache2 and nginx would both want port 80 as system services; the tests
# start every server on a port of their own.
"$(dirname "$0")/install-packages.sh" "${packages[@]}"

# The browser tests drive Debian's chromium through playwright-core, pinned
# by the lock file; no browser is ever downloaded.
e2e="$(dirname "$0")/../tests/e2e"
if [[ -f "$e2e/package-lock.json" && ! -d "$e2e/node_modules/playwright-core" ]]; then
  (cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
