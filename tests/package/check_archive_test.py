#!/usr/bin/env python3
"""The archive check on archives made wrong from a good one: each fault must
be reported with its message, and the good archive must pass.

usage: check_archive_test.py GOOD_ARCHIVE UNSTRIPPED_32BIT_MODULE EXPORT_LIST
"""
import os
import re
import sys
import tempfile
import zipfile

import check_archive

INF = ("[plugininstall]\r\ndescription=Pagora eBook\r\ntype=wfx\r\n"
       "file=pagora.wfx\r\ndefaultdir=pagora\r\n")


def variant(good, folder, drop=(), replace=None):
    """A copy of the good archive under its name in `folder`, without the
    members in `drop` and with the members in `replace` (name -> bytes)
    added or replaced."""
    replace = replace or {}
    path = os.path.join(folder, os.path.basename(good))
    with zipfile.ZipFile(good) as src, zipfile.ZipFile(path, "w") as out:
        for name in src.namelist():
            if name not in drop and name not in replace:
                out.writestr(name, src.read(name))
        for name, data in replace.items():
            out.writestr(name, data)
    return path


def renamed(path):
    """The archive at `path` under another version's name."""
    renamed = os.path.join(os.path.dirname(path), "pagora-wfx-0.zip")
    os.rename(path, renamed)
    return renamed


def main(argv):
    good, unstripped = argv[1], argv[2]
    check_archive.check_dll.EXPORTS.update(check_archive.check_dll.read_exports(argv[3]))
    version = re.match(r"pagora-wfx-(.*)\.zip$", os.path.basename(good)).group(1)
    with open(unstripped, "rb") as f:
        unstripped_bytes = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        def named():
            return tempfile.mkdtemp(dir=scratch)

        cases = [
            ("good archive", variant(good, named()), None),
            ("missing module", variant(good, named(), drop={"pagora.wfx64"}),
             "missing member pagora.wfx64"),
            ("extra member", variant(good, named(), replace={"notes.txt": b"x"}),
             "unexpected member notes.txt"),
            ("module in a folder", variant(good, named(), drop={"pagora.wfx"},
                                           replace={"pagora/pagora.wfx": b"MZ"}),
             "missing member pagora.wfx"),
            ("wrong plugin type", variant(good, named(), replace={
                "pluginst.inf": INF.replace("type=wfx", "type=wlx")}),
             "pluginst.inf: type=wlx, want wfx"),
            ("no section", variant(good, named(), replace={"pluginst.inf": "description=x\r\n"}),
             "no INI file"),
            ("debug sections", variant(good, named(), replace={"pagora.wfx": unstripped_bytes}),
             "pagora.wfx: carries debug sections"),
            ("modules swapped", variant(good, named(), replace={
                "pagora.wfx64": zipfile.ZipFile(good).read("pagora.wfx")}),
             "pagora.wfx64: file format pei-i386, want pei-x86-64"),
            ("the module as the program", variant(good, named(), replace={
                "pagora-cli.exe": zipfile.ZipFile(good).read("pagora.wfx")}),
             "pagora-cli.exe: is a DLL, want a program"),
            ("the 64-bit module as the program", variant(good, named(), replace={
                "pagora-cli.exe": zipfile.ZipFile(good).read("pagora.wfx64")}),
             "pagora-cli.exe: file format pei-x86-64, want pei-i386"),
            ("an unstripped program", variant(good, named(), replace={
                "pagora-cli.exe": unstripped_bytes}),
             "pagora-cli.exe: carries debug sections"),
            ("a program that needs another DLL", variant(good, named(), replace={
                "pagora-cli.exe": zipfile.ZipFile(good).read("pagora-cli.exe").replace(
                    b"msvcrt.dll", b"msvcrx.dll")}),
             "pagora-cli.exe: imports from msvcrx.dll, which Windows does not ship"),
            ("no word of the program", variant(good, named(), replace={
                "README.txt": zipfile.ZipFile(good).read("README.txt").replace(
                    b"pagora-cli.exe", b"the host")}),
             "README.txt does not tell how to use pagora-cli.exe"),
            ("no version", variant(good, named(), replace={
                "README.txt": zipfile.ZipFile(good).read("README.txt").replace(
                    f"Version {version}".encode(), b"Version ?")}),
             f"README.txt does not say it is version {version}"),
            ("wrong name", renamed(variant(good, named())),
             f"want pagora-wfx-{version}.zip"),
        ]
        for label, path, message in cases:
            errors = check_archive.check(path, version)
            if message is None and errors:
                failures.append(f"{label}: rejected: {errors}")
            elif message is not None and not any(message in e for e in errors):
                failures.append(f"{label}: no '{message}' in {errors}")
    for failure in failures:
        print(f"check_archive_test: FAIL: {failure}")
    print(f"check_archive_test: {len(cases) - len(failures)} of {len(cases)} cases right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
