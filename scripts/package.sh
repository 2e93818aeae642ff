#!/bin/sh
# Builds the installation archive build/package/pagora-wfx-<version>.zip and
# checks it. The version is the CMake project's (CMakeLists.txt). The archive
# holds both Windows modules stripped of their symbols and debug sections,
# the install description file (pluginst.inf) and the user's README, the
# two texts with Windows line ends.
#
# usage: scripts/package.sh
# The modules are taken from build/win32 and build/win64 (PAGORA_WIN32_DIR
# and PAGORA_WIN64_DIR name other build folders), each configured with its
# preset when it is not yet and brought up to date first, and with them
# pagora-cli.exe from the 32-bit build; PAGORA_PACKAGE_DIR names another
# folder for the archive. Where this machine runs 32-bit x86 code, the
# archived pagora-cli.exe runs once under Wine, with no reader attached.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

win32_dir=${PAGORA_WIN32_DIR:-build/win32}
win64_dir=${PAGORA_WIN64_DIR:-build/win64}
out_dir=${PAGORA_PACKAGE_DIR:-build/package}

version=$(sed -n 's/^project(pagora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "package.sh: no project version in CMakeLists.txt" >&2
  exit 1
fi
archive=$out_dir/pagora-wfx-$version.zip

build() {  # build() PRESET DIR TARGET...
  preset=$1 dir=$2
  shift 2
  [ -f "$dir/CMakeCache.txt" ] || cmake --preset "$preset" -B "$dir" >/dev/null
  cmake --build "$dir" -j2 --target "$@" >/dev/null
}
build win32 "$win32_dir" pagora_module pagora-cli pagora_export_list
build win64 "$win64_dir" pagora_module

stage=$out_dir/stage
rm -rf "$stage"
mkdir -p "$stage"
# strip writes a PE time stamp of its own unless one is fixed for it: the
# link writes none, and neither does this.
export SOURCE_DATE_EPOCH=0
i686-w64-mingw32-strip --strip-all -o "$stage/pagora.wfx" "$win32_dir/pagora.wfx"
x86_64-w64-mingw32-strip --strip-all -o "$stage/pagora.wfx64" "$win64_dir/pagora.wfx64"
i686-w64-mingw32-strip --strip-all -o "$stage/pagora-cli.exe" "$win32_dir/pagora-cli.exe"

rm -f "$archive"
PAGORA_VERSION=$version python3 - "$archive" "$stage/pagora.wfx" "$stage/pagora.wfx64" \
  "$stage/pagora-cli.exe" packaging/pluginst.inf packaging/README.txt <<'PY'
import os
import sys
import zipfile

# Every member with one fixed time and mode, in the order given: two
# packings of the same files give the same bytes.
archive, *members = sys.argv[1:]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
    for path in members:
        with open(path, "rb") as f:
            data = f.read()
        if path.endswith((".inf", ".txt")):
            data = data.replace(b"@PAGORA_VERSION@", os.environ["PAGORA_VERSION"].encode())
            data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        info = zipfile.ZipInfo(os.path.basename(path), date_time=(1980, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        info.external_attr = 0
        out.writestr(info, data, compresslevel=9)
PY

exports=$win32_dir/tests/windows/exports.txt
python3 tests/package/check_archive.py --version "$version" --exports "$exports" "$archive"
# The check itself, on archives made wrong from this one.
python3 tests/package/check_archive_test.py "$archive" "$win32_dir/pagora.wfx" "$exports"
for module in pagora.wfx pagora.wfx64 pagora-cli.exe; do
  printf 'package.sh: %-14s %8d bytes stripped\n' "$module" "$(wc -c < "$stage/$module")"
done
tests/package/run_archived_cli.sh "$archive" "$win32_dir/wineprefix"
echo "package.sh: $archive"
