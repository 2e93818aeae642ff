#!/bin/sh
# Exits 0 where this machine runs 32-bit x86 code itself: a program built
# with gcc -m32 (g++-multilib) starts and ends. There Wine's 32-bit half
# (wine32) runs the 32-bit DLL and programs; elsewhere they get their
# static checks only.
#
# usage: scripts/runs-32bit.sh [--wine]   (--wine: and wine32 is installed)
set -eu
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'int main(void){return 0;}\n' > "$probe/m32.c"
gcc -m32 "$probe/m32.c" -o "$probe/m32" 2>/dev/null && "$probe/m32" 2>/dev/null || exit 1
[ "${1:-}" != --wine ] || [ -x /usr/lib/wine/wine ]
