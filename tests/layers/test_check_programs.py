#!/usr/bin/env python3
"""The programs' checker on small trees, each with one thing planted that it must catch (or not)."""

import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_programs  # noqa: E402

# Public headers of two kits: the API, one with a name of the layer declared for its friends.
KITS = {
    'platform/support/String.h': '#pragma once\nclass BString {};\n',
    'platform/storage/File.h':
        '#pragma once\nnamespace kit {\nstruct FileAccess;\n}\n// kit:: is named here\n'
        'class BFile { friend struct kit::FileAccess; };\n',
}
# A program that uses them as any program of the original kits would.
CLEAN = {
    'programs/app/main.cpp':
        '#include <String.h>\n#include <File.h>\n#include <vector>\n#include "own.h"\n'
        '// kit::Something in a comment, and in "a string: kit::Something"\n'
        'int main() { BString s; BFile f; }\n',
    'programs/app/own.h': '#pragma once\nnamespace mine { int kit; }\n',
}
EXTENSION = '#pragma once\n#include <String.h>\n/* an extension */\nnamespace kit {\n' \
            'struct InPlace { static char* room(BString&); };\n}  // namespace kit\n'


class CheckPrograms(unittest.TestCase):
    def check(self, planted):
        """Runs the checker on the kits and the clean program with planted files added;
        answers its status and what it printed."""
        files = dict(KITS)
        files.update(CLEAN)
        files.update(planted)
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), 'w') as out:
                    out.write(text)
            include_dirs = os.pathsep.join(
                os.path.join(root, d) for d in ('programs/app', 'platform/support',
                                                'platform/storage', 'platform/support/private'))
            printed = io.StringIO()
            status = check_programs.check(os.path.join(root, 'platform'),
                                          include_dirs.split(os.pathsep),
                                          [os.path.join(root, 'programs')], printed)
            return status, printed.getvalue()

    def test_a_program_of_the_kits_api_passes(self):
        self.assertEqual(self.check({}), (0, ''))

    def test_what_reaches_below_the_api_is_named_where_it_is(self):
        cases = [
            # An extension header beside the public ones, included and used.
            ({'platform/support/InPlace.h': EXTENSION,
              'programs/app/line.cpp': '#include <String.h>\n#include <InPlace.h>\n'
                                       'void f(BString& s) { kit::InPlace::room(s); }\n'},
             'programs/app/line.cpp:2: includes InPlace.h, an extension of the kits that only '
             'the layer may use\nprograms/app/line.cpp:3: names the layer\'s own namespace '
             'kit\n'),
            # Included only: the header is the fault, whether or not it is used yet.
            ({'platform/support/private/InPlace.h': EXTENSION,
              'programs/app/own.h': '#pragma once\n  #  include "InPlace.h"\n'},
             'programs/app/own.h:2: includes InPlace.h, an extension of the kits that only the '
             'layer may use\n'),
            # A name of the layer reached through a public header, spelt in several ways.
            ({'programs/app/use.cpp': '#include <File.h>\nkit :: FileAccess* a;\n'
                                      'namespace kit { int mine; }\n'},
             'programs/app/use.cpp:2: names the layer\'s own namespace kit\n'
             'programs/app/use.cpp:3: names the layer\'s own namespace kit\n'),
        ]
        for planted, expected in cases:
            with self.subTest(planted=sorted(planted)):
                self.assertEqual(self.check(planted), (1, expected))


if __name__ == '__main__':
    unittest.main()
