#!/bin/sh
# Builds the installation archive twice, from scratch, in two build folders
# of different names, and compares what it holds: both DLLs, pagora-cli.exe
# and the archive itself must be byte-identical.
#
# usage: scripts/reproducible.sh   (not part of the test command: it builds
#                                  the Windows modules twice, a few minutes)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for run in a b; do
  dir=build/reproducible-$run
  rm -rf "$dir"
  echo "== reproducible.sh: build $run in $dir"
  PAGORA_WIN32_DIR=$dir/win32 PAGORA_WIN64_DIR=$dir/win64 PAGORA_PACKAGE_DIR=$dir/package \
    scripts/package.sh >"$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
done

status=0
for member in pagora.wfx pagora.wfx64 pagora-cli.exe; do
  a=$(sha256sum < build/reproducible-a/package/stage/$member | cut -d' ' -f1)
  b=$(sha256sum < build/reproducible-b/package/stage/$member | cut -d' ' -f1)
  if [ "$a" = "$b" ]; then
    echo "== reproducible.sh: $member identical, sha256 $a"
  else
    echo "== reproducible.sh: $member DIFFERS: $a against $b"
    status=1
  fi
done
a=$(sha256sum build/reproducible-a/package/*.zip | cut -d' ' -f1)
b=$(sha256sum build/reproducible-b/package/*.zip | cut -d' ' -f1)
if [ "$a" = "$b" ]; then
  echo "== reproducible.sh: archive identical, sha256 $a"
else
  echo "== reproducible.sh: archive DIFFERS: $a against $b"
  status=1
fi
exit $status
