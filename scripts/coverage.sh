#!/usr/bin/env bash
# Measures the product's line and branch coverage under the native suite:
# builds the coverage preset (--coverage, with atomic counters since the
# threaded tests would race on them otherwise), runs ctest and prints
# gcovr's figures per file, lines then branches, over the plugin's own code
# only (the five layers, less the tests and the Windows-only table, which
# this build does not compile). Branches the compiler adds for exceptions
# and those it proves unreachable are left out: nothing in the product
# throws. Not part of scripts/test.sh: it measures, it does not judge.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --native gcovr

build=build/coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j2
# Counters of an earlier run would add to this one's.
find "$build" -name '*.gcda' -delete
ctest --preset coverage -j2

# The compiler probe CMake leaves in the build folder is no part of it.
product=(--root . --object-directory "$build" --exclude-directories "$build/CMakeFiles/[0-9.]+"
         --filter '(platform|state|devlink|catalog|plugin)/[^/]+\.(cpp|h)$'
         --exclude '.*_test\.cpp$' --exclude 'platform/platform_windows\.cpp$'
         --exclude-unreachable-branches --exclude-throw-branches)
echo "== lines"
gcovr "${product[@]}"
echo "== branches"
gcovr "${product[@]}" --branches
