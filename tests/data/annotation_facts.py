#!/usr/bin/env python3
"""What the annotation parts of OFD packages hold, read with Python's zipfile
and ElementTree alone: for each part that a document's annotation index
(FileLoc) or a page (AnnotLoc) names and that exists, every Annot element with
its kind code, ID, flags, Subtype, Creator, LastModDate, remark, vertices,
parameters, references, boundary and the outline of its appearance.

Usage: annotation_facts.py FILE.ofd [FILE.ofd ...]
Output lines, tab-separated: FILE path / PART location count (BAD in place of
the count when the part does not parse) / ANNOT kind id flags subtype creator
date remark vertices parameters references left top right bottom outline.
Texts are written as the hex digits of their UTF-8 bytes; parameters as
name=value pairs of hex texts joined by ",", sorted by name bytes; references
as numbers joined by ","; flags as the digits of Visible, Print, NoZoom,
NoRotate, ReadOnly; the outline as one "depth tag id" line per object, hex.
"""
import os, posixpath, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, child, children, documents, full, local  # noqa: E402

KINDS = ['UnKnown', 'Link', 'Path', 'Highlight', 'Stamp', 'Watermark', 'Underline', 'Strikeout', 'Squiggly',
         'PreSeal', None, 'Signaturepen', 'Pencil', 'Form', 'Caret', 'Mask', 'FreeText']


def kind_of(text):
    """The kind code a Type text names; a seal in an annotation part and any
    other text are of no known kind (0)."""
    return KINDS.index(text) if text in KINDS else 0


def id_of(text):
    m = re.match(r'\s*\+?(\d+)', text or '')
    value = int(m.group(1)) if m else 0
    return value if value <= 0xFFFFFFFF else 0


def flag(e, name, default):
    text = (e.get(name) or '').lower()
    return {'true': 1, '1': 1, 'false': 0, '0': 0}.get(text, default)


def hexed(text):
    return (text or '').encode('utf-8').hex()


def numbers(text):
    out = []
    for token in (text or '').split():
        try:
            out.append(float(token))
        except ValueError:
            break
    return (out + [0.0] * 4)[:4]


def outline(block, depth, out):
    for o in block:
        out.append('%d %s %d\n' % (depth, local(o.tag), id_of(o.get('ID'))))
        if local(o.tag) == 'PageBlock':
            outline(o, depth + 1, out)


def own_text(e):
    if e is None:
        return ''
    if len(e):
        return ''.join(t for t in [e.text] + [c.tail for c in e] if t and t.strip())
    return e.text or ''


def annot_line(a):
    flags = '%d%d%d%d%d' % (flag(a, 'Visible', 1), flag(a, 'Print', 1), flag(a, 'NoZoom', 0),
                            flag(a, 'NoRotate', 0), flag(a, 'ReadOnly', 1))
    parameters = {}
    vertices = ''
    params = child(a, 'Parameters')
    for p in children(params, 'Parameter'):
        name, value = p.get('Name') or '', own_text(p)
        parameters[name] = value
        if name == 'Vertices' and not vertices:
            vertices = value
    if a.get('Vertices'):
        vertices = a.get('Vertices')
    pairs = sorted(parameters.items(), key=lambda kv: kv[0].encode('utf-8'))
    refs = ','.join(str(id_of(r.get('ObjectRef'))) for r in children(a, 'AnnoReference'))
    appearance = child(a, 'Appearance')
    box = appearance.get('Boundary') if appearance is not None else None
    if not box:
        box = a.get('Boundary')
    left, top, width, height = numbers(box)
    lines = []
    if appearance is not None:
        outline(appearance, 0, lines)
    fields = ['ANNOT', str(kind_of(a.get('Type'))), str(id_of(a.get('ID'))), flags, hexed(a.get('Subtype') or 'None'),
              hexed(a.get('Creator')), hexed(a.get('LastModDate')), hexed(own_text(child(a, 'Remark'))),
              hexed(vertices), ','.join('%s=%s' % (hexed(k), hexed(v)) for k, v in pairs), refs,
              repr(left), repr(top), repr(left + width), repr(top + height),
              ('A' + ''.join(lines).encode('utf-8').hex()) if appearance is not None else '-']
    return '\t'.join(fields)


def part_facts(pkg, loc, out):
    root = pkg.xml(loc)
    if root is None:
        out.append('PART\t%s\tBAD' % loc)
        return
    if local(root.tag) == 'Annotations':
        root = child(root, 'Page')
    annots = children(root, 'Annot')
    out.append('PART\t%s\t%d' % (loc, len(annots)))
    for a in annots:
        out.append(annot_line(a))


def facts(path):
    out = ['FILE\t' + path]
    pkg = Package(path)
    seen = set()
    for loc, doc in documents(pkg, pkg.xml('OFD.xml')):
        if doc is None:
            continue
        ddir = posixpath.dirname(loc)
        parts = []
        index_element = child(doc, 'Annotations')
        if index_element is not None and (index_element.text or '').strip():
            index_loc = full(ddir, index_element.text)
            index = pkg.xml(index_loc)
            for page in children(index, 'Page'):
                for fileloc in children(page, 'FileLoc'):
                    text = (fileloc.text or '').strip()
                    if not text:
                        continue
                    # Relative to the index's folder, else to the document's.
                    candidate = full(posixpath.dirname(index_loc), text)
                    if candidate.lstrip('/') not in pkg.names:
                        candidate = full(ddir, text)
                    parts.append(candidate)
        for page in children(child(doc, 'Pages'), 'Page'):
            if page.get('AnnotLoc'):
                parts.append(full(ddir, page.get('AnnotLoc')))
        for p in parts:
            if p not in seen and p.lstrip('/') in pkg.names:
                seen.add(p)
                part_facts(pkg, p, out)
    return out


if __name__ == '__main__':
    for f in sys.argv[1:]:
        print('\n'.join(facts(f)))
