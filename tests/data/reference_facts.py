#!/usr/bin/env python3
"""Every resource reference of OFD packages and whether it resolves, read from
their XML with Python's zipfile and ElementTree alone.

A reference is an unprefixed attribute DrawParam, Font, ColorSpace,
ResourceID, Relative, Substitution, ImageMask or Thumbnail, or the text of a
Thumbnail, Substitution or DefaultCS element, whose leading digits give a
nonzero ID. It resolves when a resource of that ID is in the document's
public and document resource files or, for a page or template part and its
page resources (and the annotation parts of a page), in that page's own.
Parts read: Document.xml, each page and template content with its PageRes
files, each annotation part the index or a Page's AnnotLoc names, and each
document resource file.

Usage: reference_facts.py FILE.ofd [FILE.ofd ...]
Output lines: FILE path / DOC index /
REF part name id 1-or-0 (each distinct reference once) /
RES part id (each numeric resource element of a document resource file)
"""
import posixpath, re, sys

from ofd_xml import GROUPS, Package, local, children, child, full, resource_refs
ATTRS = ('DrawParam', 'Font', 'ColorSpace', 'ResourceID', 'Relative', 'Substitution', 'ImageMask', 'Thumbnail')
TEXTS = {'Thumbnail', 'Substitution', 'DefaultCS'}


def integer(text):
    m = re.match(r'\s*\+?(\d+)', text or '')
    return int(m.group(1)) if m else 0


def index(elem, out):
    rid = integer(elem.get('ID'))
    if rid > 0 and not (elem.get('ID') or '').strip().startswith('-'):
        out.add(rid)
    if local(elem.tag) in GROUPS:
        for c in elem:
            index(c, out)


def references(root):
    """(name, id) of every reference below and at root."""
    found = set()
    for e in root.iter():
        for name in ATTRS:
            rid = integer(e.get(name))
            if rid:
                found.add((name, rid))
        if len(e) == 0 and local(e.tag) in TEXTS:
            rid = integer(e.text)
            if rid:
                found.add((local(e.tag), rid))
    return found


class Facts:
    def __init__(self, package):
        self.p = package
        self.seen = set()

    def xml(self, loc):
        try:
            return self.p.xml(loc)
        except Exception:
            return None

    def report(self, loc, root, ids):
        if root is None or loc in self.seen:
            return
        self.seen.add(loc)
        for name, rid in sorted(references(root)):
            print('REF', loc, name, rid, 1 if rid in ids else 0)

    def page_ids(self, loc, doc_ids):
        """The part's root and the IDs its references resolve against."""
        root = self.xml(loc)
        ids = set(doc_ids)
        if root is None:
            return None, ids, []
        own = []
        for pr in children(root, 'PageRes'):
            rloc = full(posixpath.dirname(loc), pr.text or '')
            r = self.xml(rloc)
            if r is not None:
                index(r, ids)
                own.append((rloc, r))
        return root, ids, own

    def document(self, loc):
        d = self.xml(loc)
        if d is None:
            return
        ddir = posixpath.dirname(loc)
        cd = child(d, 'CommonData')
        doc_ids = set()
        files = []
        for e in resource_refs(cd):
            rloc = full(ddir, e.text or '')
            r = self.xml(rloc)
            if r is not None and rloc not in [f for f, _ in files]:
                index(r, doc_ids)
                files.append((rloc, r))
        self.report(loc, d, doc_ids)
        pages = {}
        parts = [(e, None) for e in children(cd, 'TemplatePage')
                 if (e.get('BaseLocType') or 'Package') == 'Package']
        parts += [(e, e.get('ID')) for e in children(child(d, 'Pages'), 'Page')]
        for e, page_id in parts:
            ploc = full(ddir, e.get('BaseLoc') or '')
            root, ids, own = self.page_ids(ploc, doc_ids)
            if page_id is not None:
                pages[integer(page_id)] = ids
            self.report(ploc, root, ids)
            for rloc, r in own:
                self.report(rloc, r, ids)
            if page_id is not None and e.get('AnnotLoc'):
                aloc = full(ddir, e.get('AnnotLoc'))
                self.report(aloc, self.xml(aloc), ids)
        for e in children(d, 'Annotations'):
            iloc = full(ddir, e.text or '')
            index_root = self.xml(iloc)
            if index_root is None:
                continue
            for page in children(index_root, 'Page'):
                ids = pages.get(integer(page.get('PageID')), doc_ids)
                self.report(iloc, page, ids)
                for f in children(page, 'FileLoc'):
                    aloc = full(posixpath.dirname(iloc), f.text or '')
                    if self.xml(aloc) is None:
                        aloc = full(ddir, f.text or '')
                    self.report(aloc, self.xml(aloc), ids)
        for rloc, r in files:
            self.report(rloc, r, doc_ids)
            found = set()
            index(r, found)
            for rid in sorted(found):
                print('RES', rloc, rid)


def facts(path):
    print('FILE', path)
    p = Package(path)
    root = p.xml('OFD.xml')
    if root is None:
        return
    f = Facts(p)
    for di, db in enumerate(children(root, 'DocBody')):
        print('DOC', di)
        dr = child(db, 'DocRoot')
        if dr is not None and (dr.text or '').strip():
            f.document(full('/', dr.text))


if __name__ == '__main__':
    for path in sys.argv[1:]:
        facts(path)
