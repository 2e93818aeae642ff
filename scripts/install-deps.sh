#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, only when missing.
# Where this machine executes 32-bit x86 code (scripts/runs-32bit.sh, which
# builds its probe with g++-multilib), that includes Wine's 32-bit half
# (wine32, from the i386 architecture), which runs the 32-bit DLL and
# pagora-cli.exe.
#
# usage: scripts/install-deps.sh [--native [PACKAGE...]]
#   --native  only what the native build needs (the plugin, the simulator,
#             pagora-cli and their tests), as scripts/demo.sh uses it, and
#             the PACKAGEs named after it (the benchmarks' and the coverage
#             script's own)
set -euo pipefail

# The native build; its configuration finds GoogleTest for the tests.
packages=(cmake g++ make googletest libgtest-dev libgmock-dev python3)
native_only=false
if [ "${1:-}" = "--native" ]; then
  native_only=true
  shift
  packages+=("$@")
fi
if ! $native_only; then
  packages+=(libbenchmark-dev clang libclang-rt-14-dev clang-tidy cppcheck
             g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 wine64
             g++-multilib locales)
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

$native_only && exit 0

if "$(dirname "$0")/runs-32bit.sh"; then
  if ! installed wine32:i386; then
    echo "Installing: wine32 (this machine runs 32-bit x86 code)"
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
else
  echo "This machine runs no 32-bit x86 code: the 32-bit DLL and pagora-cli.exe get their static checks only"
fi
