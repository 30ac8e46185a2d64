#!/usr/bin/env bash
# Configures the optimised build in ./build (or $KAV41_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KAV41_BUILD_DIR:-build}"
export CCACHE_BASEDIR="$PWD/.."
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
