#!/bin/sh
# The end-to-end suite (tests/e2e) against each shipped DLL, unmodified, on
# Wine: the test build of pagora-cli.exe and the suite's in-process host
# (tests/windows/e2e_host.cpp) each load the DLL with only the reader's
# driver stood in, and the simulator serves on loopback TCP. The whole suite
# runs under code page 1252 (locale C.UTF-8), and the test of names in any
# language once more under 1251 (ru_RU.UTF-8). The 64-bit DLL runs under
# wine64 everywhere; the 32-bit one under Wine's 32-bit half where this
# machine runs 32-bit x86 code (scripts/runs-32bit.sh), else it gets its
# static checks only. Says which ran.
#
# usage: scripts/wine-session.sh   (after the native, win32 and win64 builds)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)
e2e=build/native/tests/e2e/pagora_e2e_tests
[ -x "$e2e" ] || { cmake --preset native >/dev/null && cmake --build --preset native -j2 --target pagora_e2e_tests pagora-readersim; }

say() { echo "== wine-session: $*"; }

# A locale whose code page is not 1252, made where it is missing.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 2>/dev/null || say "cannot make the locale ru_RU.UTF-8"
fi

cleanup() {
  # The 32-bit prefix's Wine server is this script's to stop; the 64-bit
  # one is shared with the other Windows checks, which stop it.
  [ ! -d build/win32/wineprefix ] || PAGORA_WINEARCH=win32 scripts/windows-run.sh build/win32/wineprefix --stop 2>/dev/null || true
}
trap cleanup EXIT

failed=0
# suite ARCH MODULE LOCALE [TESTS]
suite() {
  arch=$1 module=$2 locale=$3 tests=${4:-*}
  label="$module, locale $locale"
  [ "$tests" = "*" ] || label="$label, $tests"
  if LC_ALL=$locale PAGORA_WINEARCH=$arch PAGORA_E2E_MODULE="$root/build/$arch/$module" \
     PAGORA_E2E_WINE_RUN="$root/scripts/windows-run.sh" \
     PAGORA_E2E_WINE_PREFIX="$root/build/$arch/wineprefix" \
     PAGORA_E2E_WINE_CLI="$root/build/$arch/pagora-cli-stand-in.exe" \
     PAGORA_E2E_WINE_HOST="$root/build/$arch/tests/windows/e2e_host.exe" \
     "$e2e" --gtest_filter="$tests" --gtest_brief=1; then
    say "$label: passed"
  else
    say "$label: FAILED"
    failed=1
  fi
}

scripts/windows-run.sh build/win64/wineprefix --init
suite win64 pagora.wfx64 C.UTF-8
suite win64 pagora.wfx64 ru_RU.UTF-8 '*LocalFoldersInAnyLanguage'

if scripts/runs-32bit.sh --wine; then
  PAGORA_WINEARCH=win32 scripts/windows-run.sh build/win32/wineprefix --init
  suite win32 pagora.wfx C.UTF-8
  suite win32 pagora.wfx ru_RU.UTF-8 '*LocalFoldersInAnyLanguage'
  say "ran pagora.wfx64 under wine64 and pagora.wfx under wine (32-bit)"
else
  say "ran pagora.wfx64 under wine64; this machine runs no 32-bit x86 code, so pagora.wfx got its static checks only"
fi
say "took $(( $(date +%s) - started )) s"
exit $failed
