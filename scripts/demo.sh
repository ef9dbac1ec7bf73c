#!/usr/bin/env bash
# Lays the demo site out in a directory of its own, outside the source tree
# (DEMO_DIR, default /tmp/talvo-demo; its data survive a restart), and serves
# it with lighttpd in the foreground on 127.0.0.1:PORT (default 8080).
# Usage: demo.sh [PORT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8080}
site=${DEMO_DIR:-/tmp/talvo-demo}

"$root/web/layout-site.sh" "$root/build/bin" "$site" "$port"
echo "Talvo demo site: http://127.0.0.1:${port}/index.html"
echo "Site files in $site (server log in $site/run); Ctrl-C stops the server."
exec lighttpd -D -f "$site/lighttpd.conf"
