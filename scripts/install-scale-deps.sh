#!/usr/bin/env bash
# Installs what the two-server test on a GlusterFS volume needs beyond
# scripts/install-deps.sh: the GlusterFS server (glusterd, the brick
# daemon) and its FUSE client. Does nothing when both are present.
set -euo pipefail

# The test starts glusterd itself and stops it at the end.
"$(dirname "$0")/install-packages.sh" glusterfs-server glusterfs-client
