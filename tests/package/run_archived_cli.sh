#!/bin/sh
# Runs the archive's pagora-cli.exe as a user would, unpacked beside the
# plugin and with no reader attached, under Wine's 32-bit half: `ls` must
# show the one entry of a folder without a reader. Where this machine runs
# no 32-bit x86 code it says that the program got its static checks only.
#
# usage: tests/package/run_archived_cli.sh ARCHIVE WINE_PREFIX
set -eu
archive=$1 prefix=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
say() { echo "run_archived_cli: $*"; }

if ! "$root/scripts/runs-32bit.sh" --wine; then
  say "this machine runs no 32-bit x86 code: the archived pagora-cli.exe got its static checks only"
  exit 0
fi
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$archive" "$unpacked"
# From another folder, so the plugin is found beside the program.
# With no reader, ls lists the plugin's one entry, says so on standard
# error and ends with status 5.
status=0
out=$(cd / && PAGORA_WINEARCH=win32 "$root/scripts/windows-run.sh" "$prefix" \
  "$unpacked/pagora-cli.exe" ls 2>"$unpacked/ls.err") || status=$?
if [ "$status" -ne 5 ]; then
  say "FAIL: pagora-cli.exe ls exited with $status, not 5 (no reader)"
  cat "$unpacked/ls.err"
  exit 1
fi
want=$(printf '%12s  Pagora Disconnected' 0)
if [ "$out" != "$want" ] || ! grep -q "no reader answered" "$unpacked/ls.err"; then
  say "FAIL: pagora-cli.exe ls printed:"
  printf '%s\n' "$out"
  cat "$unpacked/ls.err"
  exit 1
fi
say "the archived pagora-cli.exe lists the disconnected reader under Wine (32-bit)"
