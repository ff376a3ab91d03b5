#!/usr/bin/env python3
"""What the draw parameters and colour spaces of OFD packages hold, read from
their XML with Python's zipfile and ElementTree alone: per document, each
ColorSpace of its public and document resource files (type, depth, palette
size, profile location) and each DrawParam with its Relative chain folded in
(line width, join, cap, dash offset, miter limit, dash pattern, and the fill
and stroke colours as ARGB, profiles not applied).

Usage: resource_facts.py FILE.ofd [FILE.ofd ...]
Output lines: FILE path / DOC index /
CS id type bits palette profile-or-- /
DP id width join cap offset miter dashes-or-- fill-or-- stroke-or--
"""
import os, posixpath, sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import GROUPS, Package, child, children, documents, full, integer, local  # noqa: E402
from ofd_xml import resource_files, resource_refs  # noqa: E402


def number(text, default):
    try:
        return float(text)
    except (TypeError, ValueError):
        return default


def index_resources(elem, resdir, out):
    """Numeric ID to (element, resource folder), as the groups nest them."""
    rid = integer(elem.get('ID'))
    if rid > 0:
        out[rid] = (elem, resdir)
    if local(elem.tag) in GROUPS:
        for c in elem:
            index_resources(c, resdir, out)


class Space:
    def __init__(self, elem, resdir):
        t = (elem.get('Type') or '').upper()
        self.type = 1 if t == 'GRAY' else 3 if t == 'CMYK' else 2
        self.bits = integer(elem.get('BitsPerComponent'), 8) if elem.get('BitsPerComponent') is not None else 8
        need = {1: 1, 2: 3, 3: 4}[self.type]
        self.palette = []
        for cv in children(child(elem, 'Palette'), 'CV'):
            nums = [number(v, 0) for v in (cv.text or '').split()]
            if len(nums) < need:
                self.palette.append(None)
            else:
                self.palette.append([max(0, min(255, int(v))) if v == v else 0 for v in nums[:need]])
        p = elem.get('Profile') or ''
        self.profile = full(resdir, p) if p else ''


DEFAULT_RGB = None


def rgb_of(space, comps):
    if space.type == 1:
        return comps[0], comps[0], comps[0]
    if space.type == 2:
        return comps[0], comps[1], comps[2]
    c, m, y, k = comps
    return 255 - min(255, c + k), 255 - min(255, m + k), 255 - min(255, y + k)


def components(text, bits):
    """The 0..255 components of a Value text, or None past the depth."""
    if bits not in (1, 2, 4, 16):
        bits = 8
    limit = (1 << bits) - 1
    out = []
    for tok in text.split():
        v = int(tok[1:] or '0', 16) if tok.startswith('#') else integer(tok)
        if v < 0 or v > limit:
            return None
        out.append(v if bits == 8 else 255 * v // limit)
    return out or None


def color_argb(elem, spaces, default_cs):
    """ARGB of a colour element in plain RGB, GRAY or CMYK spaces."""
    space = spaces.get(integer(elem.get('ColorSpace')))
    if space is None:
        space = spaces.get(default_cs) or Space(ET.Element('ColorSpace'), '')
    alpha = 255
    if any(child(elem, n) is not None for n in ('Pattern', 'AxialShd', 'RadialShd', 'GouraudShd', 'LaGouraudShd')):
        return '%08X' % (alpha << 24)
    rgb = (0, 0, 0)
    if space.palette:
        i = integer(elem.get('Index'))
        entry = space.palette[i] if 0 <= i < len(space.palette) else None
        if entry is not None:
            rgb = rgb_of(space, entry)
    else:
        text = (elem.get('Value') or '').strip()
        with_alpha = False
        if text.startswith('['):
            text = text.lstrip('[').rstrip(' \t\r\n]').lstrip()
            for prefix, stock, a in (('AR', 2, True), ('AG', 1, True), ('R', 2, False), ('G', 1, False)):
                if text.startswith(prefix):
                    text, with_alpha = text[len(prefix):], a
                    space = Space(ET.Element('ColorSpace', Type='GRAY' if stock == 1 else 'RGB'), '')
                    break
        need = {1: 1, 2: 3, 3: 4}[space.type] + (1 if with_alpha else 0)
        comps = components(text, space.bits)
        if comps is not None and len(comps) >= need:
            if with_alpha:
                alpha, comps = comps[0], comps[1:]
            comps = (comps + [0, 0, 0, 0])[:4]
            rgb = rgb_of(space, comps)
    if elem.get('Alpha') is not None:
        alpha = max(0, min(255, integer(elem.get('Alpha'), alpha)))
    return '%08X' % (alpha << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2])


def fold(rid, index, visited, state, spaces, default_cs):
    elem = index[rid][0]
    rel = integer(elem.get('Relative'))
    if rel in index and rel not in visited:
        visited.add(rel)
        fold(rel, index, visited, state, spaces, default_cs)
        visited.discard(rel)
    w = number(elem.get('LineWidth'), state['width'])
    if w > -0.0001:
        state['width'] = w
    if elem.get('Join') is not None:
        state['join'] = {'Round': 1, 'Bevel': 2}.get(elem.get('Join'), 0)
    if elem.get('Cap') is not None:
        state['cap'] = {'Round': 1, 'Square': 2}.get(elem.get('Cap'), 0)
    state['offset'] = number(elem.get('DashOffset'), state['offset'])
    if elem.get('DashPattern') is not None:
        dashes = [number(v, 0) for v in elem.get('DashPattern').split()]
        if any(v > 0.0001 for v in dashes):
            state['dashes'] = dashes
    state['miter'] = number(elem.get('MiterLimit'), state['miter'])
    for name, key in (('FillColor', 'fill'), ('StrokeColor', 'stroke')):
        c = child(elem, name)
        if c is not None:
            state[key] = color_argb(c, spaces, default_cs)


def g(v):
    return ('%.4f' % v).rstrip('0').rstrip('.')


def facts(path):
    p = Package(path)
    print('FILE', path)
    root = p.xml('OFD.xml')
    if root is None:
        return
    for di, (loc, d) in enumerate(documents(p, root)):
        print('DOC', di)
        if d is None:
            continue
        cd = child(d, 'CommonData')
        index = {}
        for _, rx, resdir in resource_files(p, resource_refs(cd), posixpath.dirname(loc)):
            index_resources(rx, resdir, index)
        spaces = {rid: Space(e, rd) for rid, (e, rd) in index.items() if local(e.tag) == 'ColorSpace'}
        default_cs = integer(child(cd, 'DefaultCS').text) if child(cd, 'DefaultCS') is not None else 0
        for rid in sorted(spaces):
            s = spaces[rid]
            print('CS', rid, s.type, s.bits, len(s.palette), s.profile or '-')
        for rid in sorted(index):
            if local(index[rid][0].tag) != 'DrawParam':
                continue
            state = {'width': 0.353, 'join': 0, 'cap': 0, 'offset': 0.0, 'dashes': [], 'miter': 10.0,
                     'fill': '-', 'stroke': '-'}
            fold(rid, index, {rid}, state, spaces, default_cs)
            print('DP', rid, g(state['width']), state['join'], state['cap'], g(state['offset']), g(state['miter']),
                  ','.join(g(v) for v in state['dashes']) or '-', state['fill'], state['stroke'])


if __name__ == '__main__':
    for f in sys.argv[1:]:
        facts(f)
