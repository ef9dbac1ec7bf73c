#!/usr/bin/env bash
# Builds and runs every test: the release build (unit, CGI-level and browser
# tests), the same unit and CGI tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the libFuzzer targets for a bounded time.
# The two-server test on GlusterFS (label "scale") is left to make test-scale.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

configure_and_build() {  # dir, cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

failed=0
configure_and_build build -DCMAKE_BUILD_TYPE=Release || exit 1
configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DTALVO_SANITIZE=ON || exit 1
CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_FUZZ=ON || exit 1

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== sanitizer build: unit and CGI tests"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'e2e|fuzz|scale' || failed=1
echo "== fuzz targets"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" || failed=1
echo "== release build: unit, CGI and browser tests"
ctest --test-dir build --output-on-failure -j "$jobs" -LE scale || failed=1
exit $failed
