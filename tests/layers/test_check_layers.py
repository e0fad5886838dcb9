#!/usr/bin/env python3
"""The layer checker on small trees, each with one thing planted that it must catch (or not)."""

import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

LAYERS = ['support', 'kernel', 'storage', 'app', 'display,model', 'backends/qt']

# A tree that keeps the layers: includes go down, to the own folder, and out of the tree.
CLEAN = {
    'support/SupportDefs.h': '#pragma once\n#include <cstdint>\n',
    'support/private/Posix.h': '#include "SupportDefs.h"\n',
    'kernel/OS.h': '#include <SupportDefs.h>\n',
    'storage/Node.cpp': '#include <OS.h>\n#include "Posix.h"\n',
    'app/Looper.cpp': '#include <OS.h>\n  #  include "Looper.h"\n',
    'app/Looper.h': '#include <vector>\n',
    'display/Display.h': '#include "Looper.h"\n',
    'backends/qt/player/Player.cpp': '#include "QtWindow.h"\n#include <QWidget>\n',
    'backends/qt/QtWindow.h': '#include "Display.h"\n',
}


class CheckLayers(unittest.TestCase):
    def check(self, planted):
        """Runs the checker on the clean tree with planted files added (or, where a file's
        text is None, taken away); answers its status and what it printed."""
        files = dict(CLEAN)
        files.update(planted)
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                if text is None:
                    continue
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as out:
                    out.write(text)
            printed = io.StringIO()
            status = check_layers.check(root, LAYERS, printed)
            return status, printed.getvalue()

    def test_a_tree_in_layers_passes(self):
        status, printed = self.check({})
        self.assertEqual((status, printed), (0, '0 pairs of folders on a cycle\n'))

    def test_what_breaks_the_layers_is_named_where_it_is(self):
        cases = [
            # An upward include, and the cycle it closes with the include below it.
            ({'support/Beep.cpp': '#include <vector>\n#include "Display.h"\n',
              'display/Display.h': '#include <SupportDefs.h>\n'},
             ['support/Beep.cpp:2: includes display/Display.h, of display, which is in a '
              'layer above as support\n',
              'display and support include each other, directly or through others\n',
              '1 pairs of folders on a cycle\n']),
            # A private folder belongs to its kit: reaching up from it is caught as well.
            ({'kernel/private/Stamp.h': '#include "Looper.h"\n'},
             ['kernel/private/Stamp.h:1: includes app/Looper.h, of app, which is in a layer '
              'above as kernel\n',
              'app and kernel include each other, directly or through others\n',
              '1 pairs of folders on a cycle\n']),
            # Two folders of one layer may not include each other either.
            ({'model/Screen.h': '#include "Display.h"\n'},
             ['model/Screen.h:1: includes display/Display.h, of display, which is in the same '
              'layer as model\n']),
            # A folder that no layer names.
            ({'extra/Tool.cpp': '#include <OS.h>\n'}, ['extra: lies in no layer\n']),
            # Two headers of one name: which one an include reaches is not known.
            ({'model/Looper.h': '\n'},
             ['app/Looper.cpp:2: "Looper.h" is ambiguous: app/Looper.h, model/Looper.h\n',
              'display/Display.h:1: "Looper.h" is ambiguous: app/Looper.h, model/Looper.h\n']),
        ]
        for planted, expected in cases:
            with self.subTest(planted=sorted(planted)):
                status, printed = self.check(planted)
                self.assertEqual(status, 1, printed)
                for line in expected:
                    self.assertIn(line, printed)

    def test_the_pairs_on_a_cycle_count_every_folder_of_it(self):
        edges = {'a': {'b'}, 'b': {'c'}, 'c': {'a', 'd'}, 'd': set(), 'e': {'a'}}
        self.assertEqual(check_layers.pairs_on_a_cycle(edges),
                         [('a', 'b'), ('a', 'c'), ('b', 'c')])


if __name__ == '__main__':
    unittest.main()
