#!/usr/bin/env bash
# The project's whole test run. It installs what it needs, then:
#   1. builds the native plugin and tools and runs every test (unit,
#      simulator, command-line host, end to end over the socket, the
#      10,000-cycle soak);
#   2. runs the same suite under the address, undefined-behaviour and leak
#      sanitizers (a soak of a few hundred cycles), and the unit tests that
#      run threads under the thread sanitizer;
#   3. builds both Windows DLLs and pagora-cli.exe, checks the DLLs as
#      built, runs each build's unit suite and test host under Wine, and
#      the end-to-end suite against each shipped DLL on Wine; the 32-bit
#      ones under Wine's 32-bit half where this machine runs 32-bit x86 code,
#      else the 32-bit DLL gets its static checks only (it says which);
#   4. packs the installation archive, checks it and runs its pagora-cli.exe;
#   5. runs each fuzz target for a short, fixed time;
#   6. runs the static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# Each step says when it starts, in seconds of the clock and of processor
# time (user and system, of every program the run has waited for), so the
# cost of each step shows.
# (`times` runs in this shell, not in a subshell, which has no children.)
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
step() {
  times > "$times_file"
  local cpu
  cpu=$(tail -1 "$times_file" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/);
                                       printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
  printf '\n== %s (at %d s, %d s of processor time)\n' "$*" "$SECONDS" "$cpu"
}

if scripts/runs-32bit.sh --wine; then
  windows_path="both DLLs and pagora-cli.exe on Wine: pagora.wfx64 under wine64, pagora.wfx under Wine's 32-bit half"
else
  windows_path="pagora.wfx64 on Wine (wine64); this machine runs no 32-bit x86 code, so pagora.wfx and pagora-cli.exe got their static checks only"
fi
echo "Windows path: $windows_path"

step "native build and tests"
# Without debug information: nobody debugs this run, and writing it is a
# good part of the compiler's time. The optimisation stays the preset's.
cmake --preset native -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" >/dev/null
cmake --build --preset native -j2
ctest --preset native -j2

step "the same under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
# The sanitizers' reports need file and line only: line tables (-g1), not
# the whole debug information.
cmake --preset asan -DCMAKE_CXX_FLAGS_DEBUG="-g1" >/dev/null
cmake --build --preset asan -j2
ctest --preset asan -j2

step "the unit tests that run threads, with the threaded stress, under ThreadSanitizer"
cmake --preset tsan -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build --preset tsan -j2 --target pagora_thread_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/pagora_thread_tests

step "Windows builds, DLL checks, the Windows suites and the end-to-end suite on Wine"
scripts/windows-checks.sh

step "installation archive"
scripts/package.sh

# Long enough to replay each seed corpus and try fresh inputs around it;
# the campaigns that look further are scripts/fuzz.sh with FUZZ_SECONDS or
# FUZZ_RUNS.
step "fuzz targets, ${FUZZ_SECONDS:=5} seconds each"
FUZZ_SECONDS=$FUZZ_SECONDS scripts/fuzz.sh

step "static analysis"
scripts/lint.sh

step "all tests passed"
echo "Windows path: $windows_path"
