#!/usr/bin/env bash
# Lays out the demo site outside the source tree and serves it with lighttpd.
set -euo pipefail
port=${1:-8080}
echo "The demo site will be served on http://127.0.0.1:${port}/ once the site layer exists."
echo "Programs built so far:"
ls "$(dirname "$0")/../build/bin"
