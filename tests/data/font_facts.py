#!/usr/bin/env python3
"""The embedded fonts of OFD packages, read from their XML with Python's
zipfile and ElementTree alone: for each document (DocBody order), every Font
element of its PublicRes and DocumentRes files that names a FontFile, with the
absolute location that FontFile resolves to (against the file's BaseLoc, else
its folder) and whether the package holds that stream.

Usage: font_facts.py FILE.ofd [FILE.ofd ...]
Output lines: FILE path / FONT document-index font-ID present location
"""
import posixpath, re, sys, zipfile
import xml.etree.ElementTree as ET


def local(tag):
    return tag.rsplit('}', 1)[-1].split(':')[-1]


def children(e, name):
    return [c for c in e if local(c.tag) == name] if e is not None else []


def child(e, name):
    found = children(e, name)
    return found[0] if found else None


def full(base, rel):
    rel = rel.replace('\\', '/').strip()
    if rel.startswith('/'):
        return posixpath.normpath(rel)
    return posixpath.normpath(posixpath.join(base or '/', rel))


class Package:
    def __init__(self, path):
        self.z = zipfile.ZipFile(path)
        self.names = {n.lstrip('/'): n for n in self.z.namelist() if not n.endswith('/')}

    def has(self, loc):
        return loc.lstrip('/') in self.names

    def part(self, loc):
        n = self.names.get(loc.lstrip('/'))
        if n is None:
            return None
        try:
            return ET.fromstring(self.z.read(n))
        except ET.ParseError:
            return None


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
    ofd = p.part('/OFD.xml')
    for i, body in enumerate(children(ofd, 'DocBody')):
        root = child(body, 'DocRoot')
        text = (root.text or '').strip() if root is not None else ''
        if not text:
            continue
        loc = full('/', text)
        d = p.part(loc)
        if d is None:
            continue
        cd = child(d, 'CommonData')
        for kind in ('PublicRes', 'DocumentRes'):
            for r in children(cd, kind):
                resloc = full(posixpath.dirname(loc), r.text or '')
                res = p.part(resloc)
                if res is None:
                    continue
                base = res.get('BaseLoc', '')
                resdir = full(posixpath.dirname(resloc), base) if base else posixpath.dirname(resloc)
                found = []
                fonts_of(res, resdir, found)
                for fid, floc in found:
                    print('FONT', i, fid, 1 if p.has(floc) else 0, floc)


if __name__ == '__main__':
    for f in sys.argv[1:]:
        facts(f)
