#!/usr/bin/env python3
"""Tests of check_layers.py over small trees made for each case."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


class LayerCheckTest(unittest.TestCase):
    def run_check(self, files, exceptions=""):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as out:
                    out.write(text)
            listed = os.path.join(root, "exceptions.txt")
            with open(listed, "w", encoding="utf-8") as out:
                out.write(exceptions)
            done = subprocess.run([sys.executable, CHECKER, "--root", root, "--exceptions", listed],
                                  capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_downward_and_sideways_includes_pass(self):
        code, errors = self.run_check({
            "content/COFD_Page.cpp": '#include "ofdkit/document/COFD_Document.h"\n#include "base/xml/X.h"\n',
            "security/COFD_Signature.cpp": '#include "ofdkit/annotations/COFD_Annotations.h"\n',
            "include/ofdkit/document/COFD_Document.h": '#include "ofdkit/foundation/CCA_Map.h"\n#include <new>\n',
        })
        self.assertEqual(code, 0, errors)

    def test_an_unlisted_upward_include_fails(self):
        cases = {
            "foundation/OFD_X.cpp": '#include "ofdkit/package/COFD_Package.h"\n',
            "include/ofdkit/base/CA_X.h": '  #  include "foundation/OFD_X.h"\n',
            "document/COFD_X.cpp": '#include "content/OFD_ActionNames.h"\n',
        }
        for path, text in cases.items():
            with self.subTest(path=path):
                code, errors = self.run_check({path: text})
                self.assertEqual(code, 1)
                self.assertIn(path, errors)
                self.assertIn("not listed", errors)

    def test_a_listed_upward_include_passes(self):
        code, errors = self.run_check(
            {"package/COFD_Package.cpp": '#include "ofdkit/document/COFD_Document.h"\n'},
            "# why\npackage/COFD_Package.cpp -> ofdkit/document/COFD_Document.h\n")
        self.assertEqual(code, 0, errors)

    def test_the_listing_is_for_one_file_and_one_header(self):
        code, errors = self.run_check(
            {"package/COFD_Package.cpp": '#include "ofdkit/document/COFD_Version.h"\n',
             "package/COFD_Other.cpp": '#include "ofdkit/document/COFD_Document.h"\n'},
            "package/COFD_Package.cpp -> ofdkit/document/COFD_Document.h\n")
        self.assertEqual(code, 1)
        self.assertIn("COFD_Package.cpp includes ofdkit/document/COFD_Version.h", errors)
        self.assertIn("COFD_Other.cpp includes ofdkit/document/COFD_Document.h", errors)

    def test_content_never_reaches_annotations_security_or_forms(self):
        for target in ("ofdkit/annotations/COFD_Annotations.h", "security/CA_SecurityInternal.h",
                       "ofdkit/forms/COFD_Forms.h"):
            with self.subTest(target=target):
                code, errors = self.run_check({"content/COFD_PageObject.cpp": '#include "%s"\n' % target},
                                              "content/COFD_PageObject.cpp -> %s\n" % target)
                self.assertEqual(code, 1)
                self.assertIn("content never includes", errors)

    def test_a_stale_listing_fails(self):
        code, errors = self.run_check({"package/COFD_Package.cpp": "\n"},
                                      "package/COFD_Package.cpp -> ofdkit/document/COFD_Document.h\n")
        self.assertEqual(code, 1)
        self.assertIn("no longer included", errors)

    def test_a_malformed_listing_fails(self):
        code, errors = self.run_check({}, "package/COFD_Package.cpp ofdkit/document/COFD_Document.h\n")
        self.assertEqual(code, 1)
        self.assertIn("expected", errors)

    def test_this_repository_passes(self):
        done = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
