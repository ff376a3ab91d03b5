#!/usr/bin/env python3
"""What loading the documents of OFD packages must give, read from their XML
with Python's zipfile and ElementTree alone: per document its pages (ID and
content location), the MaxUnitID that loading arrives at, the resource files
that load and the resources they index, and the package's error bits (1 for a
root outside the OFD namespace or prefix, 128 for a part that is missing or
does not parse) over OFD.xml, Document.xml and the resource files.

Usage: document_facts.py FILE.ofd [FILE.ofd ...]
Output lines: FILE path / BITS n / DOC index pages maxunitid resfiles /
PAGE id location / RID id tag / SID text tag
"""
import os, posixpath, re, sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ofd_xml  # noqa: E402
from ofd_xml import GROUPS, child, children, integer, local  # noqa: E402

NS = 'http://www.ofdspec.org/2016'
LAST = 0xFFFFFFFF


# Untrimmed, unlike ofd_xml.full: these facts take locations as written.
def full(base, rel):
    rel = rel.replace('\\', '/')
    if rel.startswith('/'):
        return posixpath.normpath(rel)
    return posixpath.normpath(posixpath.join(base or '/', rel))


def root_in_namespace(data):
    body = re.sub(rb'<\?.*?\?>|<!--.*?-->|<!DOCTYPE[^>]*>', b'', data, flags=re.S)
    m = re.search(rb'<([^\s/>]+)([^>]*)>', body)
    if not m:
        return False
    name, attrs = m.group(1).decode('utf-8', 'replace'), m.group(2).decode('utf-8', 'replace')
    if ':' not in name or name.split(':')[0] != 'ofd':
        return False
    decl = re.search(r'xmlns:ofd\s*=\s*["\']([^"\']*)["\']', attrs)
    return bool(decl) and decl.group(1) == NS


class Package(ofd_xml.Package):
    def __init__(self, path):
        super().__init__(path)
        self.bits = 0

    def part(self, loc):
        """The parsed root of a part, recording its error bits; None when it does not load."""
        data = self.read(loc)
        if not data:
            self.bits |= 0x80
            return None
        try:
            root = ET.fromstring(data)
        except ET.ParseError:
            self.bits |= 0x80
            return None
        if not root_in_namespace(data):
            self.bits |= 1
        return root


def index(e, out):
    if e.get('ID') is not None:
        value = integer(e.get('ID'))
        if 0 < value <= LAST:
            out['numeric'][value] = local(e.tag)
        elif e.get('ID') != '':
            out['text'][e.get('ID')] = local(e.tag)
    if local(e.tag) in GROUPS:
        for c in e:
            index(c, out)


def facts(path):
    p = Package(path)
    print('FILE', path)
    ofd = p.part('/OFD.xml')
    docs = []
    for i, body in enumerate(children(ofd, 'DocBody')):
        text = (child(body, 'DocRoot').text or '') if child(body, 'DocRoot') is not None else ''
        if not text.strip():
            docs.append(None)
            continue
        loc = full('/', text.strip())
        d = p.part(loc)
        if d is None:
            docs.append(None)
            continue
        ddir = posixpath.dirname(loc)
        cd = child(d, 'CommonData')
        mu = 1
        resfiles = 0
        ids = {'numeric': {}, 'text': {}}
        if cd is not None:
            m = child(cd, 'MaxUnitID')
            mu = min(max(integer(m.text if m is not None else ''), 0), LAST)
            for kind in ('PublicRes', 'DocumentRes'):
                for r in children(cd, kind):
                    root = p.part(full(ddir, (r.text or '')))
                    if root is not None:
                        resfiles += 1
                        index(root, ids)
            for t in children(cd, 'TemplatePage'):
                v = integer(t.get('ID'))
                if 0 < v <= LAST and v > mu:
                    mu = min(v + 1, LAST)
        pages = []
        for pg in children(child(d, 'Pages'), 'Page'):
            v = integer(pg.get('ID'))
            v = v if 0 < v <= LAST else 0
            if v > mu:
                mu = min(v + 1, LAST)
            pages.append((v, full(ddir, pg.get('BaseLoc', ''))))
        docs.append((pages, mu, resfiles, ids))
    print('BITS', p.bits)
    for i, doc in enumerate(docs):
        if doc is None:
            print('DOC', i, -1, 0, 0)
            continue
        pages, mu, resfiles, ids = doc
        print('DOC', i, len(pages), mu, resfiles)
        for v, loc in pages:
            print('PAGE', v, loc)
        for v, tag in sorted(ids['numeric'].items()):
            print('RID', v, tag)
        for v, tag in sorted(ids['text'].items()):
            print('SID', v, tag)


if __name__ == '__main__':
    for f in sys.argv[1:]:
        facts(f)
