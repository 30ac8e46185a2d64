#!/usr/bin/env bash
# Builds the test suite (optimised) and runs it through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/configure.sh
build_dir="${KAV41_BUILD_DIR:-build}"
export CCACHE_BASEDIR="$PWD/.."
cmake --build "$build_dir" --target kav41_all_tests
# A test executable that fails is run once more before the run counts as failed; its first failure stays in the log.
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --repeat until-pass:2
