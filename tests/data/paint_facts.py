#!/usr/bin/env python3
"""Every colour that paints with a pattern or a shading in the XML parts of
OFD packages, read with Python's zipfile and ElementTree alone, in a canonical
form that a colour written back can be compared with.

Usage: paint_facts.py FILE.ofd [FILE.ofd ...]
Output lines, tab-separated: FILE path / PAINT part canonical-form, one per
colour element (one with a Pattern, AxialShd, RadialShd, GouraudShd or
LaGouraudShd child; the first of them in that order is its paint), in
document order of each part, parts in name order.

The canonical form of the paint: its tag, its attributes sorted by name with
each number token written '%.6g' after rounding to single precision, then
its children: a Segment or Point with its attributes and "Color" when it
has one, a BackColor as "BackColor", a CellContent as "CellContent" and the
number of its children, any other child whole.
"""
import os, re, struct, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, child, local  # noqa: E402

PAINTS = ('Pattern', 'AxialShd', 'RadialShd', 'GouraudShd', 'LaGouraudShd')
NUMBER = re.compile(r'^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$')


def number(token):
    if not NUMBER.match(token):
        return token
    value = float(token)
    try:
        value = struct.unpack('f', struct.pack('f', value))[0]
    except OverflowError:
        return token
    return '%.6g' % value


def attrs(e):
    return ' '.join('%s=%s' % (local(k), ' '.join(number(t) for t in v.split()))
                    for k, v in sorted(e.attrib.items(), key=lambda kv: local(kv[0])))


def whole(e):
    return '<%s %s>%s</>' % (local(e.tag), attrs(e), ''.join(whole(c) for c in e))


def canonical(paint):
    out = []
    for c in paint:
        tag = local(c.tag)
        if tag in ('Segment', 'Point'):
            out.append('<%s %s>%s</>' % (tag, attrs(c), 'Color' if child(c, 'Color') is not None else ''))
        elif tag == 'BackColor':
            out.append('BackColor')
        elif tag == 'CellContent':
            out.append('CellContent %d' % len(c))
        else:
            out.append(whole(c))
    return '%s %s|%s' % (local(paint.tag), attrs(paint), ' '.join(out))


def walk(e, found):
    for name in PAINTS:
        paint = child(e, name)
        if paint is not None:
            found.append(canonical(paint))
            break
    for c in e:
        walk(c, found)


def main(files):
    for path in files:
        print('FILE\t%s' % path)
        package = Package(path)
        for name in sorted(package.names):
            if not name.lower().endswith('.xml'):
                continue
            root = package.xml(name)
            if root is None:
                continue
            found = []
            walk(root, found)
            for form in found:
                print('PAINT\t/%s\t%s' % (name, form))


if __name__ == '__main__':
    main(sys.argv[1:])
