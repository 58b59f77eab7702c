#!/usr/bin/env python3
"""Compiles the Windows code of src/ with the MinGW-w64 cross compiler, syntax only, so that it
cannot rot while nothing builds for Windows: every src/platform/*_windows.cpp and every other
source or header with a _WIN32 branch.

    check_windows_sources.py COMPILER SRC_DIR [FLAG ...]

The FLAGs (the build's warning options) are passed to every compile. Exits non-zero when a file
does not compile or the compiler is missing.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# The library headers the Windows files include are the host's (Debian ships no Windows builds
# of them). Folders of their own are searched as they are; what lies directly in the host's
# include folder is linked into a folder of its own, so that the host's C library headers never
# stand in for the Windows ones.
HOST_INCLUDE = pathlib.Path("/usr/include")
HOST_FOLDERS = ["imgui", "freetype2", "harfbuzz", "poppler"]
HOST_ENTRIES = ["fmt", "nlohmann", "GLFW", "archive.h", "archive_entry.h", "zlib.h", "zconf.h"]
# fmt as headers alone: the host's library is not linked, and its built part is not needed.
DEFINES = ["FMT_HEADER_ONLY"]


def windows_sources(src):
    files = set(src.glob("platform/*_windows.cpp"))
    for path in src.rglob("*"):
        if path.suffix in (".cpp", ".hpp") and "_WIN32" in path.read_text(encoding="utf-8", errors="replace"):
            files.add(path)
    return sorted(files)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    compiler, src, flags = argv[1], pathlib.Path(argv[2]).resolve(), argv[3:]
    if shutil.which(compiler) is None:
        print(f"{compiler} is missing: install g++-mingw-w64-x86-64-posix (scripts/packages.txt)", file=sys.stderr)
        return 1
    files = windows_sources(src)
    if not files:
        print("no Windows sources found", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="trovik-windows-") as scratch:
        shim = pathlib.Path(scratch)
        for entry in HOST_ENTRIES:
            os.symlink(HOST_INCLUDE / entry, shim / entry)
        command = [compiler, "-std=c++23", "-fsyntax-only", f"-I{src}", "-isystem", str(shim)]
        for folder in HOST_FOLDERS:
            command += ["-isystem", str(HOST_INCLUDE / folder)]
        command += [f"-D{define}" for define in DEFINES]
        # The icon's path is named to the file that embeds it alone in the real build, too.
        command.append(f'-DTROVIK_SOURCE_DIR="{src.parent}"')
        command += flags
        failed = []
        for path in files:
            if path.suffix == ".hpp":
                # A header on its own, as the first include of a file would see it.
                run = subprocess.run(command + ["-x", "c++", "-"], input=f'#include "{path}"\n',
                                     capture_output=True, text=True)
            else:
                run = subprocess.run(command + [str(path)], capture_output=True, text=True)
            name = path.relative_to(src)
            print(f"{'ok  ' if run.returncode == 0 else 'FAIL'} {name}")
            if run.returncode != 0 or run.stderr:
                sys.stdout.write(run.stderr)
            if run.returncode != 0:
                failed.append(str(name))
    print(f"{len(files) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
