#!/usr/bin/env bash
# Takes the README's pictures of the demo site's pages with the browser of
# the tests, into docs/screenshots/ (the programs of build/bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/tests/e2e"
TALVO_BIN_DIR="$root/build/bin" node screenshots.mjs "$root/docs/screenshots"
