#!/usr/bin/env python3
"""Tests of tools/check-includes.py: tiny checkouts in a temporary folder, each
run through the script as the test command runs it (exit status and report).

Usage: tools/test_check_includes.py   (run by CTest as check_includes_selftest)
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check-includes.py')

# A checkout that keeps both rules: two libraries, a window of each, the
# window's own sources and tests using its form, another library using the
# window's header only, a test of another library with its own support header.
CLEAN = {
    'src/compose/ui_SmsSender.ui': '<ui/>',
    'src/compose/ui_SmsSender.h': '#pragma once\nnamespace Ui { class TVqSmsSender; }\n',
    'src/compose/ui_SmsSender.cpp': '#include "ui_SmsSender.h"\n#include "ui_ui_SmsSender.h"\n',
    'src/records/ui_ListBrowser.ui': '<ui/>',
    'src/records/ui_ListBrowser.h': '#pragma once\n#include "ui_SmsSender.h"\n',
    'src/records/ui_ListBrowser.cpp': '#include "ui_ListBrowser.h"\n#include "ui_ui_ListBrowser.h"\n',
    'tests/compose/test_SmsSender.cpp': '#include "ui_SmsSender.h"\n#include "ui_ui_SmsSender.h"\n',
    'tests/records/ListFixture.h': '#pragma once\n#include "ui_ListBrowser.h"\n',
    'tests/app/test_Journey.cpp': '#include "../records/ListFixture.h"\n#include "Named.h"\n#include <QWidget>\n',
    'tests/support/Named.h': '#pragma once\n#include <QObject>\n',
    'tools/fuzz/fuzz_Sheet.cpp': '#include "ui_ListBrowser.h"\n',
}


def run(tree):
    with tempfile.TemporaryDirectory() as top:
        for rel, text in tree.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, top], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckIncludes(unittest.TestCase):
    def test_clean_checkout_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertIn('no form header outside its library, no include circle', out)

    def test_broken_rules_fail_and_name_the_file(self):
        cases = [
            # (what, files changed, words the report must hold)
            ('a form included by another library',
             {'src/shell/RecordWindows.cpp': '#include "ui_ui_ListBrowser.h"\n'},
             ['src/shell/RecordWindows.cpp: includes ui_ui_ListBrowser.h', 'src/records']),
            ('a form included by a test of another library',
             {'tests/app/test_Journey.cpp': '#include "ui_ui_SmsSender.h"\n'},
             ['tests/app/test_Journey.cpp: includes ui_ui_SmsSender.h', 'src/compose']),
            ('a form included in angle brackets',
             {'src/shell/Main.cpp': '#include <ui_ui_SmsSender.h>\n'},
             ['src/shell/Main.cpp: includes ui_ui_SmsSender.h']),
            ('a form included by the test support library',
             {'tests/support/Named.h': '#pragma once\n#include "ui_ui_SmsSender.h"\n'},
             ['tests/support/Named.h: includes ui_ui_SmsSender.h']),
            ('a form handed on by a fixture of its own library',
             {'tests/records/ListFixture.h': '#pragma once\n#include "ui_ui_ListBrowser.h"\n'},
             ['tests/app/test_Journey.cpp: includes ui_ui_ListBrowser.h through tests/records/ListFixture.h']),
            ('a form handed on by a header of its own library',
             {'src/compose/ui_SmsSender.h': '#pragma once\n#include "ui_ui_SmsSender.h"\n'},
             ['src/records/ui_ListBrowser.h: includes ui_ui_SmsSender.h through src/compose/ui_SmsSender.h']),
            ('two headers including each other',
             {'src/records/A.h': '#pragma once\n#include "B.h"\n',
              'src/records/B.h': '#pragma once\n#include "A.h"\n'},
             ['include circle: src/records/A.h <-> src/records/B.h']),
            ('a circle through three libraries',
             {'src/compose/ui_SmsSender.h': '#pragma once\n#include "../shell/Shell.h"\n',
              'src/shell/Shell.h': '#pragma once\n#include "ui_ListBrowser.h"\n'},
             ['include circle:', 'src/compose/ui_SmsSender.h', 'src/records/ui_ListBrowser.h', 'src/shell/Shell.h']),
            ('a header including itself',
             {'src/records/Self.h': '#pragma once\n#  include "Self.h"\n'},
             ['include circle: src/records/Self.h']),
        ]
        for what, files, words in cases:
            with self.subTest(what):
                tree = dict(CLEAN)
                tree.update(files)
                code, out = run(tree)
                self.assertEqual(code, 1, out)
                for word in words:
                    self.assertIn(word, out)

    def test_build_folders_and_outside_headers_do_not_count(self):
        tree = dict(CLEAN)
        tree.update({
            # a build tree inside the checkout: generated forms, headers that
            # include each other
            'src/records/build-tests/ui_ui_ListBrowser.h': '#include "ui_ui_SmsSender.h"\n',
            'src/records/build-tests/ui_ui_SmsSender.h': '#include "ui_ui_ListBrowser.h"\n',
            'tests/out/CMakeCache.txt': '',
            'tests/out/Gen.h': '#include "ui_ui_SmsSender.h"\n#include "Gen.h"\n',
            # Qt's and the system's headers
            'src/shell/Main.cpp': '#include "QWidget"\n#include <QObject>\n#include "ui_ListBrowser.h"\n',
        })
        code, out = run(tree)
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
