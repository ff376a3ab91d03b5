#!/usr/bin/env python3
"""The stamps of the signatures of OFD packages, read with Python's zipfile
and ElementTree alone: for each Signature.xml that a document's Signatures.xml
names, every StampAnnot of its SignedInfo, in order.

Usage: seal_facts.py FILE.ofd [FILE.ofd ...]
Output lines, tab-separated: FILE path / SEAL signature-location index id
string-form page-ids left top right bottom clip-left clip-top clip-right
clip-bottom clip-text seal-location signed-value-location. A Stamp child's
ID, Boundary and Clip stand in place of the element's own; page IDs are the
expanded PageRef joined by ","; clip-text is 1 when a Clip text was given.
"""
import os, posixpath, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, child, children, full  # noqa: E402


def sign_id(text):
    """A signature ID: "s" and digits from the first digit 1 to 9, else a decimal integer."""
    text = text or ''
    if text.startswith('s'):
        m = re.search(r'[1-9]\d*', text)
        return int(m.group(0)) if m else 0
    m = re.match(r'\s*([+-]?\d+)', text)
    return int(m.group(1)) if m else 0


def page_ids(text):
    out = []
    for piece in (text or '').split(','):
        if not piece:
            continue
        if '-' in piece:
            a, b = piece.split('-', 1)
            a, b = int(a or 0), int(b or 0)
            step = 1 if a <= b else -1
            out.extend(range(a, b + step, step))
        else:
            out.append(int(piece))
    return out


def box(text):
    numbers = [float(t) for t in (text or '').split()][:4]
    x, y, w, h = (numbers + [0.0] * 4)[:4]
    return [x, y, x + w, y + h]


def facts(path):
    out = ['FILE\t' + path]
    pkg = Package(path)
    for body in children(pkg.xml('OFD.xml'), 'DocBody'):
        sigs = child(body, 'Signatures')
        if sigs is None or not (sigs.text or '').strip():
            continue
        sigs_loc = full('/', sigs.text)
        for entry in children(pkg.xml(sigs_loc), 'Signature'):
            loc = full(posixpath.dirname(sigs_loc), entry.get('BaseLoc') or '')
            root = pkg.xml(loc)
            info = child(root, 'SignedInfo')
            if info is None:
                continue
            folder = posixpath.dirname(loc)
            seal = child(child(info, 'Seal'), 'BaseLoc')
            seal_loc = full(folder, seal.text) if seal is not None and (seal.text or '').strip() else ''
            value = child(root, 'SignedValue')
            value_loc = full(folder, value.text) if value is not None and (value.text or '').strip() else ''
            for index, stamp in enumerate(children(info, 'StampAnnot')):
                string_form = (stamp.get('ID') or '').startswith('s')
                placed = child(stamp, 'Stamp')
                source = placed if placed is not None else stamp
                string_form = string_form or (source.get('ID') or '').startswith('s')
                fields = ['SEAL', loc, str(index), str(sign_id(source.get('ID'))), '1' if string_form else '0',
                          ','.join(str(p) for p in page_ids(stamp.get('PageRef')))]
                fields += [repr(v) for v in box(source.get('Boundary')) + box(source.get('Clip'))]
                fields += ['1' if source.get('Clip') else '0', seal_loc, value_loc]
                out.append('\t'.join(fields))
    return out


if __name__ == '__main__':
    for f in sys.argv[1:]:
        print('\n'.join(facts(f)))
