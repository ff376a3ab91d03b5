#!/usr/bin/env python3
"""What the page and template content parts of OFD packages hold, read with
Python's zipfile and ElementTree alone: per content part its layers (ID, the
z-order their Type gives, DrawParam), every object element inside them in
document order (depth, tag, ID), and a canonical form of each object element
(tag, attributes, text, children), so that a part written back can be compared
with the one read.

Usage: content_facts.py FILE.ofd [FILE.ofd ...]
Output lines, tab-separated: FILE path / PART location / LAYER id zorder
drawparam / OBJ depth tag id / KEEP canonical-form. A part that is missing or
does not parse gives PART location followed by BAD.
"""
import os, posixpath, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, child, children, full, local  # noqa: E402


def id_of(text):
    """An ID as an unsigned 32-bit number; 0 for none or a text that is none."""
    m = re.match(r'\s*\+?(\d+)', text or '')
    value = int(m.group(1)) if m else 0
    return value if value <= 0xFFFFFFFF else 0


def canonical(e):
    """Tag with namespace, attributes sorted, own text, then the children."""
    if len(e):
        runs = [e.text] + [c.tail for c in e]
        text = ''.join(t for t in runs if t and t.strip())
    else:
        text = e.text or ''
    attrs = ' '.join('%s=%r' % kv for kv in sorted(e.attrib.items()))
    inner = ''.join(canonical(c) for c in e)
    return '<%s %s|%r>%s</>' % (e.tag, attrs, text, inner)


def objects(block, depth, out):
    for o in block:
        out.append('OBJ\t%d\t%s\t%d' % (depth, local(o.tag), id_of(o.get('ID'))))
        if local(o.tag) == 'PageBlock':
            objects(o, depth + 1, out)


def part_facts(pkg, loc, out):
    out.append('PART\t' + loc)
    root = pkg.xml(loc)
    if root is None:
        out.append('BAD')
        return
    for layer in children(child(root, 'Content'), 'Layer'):
        zorder = {'Foreground': 2, 'Background': 0}.get(layer.get('Type'), 1)
        out.append('LAYER\t%d\t%d\t%d' % (id_of(layer.get('ID')), zorder, id_of(layer.get('DrawParam'))))
        objects(layer, 0, out)
        for o in layer:
            out.append('KEEP\t' + canonical(o))


def facts(path):
    out = ['FILE\t' + path]
    pkg = Package(path)
    root = pkg.xml('OFD.xml')
    seen = set()
    for body in children(root, 'DocBody'):
        docroot = (child(body, 'DocRoot').text or '').strip() if child(body, 'DocRoot') is not None else ''
        if not docroot:
            continue
        loc = full('/', docroot)
        doc = pkg.xml(loc)
        if doc is None:
            continue
        ddir = posixpath.dirname(loc)
        parts = [full(ddir, p.get('BaseLoc', '')) for p in children(child(doc, 'Pages'), 'Page')]
        for t in children(child(doc, 'CommonData'), 'TemplatePage'):
            if t.get('BaseLocType', 'Package') == 'Package':
                parts.append(full(ddir, t.get('BaseLoc', '')))
        for p in parts:
            if p not in seen:
                seen.add(p)
                part_facts(pkg, p, out)
    return out


if __name__ == '__main__':
    for f in sys.argv[1:]:
        print('\n'.join(facts(f)))
