#!/usr/bin/env python3
"""The embedded fonts of OFD packages, read from their XML with Python's
zipfile and ElementTree alone: for each document (DocBody order), every Font
element of its PublicRes and DocumentRes files that names a FontFile, with the
absolute location that FontFile resolves to (against the file's BaseLoc, else
its folder) and whether the package holds that stream.

Usage: font_facts.py FILE.ofd [FILE.ofd ...]
Output lines: FILE path / FONT document-index font-ID present location
"""
import os, posixpath, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, child, documents, full, local, resource_files, resource_refs  # noqa: E402


def fonts_of(e, resdir, out):
    for c in e:
        if local(c.tag) == 'Font':
            f = child(c, 'FontFile')
            text = (f.text or '').strip() if f is not None else ''
            if text:
                out.append((c.get('ID', ''), full(resdir, text)))
        elif local(c.tag) in ('Fonts', 'Res'):
            fonts_of(c, resdir, out)


def facts(path):
    p = Package(path)
    print('FILE', path)
    for i, (loc, d) in enumerate(documents(p, p.xml('/OFD.xml'))):
        if d is None:
            continue
        refs = resource_refs(child(d, 'CommonData'))
        for _, res, resdir in resource_files(p, refs, posixpath.dirname(loc)):
            found = []
            fonts_of(res, resdir, found)
            for fid, floc in found:
                print('FONT', i, fid, 1 if p.has(floc) else 0, floc)


if __name__ == '__main__':
    for f in sys.argv[1:]:
        facts(f)
