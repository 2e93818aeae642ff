#!/usr/bin/env python3
"""Checks the installation archive as a user's file manager meets it.

usage: check_archive.py --version VERSION --exports LIST ARCHIVE

The archive must be named pagora-wfx-VERSION.zip and hold exactly the two
modules, the command-line host pagora-cli.exe, the user's README and
pluginst.inf, at its top. pluginst.inf must describe a file-system plugin
installed from pagora.wfx into "pagora". Each module must be the right PE
image, carry no symbols or debug sections, and export the entry points of
the module checks under their ordinals; pagora-cli.exe must be a 32-bit
program, stripped as well, that needs no DLL Windows does not ship. Every
deviation is printed; the exit status is 1 when there is any.
"""
import argparse
import configparser
import os
import re
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
import check_dll  # noqa: E402  (the module checks' export table and PE reader)

MEMBERS = {"pagora.wfx", "pagora.wfx64", "pagora-cli.exe", "pluginst.inf", "README.txt"}
INSTALL = {"type": "wfx", "file": "pagora.wfx", "defaultdir": "pagora"}
# Module name -> (bits, objdump of that width).
MODULES = {"pagora.wfx": (32, "i686-w64-mingw32-objdump"),
           "pagora.wfx64": (64, "x86_64-w64-mingw32-objdump")}
PROGRAM = "pagora-cli.exe"


def check_name(archive, version, errors):
    want = f"pagora-wfx-{version}.zip"
    if os.path.basename(archive) != want:
        errors.append(f"archive is named {os.path.basename(archive)}, want {want}")


def check_install_file(text, errors):
    parser = configparser.ConfigParser()
    try:
        parser.read_string(text)
    except configparser.Error as e:
        errors.append(f"pluginst.inf is no INI file: {e}")
        return
    if not parser.has_section("plugininstall"):
        errors.append("pluginst.inf has no [plugininstall] section")
        return
    section = parser["plugininstall"]
    if not section.get("description", "").strip():
        errors.append("pluginst.inf has no description")
    for key, want in INSTALL.items():
        if section.get(key) != want:
            errors.append(f"pluginst.inf: {key}={section.get(key)}, want {want}")


def check_stripped(image, objdump, path, errors):
    debug = [s[1] for s in image.sections if s[1].startswith((".debug", ".zdebug"))]
    if debug:
        errors.append(f"carries debug sections {', '.join(debug)}")
    if re.search(r"^SYMBOL TABLE:\n\[", check_dll.run(objdump, "-t", path), re.M):
        errors.append("carries a symbol table")


def check_program(path, errors):
    bits = 32
    objdump = MODULES["pagora.wfx64"][1]  # reads images of either width
    local = []
    try:
        program = check_dll.Module(objdump, path)
        want_format = check_dll.FORMATS[bits][0]
        if program.format != want_format:
            local.append(f"file format {program.format}, want {want_format}")
        flags = program.field("Characteristics")
        if flags is None or check_dll.hexnum(flags) & check_dll.PE_FLAG_DLL:
            local.append(f"is a DLL, want a program (characteristics {flags})")
        check_stripped(program, objdump, path, local)
        foreign = sorted(d for d in program.imports() if not check_dll.SYSTEM_DLL.match(d))
        if foreign:
            local.append(f"imports from {', '.join(foreign)}, which Windows does not ship")
    except check_dll.Failure as e:
        local.append(str(e))
    errors.extend(f"{PROGRAM}: {message}" for message in local)


def check_module(name, path, errors):
    bits, objdump = MODULES[name]
    local = []
    try:
        module = check_dll.Module(objdump, path)
        check_dll.check_format(module, bits, local)
        check_stripped(module, objdump, path, local)
        found = module.exports()
        names = found[0] if found else {}
        got = {n: ordinal for n, (ordinal, _) in names.items()}
        want = {n: ordinal for n, (ordinal, _) in check_dll.EXPORTS.items()}
        if got != want:
            local.append(f"exports {sorted(got.items())}, want {sorted(want.items())}")
    except check_dll.Failure as e:
        local.append(str(e))
    errors.extend(f"{name}: {message}" for message in local)


def check(archive, version):
    errors = []
    check_name(archive, version, errors)
    try:
        zf = zipfile.ZipFile(archive)
    except (OSError, zipfile.BadZipFile) as e:
        return errors + [f"cannot open the archive: {e}"]
    with zf, tempfile.TemporaryDirectory() as scratch:
        names = set(zf.namelist())
        for name in sorted(names - MEMBERS):
            errors.append(f"unexpected member {name}")
        for name in sorted(MEMBERS - names):
            errors.append(f"missing member {name}")
        if "pluginst.inf" in names:
            check_install_file(zf.read("pluginst.inf").decode("ascii", "replace"), errors)
        if "README.txt" in names and b"pluginst.inf" not in zf.read("README.txt"):
            errors.append("README.txt does not tell how to install from the archive")
        if "README.txt" in names and PROGRAM.encode() not in zf.read("README.txt"):
            errors.append(f"README.txt does not tell how to use {PROGRAM}")
        if "README.txt" in names and f"Version {version}\r\n".encode() not in zf.read("README.txt"):
            errors.append(f"README.txt does not say it is version {version}")
        for name in sorted((MODULES.keys() | {PROGRAM}) & names):
            path = os.path.join(scratch, name)
            with open(path, "wb") as f:
                f.write(zf.read(name))
            if name == PROGRAM:
                check_program(path, errors)
            else:
                check_module(name, path, errors)
    return errors


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the installation archive.")
    parser.add_argument("--version", required=True)
    parser.add_argument("--exports", required=True, help="the export list the Windows build writes")
    parser.add_argument("archive")
    args = parser.parse_args(argv[1:])
    check_dll.EXPORTS.update(check_dll.read_exports(args.exports))
    errors = check(args.archive, args.version)
    for message in errors:
        print(f"check_archive: {args.archive}: FAIL: {message}")
    if errors:
        print(f"check_archive: {args.archive}: {len(errors)} problem(s)")
        return 1
    print(f"check_archive: {args.archive}: OK ({len(MEMBERS)} members)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
