#!/usr/bin/env python3
"""What the page and template content parts of OFD packages hold, read with
Python's zipfile and ElementTree alone: per content part its layers (ID, the
z-order their Type gives, DrawParam), every object element inside them in
document order (depth, tag, ID), the attributes of each block, a canonical
form of each other object element (tag, attributes, text, children), and for
each path and text object what it draws: its values after the draw
parameters of its layer, its own DrawParam and its own attributes, each with
their Relative chains, so that a part written back can be compared with the
one read.

Usage: content_facts.py FILE.ofd [FILE.ofd ...]
Output lines, tab-separated: FILE path / PART location / LAYER id zorder
drawparam / OBJ depth tag id / BLOCK attributes / KEEP canonical-form /
PATH tokens / TEXT tokens / UNIT tokens / REFS ids. A part that is missing
or does not parse gives
PART location followed by BAD.

PATH tokens, blank-separated: id N, name HEX-of-UTF-8 or -, visible 0|1, ctm
a b c d e f, box x y w h, blend NAME or -, alpha N, stroke 0|1, fill 0|1, rule
0|1; when stroked "line width cap join miter offset dash N values..." and
"sc COLOUR"; when filled "fc COLOUR"; "actions N" with "act EVENT KIND" each;
with clips "clips TRANSFLAG N", "clip N" per region and "area a b c d e f"
per area followed by "( PATH-TOKENS )" for its path and "{ TEXT-TOKENS }" for
its text; then "data" and the path's segments (S, M, L, Q, B, A with their
numbers, C after a segment that closes its figure). A COLOUR is "cs ID v N
components... a ALPHA", "cs ID i INDEX a ALPHA" for a palette, or "p TAG" for
a pattern or shading.

TEXT tokens: the same up to alpha, then font HEX-of-the-text-written (the ID
when it names a resource) or -, size, stroke 0|1, fill 0|1, hscale, read N,
char N, weight N, italic 0|1 (a stroked text of Size 1 without LineWidth
reads as weight 700, not stroked); the line values, colours, actions and
clips as for paths; then "codes N" and "code HEX-of-UTF-8 x X y Y" for each
TextCode whose text, as the reader takes it, is not empty, at the position
it starts from.

UNIT tokens, for image, video, SVG and composite objects: kind TAG, the
tokens of a path from id to alpha, the line values as a stroked path has
them, "fc COLOUR" and "sc COLOUR" ("-" for none), the actions and clips as
for paths; then for images and videos "media RESOURCE SUBSTITUTION MASK"
(IDs of media, 0 for none), for videos "title HEX or -", and with a Border
"border width hradius vradius offset dash N values... bc COLOUR" (black
without a valid BorderColor); for composites "unit RESOURCEID". REFS follows
each UNIT: the ResourceID, Substitution and ImageMask IDs as written, whether
they name anything or not.
"""
import os, posixpath, re, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ofd_xml import Package, child, children, documents, full, id_of, integer, local  # noqa: E402
from ofd_xml import resource_index, resource_refs  # noqa: E402

NUMBER = re.compile(r'[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?')
FLOAT_MAX = 3.4028234663852886e38
PAINTS = ('Pattern', 'AxialShd', 'RadialShd', 'GouraudShd', 'LaGouraudShd')
BLENDS = ('Normal Clear Src Dst SrcOver DstOver SrcIn DstIn SrcOut DstOut SrcATop DstATop Xor Add Sub Multiply '
          'Screen Overlay Darken Lighten ColorDodge ColorBurn HardLight SoftLight Difference Exclusion Contrast '
          'ColorAnd ColorOr ColorXor HsbMix').split()
EVENTS = ('DO', 'PO', 'CLICK', 'DBCLICK', 'RELEASE', 'CHANGE', 'ENTER', 'LEAVE')
ACTION_KINDS = ('Goto', 'URI', 'Sound', 'Movie', 'GotoA', 'Script', 'GoTo3DView', 'ResetForm', 'RestForm',
                'SubmitForm', 'GoToView')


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


def g(v):
    return '%.9g' % v


def to_float(v):
    return max(-FLOAT_MAX, min(FLOAT_MAX, v))


def decimal(text, p):
    """A number read where a reader of number lists reads one: (value, end),
    end staying at p when the text holds none there."""
    if re.match(r'[+-]?0[xX]', text[p:]):
        return 0.0, text.index('0', p) + 1
    m = NUMBER.match(text, p)
    return (to_float(float(m.group(0))), m.end()) if m else (0.0, p)


