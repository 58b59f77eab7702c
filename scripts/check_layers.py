#!/usr/bin/python3
"""Checks the #include "..." lines of a source tree against the layers of the program.

The document layers (pdf, formats, text) include one another and the platform headers that
work on every system alone, and no header of the window's libraries (ImGui, GLFW, GTK, GIO,
X11, OpenGL: the build does not see them, but some lie in the system's own folders); platform
includes none of pdf, formats, ui or app; ui does not include app; nothing includes main. Usage: check_layers.py [SRC]; prints each include that
breaks a rule as FILE:LINE: and ends with 1 when there is one.
"""

import pathlib
import re
import sys

DOCUMENT_LAYERS = {"pdf", "formats", "text"}
# The platform headers the document layers may use: they declare nothing of a window or desktop.
PORTABLE_PLATFORM_HEADERS = {"platform/files.hpp", "platform/fonts.hpp", "platform/small_file.hpp"}
FORBIDDEN = {
    "platform": {"pdf", "formats", "ui", "app"},
    "ui": {"app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
WINDOW_LIBRARIES = re.compile(r'^(imgui|backends/imgui|GLFW/|X11/|GL/|gtk/|gdk/|gio/|glib)')
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".c", ".cc", ".inc"}


def layer_of(relative):
    return relative.parts[0] if len(relative.parts) > 1 else ""


def resolve(including, name, src):
    """The path under src that an include names, as the compiler finds it: beside the including
    file first, then from the top of src."""
    beside = (including.parent / name).resolve()
    if beside.is_file():
        try:
            return beside.relative_to(src)
        except ValueError:
            return None
    return pathlib.PurePosixPath(name)


def violation(layer, target):
    target_layer = layer_of(target)
    if target_layer == "main":
        return "nothing includes main"
    if layer in DOCUMENT_LAYERS:
        if target_layer in DOCUMENT_LAYERS:
            return None
        if target.as_posix() in PORTABLE_PLATFORM_HEADERS:
            return None
        return f"{layer} includes only pdf, formats, text and " + ", ".join(sorted(PORTABLE_PLATFORM_HEADERS))
    if target_layer in FORBIDDEN.get(layer, set()):
        return f"{layer} includes no {target_layer}"
    return None


def check(src):
    src = src.resolve()
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(src)
        layer = layer_of(relative)
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                system = SYSTEM_INCLUDE.match(line)
                if system and layer in DOCUMENT_LAYERS and WINDOW_LIBRARIES.match(system.group(1)):
                    problems.append(f"{relative}:{number}: #include <{system.group(1)}>: "
                                    f"{layer} includes no header of the window's libraries")
                    continue
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(path, match.group(1), src)
                if target is None:
                    continue
                if layer == "main" and layer_of(target) == "main":
                    continue
                reason = violation(layer, target)
                if reason:
                    problems.append(f'{relative}:{number}: #include "{match.group(1)}": {reason}')
    return problems


def main(argv):
    src = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"{src}: no such folder", file=sys.stderr)
        return 2
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
