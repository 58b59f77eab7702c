#!/usr/bin/python3
"""The layer check fails on a tree that breaks a rule, naming the file and line, and passes on
the program's own tree."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / "scripts" / "check_layers.py"


def run(src):
    return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)


def make_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


# Headers every tree below has, so that an include names a file that exists.
HEADERS = {
    "pdf/merger.hpp": "#pragma once\n",
    "pdf/model/document.hpp": "#pragma once\n",
    "formats/docx.hpp": "#pragma once\n",
    "text/utf8.hpp": "#pragma once\n",
    "platform/files.hpp": "#pragma once\n",
    "platform/fonts.hpp": "#pragma once\n",
    "platform/window_shell.hpp": "#pragma once\n",
    "ui/ui.hpp": "#pragma once\n",
    "app/app_state.hpp": "#pragma once\n",
    "main/icon_data.hpp": "#pragma once\n",
}


class CheckLayers(unittest.TestCase):
    def test_each_broken_rule_fails_naming_file_and_line(self):
        cases = [
            ("pdf/merger.cpp", '#include "app/app_state.hpp"'),
            ("pdf/model/writer.cpp", '#include "ui/ui.hpp"'),
            ("formats/docx.cpp", '#include "platform/window_shell.hpp"'),
            ("text/utf8.cpp", '#include "app/app_state.hpp"'),
            ("platform/files.cpp", '#include "pdf/merger.hpp"'),
            ("platform/window_shell.cpp", '#include "formats/docx.hpp"'),
            ("platform/fonts.cpp", '#include "ui/ui.hpp"'),
            ("platform/link_opener.cpp", '#include "app/app_state.hpp"'),
            ("ui/ui.cpp", '#include "app/app_state.hpp"'),
            ("app/windows.cpp", '#include "main/icon_data.hpp"'),
            ("ui/fonts.cpp", '  #  include "main/icon_data.hpp"'),
            ("pdf/merger.cpp", '#include <GLFW/glfw3.h>'),
            ("formats/xlsx.cpp", '#include <X11/Xlib.h>'),
            ("text/utf8.cpp", '#include <glib.h>'),
            ("pdf/model/writer.hpp", '#include "imgui.h"'),
        ]
        for name, include in cases:
            with self.subTest(name=name, include=include), tempfile.TemporaryDirectory() as folder:
                src = pathlib.Path(folder)
                make_tree(src, HEADERS)
                make_tree(src, {name: f'// {name}\n#include <vector>\n{include}\n'})
                result = run(src)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"{name}:3:", result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder)
            make_tree(src, HEADERS)
            make_tree(src, {
                "pdf/merger.cpp": '#include "pdf/model/document.hpp"\n#include "formats/docx.hpp"\n'
                                  '#include "text/utf8.hpp"\n#include "platform/files.hpp"\n'
                                  '#include "platform/fonts.hpp"\n#include <fmt/format.h>\n',
                "pdf/model/writer.cpp": '#include "document.hpp"\n',
                "platform/window_shell.cpp": '#include "platform/files.hpp"\n#include "text/utf8.hpp"\n',
                "ui/ui.cpp": '#include "pdf/merger.hpp"\n#include "platform/window_shell.hpp"\n#include <imgui.h>\n',
                "platform/window_shell_x11.cpp": '#include <GLFW/glfw3.h>\n#include <X11/Xlib.h>\n',
                "app/app_state.cpp": '#include "ui/ui.hpp"\n#include "app/app_state.hpp"\n',
                "main/main.cpp": '#include "main/icon_data.hpp"\n#include "app/app_state.hpp"\n',
            })
            result = run(src)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_the_programs_own_tree_passes(self):
        result = run(ROOT / "src")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
