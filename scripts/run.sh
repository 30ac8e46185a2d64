#!/usr/bin/env bash
# Builds the instrument's libraries and benchmarks, then runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh
build_dir="${KAV41_BUILD_DIR:-build}"
export CCACHE_BASEDIR="$PWD/.."
cmake --build "$build_dir" --target kav41_bench
"$build_dir/kav41_bench"