def numbers(text):
    """One value per blank-separated token, 0 for a token that is no number."""
    return [decimal(t, 0)[0] for t in (text or '').split()]


def attr_float(e, name):
    """A float attribute as the reader takes it: None when it is missing,
    no number or not finite."""
    m = re.match(r'\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)', e.get(name) or '')
    value = float(m.group(1)) if m else None
    return value if value is not None and abs(value) <= FLOAT_MAX else None


def boolean(e, name, default):
    v = (e.get(name) or '').lower()
    return 1 if v in ('true', '1') else 0 if v in ('false', '0') else default


def matrix(text):
    if text is None:
        return [1, 0, 0, 1, 0, 0]
    text = text.lstrip('[').rstrip(']')
    values = numbers(text)
    return values if len(values) == 6 else [1, 0, 0, 1, 0, 0]


def box(text):
    v = (numbers(text) + [0, 0, 0, 0])[:4]
    found = len(numbers(text))
    right = v[0] + v[2] if found > 2 else 0
    bottom = v[1] + v[3] if found > 3 else 0
    return [v[0], v[1], right - v[0], bottom - v[1]]


class Resources:
    """The resource elements a page finds by ID: its own, then its document's."""

    def __init__(self, page, document, default_cs):
        self.page, self.document, self.default_cs = page, document, default_cs

    def get(self, rid):
        return self.page.get(rid, self.document.get(rid)) if rid else None

    def space(self, rid):
        e = self.get(rid)
        return e if e is not None and local(e.tag) == 'ColorSpace' else None


def space_info(e):
    """Type (1 gray, 2 RGB, 3 CMYK), depth and palette size of a ColorSpace."""
    t = (e.get('Type') or '').upper()
    kind = 1 if t == 'GRAY' else 3 if t == 'CMYK' else 2
    bits = integer(e.get('BitsPerComponent'), 8)
    return kind, bits, len(children(child(e, 'Palette'), 'CV'))


