#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
ctest --test-dir build --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