def components(text, bits):
    """The 0..255 components of a Value text, or None when it does not read."""
    if bits not in (1, 2, 4, 16):
        bits = 8
    limit = (1 << bits) - 1
    out = []
    for tok in text.split():
        if tok.startswith('#'):
            v = 0
            for ch in tok[1:]:
                v = min(v * 16 + (int(ch, 16) if ch in '0123456789abcdefABCDEF' else 0), limit + 1)
        else:
            m = re.match(r'[+-]?\d+', tok)
            v = int(m.group(0)) if m else 0
        if v < 0 or v > limit:
            return None
        out.append(v if bits == 8 else 255 * v // limit)
    return out or None


def color(e, res):
    """The canonical form of a colour element, or None when it is not valid."""
    sid = id_of(e.get('ColorSpace'))
    space = res.space(sid)
    if space is None:
        sid = res.default_cs
        space = res.space(sid)
    if space is None:
        sid = 0
    kind, bits, palette = space_info(space) if space is not None else (2, 8, 0)
    for name in PAINTS:
        if child(e, name) is not None:
            return 'p ' + name
    alpha = 255
    if palette:
        value = 'i %d' % integer(e.get('Index'), 0)
    else:
        text = (e.get('Value') or '').lstrip()
        with_alpha = False
        if text.startswith('['):
            text = text.lstrip('[').rstrip(' \t\r\n]').lstrip()
            for prefix, stock, a in (('AR', 2, True), ('AG', 1, True), ('R', 2, False), ('G', 1, False)):
                if text.startswith(prefix):
                    text, with_alpha, kind, bits, sid = text[len(prefix):], a, stock, 8, 0
                    break
        count = {1: 1, 2: 3, 3: 4}[kind]
        comps = components(text, bits)
        if comps is None or len(comps) != count + (1 if with_alpha else 0):
            return None
        if with_alpha:
            alpha, comps = comps[0], comps[1:]
        value = 'v %d %s' % (count, ' '.join(str(c) for c in comps))
    if e.get('Alpha') is not None:
        alpha = max(0, min(255, integer(e.get('Alpha'), alpha)))
    return 'cs %d %s a %d' % (sid, value, alpha)


def draw_layer(state, e, res, visited):
    """One layer of draw parameters over the state: the element's Relative
    chain first, then its own values."""
    rel = id_of(e.get('Relative'))
    target = res.get(rel)
    if target is not None and rel not in visited:
        visited.add(rel)
        draw_layer(state, target, res, visited)
        visited.discard(rel)
    w = attr_float(e, 'LineWidth')
    if w is not None and w > -0.0001:
        state['width'] = w
    if e.get('Join') is not None:
        state['join'] = {'Round': 1, 'Bevel': 2}.get(e.get('Join'), 0)
    if e.get('Cap') is not None:
        state['cap'] = {'Round': 1, 'Square': 2}.get(e.get('Cap'), 0)
    if attr_float(e, 'DashOffset') is not None:
        state['offset'] = attr_float(e, 'DashOffset')
    if e.get('DashPattern') is not None:
        dashes = numbers(e.get('DashPattern'))
        if any(v > 0.0001 for v in dashes):
            state['dashes'] = dashes
    if attr_float(e, 'MiterLimit') is not None:
        state['miter'] = attr_float(e, 'MiterLimit')
    for name, key in (('FillColor', 'fill'), ('StrokeColor', 'stroke')):
        c = child(e, name)
        value = color(c, res) if c is not None else None
        if value is not None:
            state[key] = value


def path_data(text):
    """The segments of abbreviated path data as the reader takes them."""
    segments = []
    p, n = 0, len(text)

    def take(count):
        nonlocal p
        values = []
        while len(values) < count:
            while p < n and text[p] in ' \t\r\n\f\v':
                p += 1
            if p >= n:
                break
            v, p = decimal(text, p)
            values.append(v)
        return values

    while p < n:
        letter = text[p]
        p += 1
        if letter in 'SML':
            v = take(2)
            if len(v) == 2:
                segments.append([letter, v, False])
        elif letter in 'QB':
            v = take(4 if letter == 'Q' else 6)
            pairs = len(v) // 2
            if pairs:
                segments.append(['LQB'[pairs - 1], v[:2 * pairs], False])
        elif letter == 'A':
            v = take(7)
            if len(v) == 7:
                segments.append(['A', v, False])
        elif letter == 'C' and segments:
            segments[-1][2] = True
    out = []
    for letter, values, closed in segments:
        out += [letter] + [g(v) for v in values] + (['C'] if closed else [])
    return out


# What each kind draws with before any draw parameter: line values, then the
# fill and stroke colours.
PATH_START = {'width': 0.353, 'join': 0, 'cap': 0, 'offset': 0.0, 'dashes': [], 'miter': 10.0,
              'fill': 'cs 0 v 3 0 0 0 a 0', 'stroke': 'cs 0 v 3 0 0 0 a 255'}
TEXT_START = dict(PATH_START, miter=3.528, fill='cs 0 v 3 0 0 0 a 255', stroke='cs 0 v 3 0 0 0 a 0')
UNIT_START = dict(PATH_START, fill=None, stroke=None)
UNIT_KINDS = ('ImageObject', 'VideoObject', 'SvgObject', 'CompositeObject')
ESCAPE = re.compile(r'\\0x([0-9A-Fa-f]{1,4})')


def draw_state(e, res, inherited, start):
    """The line values and colours of an object: its kind's start values under
    the layers of its block's DrawParam, its own DrawParam and itself."""
    state = dict(start)
    if inherited is not None:
        draw_layer(state, inherited, res, set())
    dp = id_of(e.get('DrawParam'))
    if res.get(dp) is not None:
        draw_layer(state, res.get(dp), res, {dp})
    draw_layer(state, e, res, set())
    return state


def head_tokens(e, in_area):
    name = e.get('Name') or ''
    blend = e.get('BlendMode')
    # A clip area's outline is no object of the page: its ID is 0.
    out = ['id', '0' if in_area else str(id_of(e.get('ID'))), 'name', name.encode('utf-8').hex() or '-',
           'visible', str(boolean(e, 'Visible', 1)), 'ctm'] + [g(v) for v in matrix(e.get('CTM'))]
    out += ['box'] + [g(v) for v in box(e.get('Boundary'))]
    out += ['blend', (blend if blend in BLENDS else 'Normal') if blend else '-']
    return out + ['alpha', str(max(0, min(255, integer(e.get('Alpha'), 255))))]


def paint_tokens(state, stroke, fill):
    out = []
    if stroke:
        out += ['line', g(state['width']), str(state['cap']), str(state['join']), g(state['miter']),
                g(state['offset']), 'dash', str(len(state['dashes']))] + [g(v) for v in state['dashes']]
        out += ['sc'] + state['stroke'].split()
    if fill:
        out += ['fc'] + state['fill'].split()
    return out


def action_and_clip_tokens(e, res):
    actions = []
    for a in child(e, 'Actions') if child(e, 'Actions') is not None else []:
        kind = next((k for k in ACTION_KINDS if child(a, k) is not None), None)
        if kind:
            event = a.get('Event')
            actions += ['act', event if event in EVENTS else 'DO', 'ResetForm' if kind == 'RestForm' else kind]
    out = ['actions', str(len(actions) // 3)] + actions
    clips = child(e, 'Clips')
    if clips is not None:
        regions = []
        for clip in children(clips, 'Clip'):
            areas = []
            for area in children(clip, 'Area'):
                path, text = child(area, 'Path'), child(area, 'Text')
                if path is None and text is None:
                    continue
                inherited = res.get(id_of(area.get('DrawParam')))
                tokens = ['area'] + [g(v) for v in matrix(area.get('CTM'))]
                if path is not None:
                    tokens += ['('] + path_tokens(path, res, inherited, True) + [')']
                if text is not None:
                    tokens += ['{'] + text_tokens(text, res, inherited, True) + ['}']
                areas.append(tokens)
            if areas:
                regions.append(['clip', str(len(areas))] + [t for a in areas for t in a])
        out += ['clips', str(boolean(clips, 'TransFlag', 1)), str(len(regions))] + [t for r in regions for t in r]
    return out


def path_tokens(e, res, inherited, in_area=False):
    state = draw_state(e, res, inherited, PATH_START)
    stroke, fill = boolean(e, 'Stroke', 1), boolean(e, 'Fill', 0)
    out = head_tokens(e, in_area)
    out += ['stroke', str(stroke), 'fill', str(fill), 'rule', '1' if e.get('Rule') == 'Even-Odd' else '0']
    out += paint_tokens(state, stroke, fill) + action_and_clip_tokens(e, res)
    data = child(e, 'AbbreviatedData')
    return out + ['data'] + path_data(data.text or '' if data is not None else '')


def code_text(text):
    """A TextCode's text as the reader takes it: carriage returns, line feeds
    and tabs trimmed at both ends, escapes replaced, U+0000 dropped."""
    text = (text or '').strip('\r\n\t')
    while True:
        replaced = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)
        if replaced == text:
            return text.replace('\0', '')
        text = replaced


def position(e, upper, lower, current):
    for name in (upper, lower):
        if e.get(name) is not None:
            value = attr_float(e, name)
            return value if value is not None else 0.0
    return current


def text_tokens(e, res, inherited, in_area=False):
    state = draw_state(e, res, inherited, TEXT_START)
    size = attr_float(e, 'Size')
    size = 1.0 if size is None else size
    stroke, fill = boolean(e, 'Stroke', 0), boolean(e, 'Fill', 1)
    weight = integer(e.get('Weight'), 400)
    weight = weight if 100 <= weight <= 900 else 400
    # A stroked hairline-sized text without a LineWidth is bold.
    if stroke and abs(size - 1) < 0.001 and e.get('LineWidth') is None:
        stroke, weight = 0, 700
    font = e.get('Font')
    if font is not None and id_of(font) and res.get(id_of(font)) is not None:
        font = str(id_of(font))
    hscale = attr_float(e, 'HScale')
    out = head_tokens(e, in_area)
    out += ['font', font.encode('utf-8').hex() or '-' if font is not None else '-', 'size', g(size),
            'stroke', str(stroke), 'fill', str(fill), 'hscale', g(1.0 if hscale is None else hscale),
            'read', str(integer(e.get('ReadDirection'), 0)), 'char', str(integer(e.get('CharDirection'), 0)),
            'weight', str(weight), 'italic', str(boolean(e, 'Italic', 0))]
    out += paint_tokens(state, stroke, fill) + action_and_clip_tokens(e, res)
    codes, x, y = [], 0.0, 0.0
    for code in children(e, 'TextCode'):
        text = code_text(code.text)
        if not text:
            continue
        x, y = position(code, 'X', 'x', x), position(code, 'Y', 'y', y)
        codes += ['code', text.encode('utf-8', 'surrogatepass').hex(), 'x', g(x), 'y', g(y)]
    return out + ['codes', str(len(codes) // 6)] + codes


def media(res, text):
    """The ID of the multimedia resource a reference names, 0 for none."""
    target = res.get(id_of(text))
    return id_of(text) if target is not None and local(target.tag) == 'MultiMedia' else 0


def unit_tokens(e, res, inherited):
    """An image, video, SVG or composite object: the common part with every
    line value and the colours it is given, then what its kind reads."""
    tag = local(e.tag)
    state = draw_state(e, res, inherited, UNIT_START)
    out = ['kind', tag] + head_tokens(e, False)
    out += ['line', g(state['width']), str(state['cap']), str(state['join']), g(state['miter']),
            g(state['offset']), 'dash', str(len(state['dashes']))] + [g(v) for v in state['dashes']]
    out += ['fc'] + (state['fill'] or '-').split() + ['sc'] + (state['stroke'] or '-').split()
    out += action_and_clip_tokens(e, res)
    if tag in ('ImageObject', 'VideoObject'):
        out += ['media'] + [str(media(res, e.get(n))) for n in ('ResourceID', 'Substitution', 'ImageMask')]
        if tag == 'VideoObject':
            out += ['title', (e.get('Title') or '').encode('utf-8').hex() or '-']
        border = child(e, 'Border')
        if border is not None:
            w = attr_float(border, 'LineWidth')
            values = [w if w is not None and w > -0.0001 else 0.353] + \
                [attr_float(border, n) or 0.0 for n in ('HorizonalCornerRadius', 'VerticalCornerRadius', 'DashOffset')]
            dashes = numbers(border.get('DashPattern'))
            c = child(border, 'BorderColor')
            bc = color(c, res) if c is not None else None
            out += ['border'] + [g(v) for v in values] + ['dash', str(len(dashes))] + [g(v) for v in dashes]
            out += ['bc'] + (bc or 'cs 0 v 3 0 0 0 a 255').split()
    elif tag == 'CompositeObject':
        out += ['unit', str(id_of(e.get('ResourceID')))]
    return out


def objects(block, depth, res, inherited, out):
    for o in block:
        tag = local(o.tag)
        out.append('OBJ\t%d\t%s\t%d' % (depth, tag, id_of(o.get('ID'))))
        if tag == 'PageBlock':
            out.append('BLOCK\t' + ' '.join('%s=%r' % kv for kv in sorted(o.attrib.items())))
            objects(o, depth + 1, res, inherited, out)
        elif tag == 'PathObject':
            out.append('PATH\t' + ' '.join(path_tokens(o, res, inherited)))
        elif tag == 'TextObject':
            out.append('TEXT\t' + ' '.join(text_tokens(o, res, inherited)))
        elif tag in UNIT_KINDS:
            out.append('UNIT\t' + ' '.join(unit_tokens(o, res, inherited)))
            out.append('REFS\t' + ' '.join(str(id_of(o.get(n))) for n in ('ResourceID', 'Substitution', 'ImageMask')))
        else:
            out.append('KEEP\t' + canonical(o))


def part_facts(pkg, loc, documents, default_cs, out):
    out.append('PART\t' + loc)
    root = pkg.xml(loc)
    if root is None:
        out.append('BAD')
        return
    own = resource_index(pkg, [full(posixpath.dirname(loc), (r.text or '').strip()) for r in children(root, 'PageRes')])
    res = Resources(own, documents, default_cs)
    for layer in children(child(root, 'Content'), 'Layer'):
        zorder = {'Foreground': 2, 'Background': 0}.get(layer.get('Type'), 1)
        dp = id_of(layer.get('DrawParam'))
        out.append('LAYER\t%d\t%d\t%d' % (id_of(layer.get('ID')), zorder, dp))
        objects(layer, 0, res, res.get(dp), out)


def facts(path):
    out = ['FILE\t' + path]
    pkg = Package(path)
    root = pkg.xml('OFD.xml')
    seen = set()
    for loc, doc in documents(pkg, root):
        if doc is None:
            continue
        ddir = posixpath.dirname(loc)
        common = child(doc, 'CommonData')
        doc_res = resource_index(pkg, [full(ddir, r.text or '') for r in resource_refs(common)])
        default_cs = id_of(child(common, 'DefaultCS').text) if child(common, 'DefaultCS') is not None else 0
        parts = [full(ddir, p.get('BaseLoc', '')) for p in children(child(doc, 'Pages'), 'Page')]
        for t in children(common, 'TemplatePage'):
            if t.get('BaseLocType', 'Package') == 'Package':
                parts.append(full(ddir, t.get('BaseLoc', '')))
        for p in parts:
            if p not in seen:
                seen.add(p)
                part_facts(pkg, p, doc_res, default_cs, out)
    return out


if __name__ == '__main__':
    for f in sys.argv[1:]:
        print('\n'.join(facts(f)))
