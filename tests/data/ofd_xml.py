"""Reading OFD packages with Python's zipfile and ElementTree alone, for the
fact scripts beside this file: element lookups that ignore prefixes, part
locations made absolute, parts read from a package by location, and the
documents and resource files a package names."""
import posixpath, re, zipfile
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

    def read(self, loc):
        """The bytes of the part at the location; None when it is missing."""
        n = self.names.get(loc.lstrip('/'))
        return self.z.read(n) if n is not None else None

    def xml(self, loc):
        """The parsed part at the location; None when it is missing or does not parse."""
        data = self.read(loc)
        if data is None:
            return None
        try:
            return ET.fromstring(data)
        except ET.ParseError:
            return None


def documents(pkg, ofd):
    """(location, parsed root) of the document each DocBody of the OFD.xml root
    names, in order; both None when its DocRoot is empty, the root None when
    the part does not load."""
    for body in children(ofd, 'DocBody'):
        root = child(body, 'DocRoot')
        text = (root.text or '').strip() if root is not None else ''
        loc = full('/', text) if text else None
        yield loc, pkg.xml(loc) if loc else None


def resource_refs(common):
    """The PublicRes elements of a CommonData, then its DocumentRes ones."""
    return [r for kind in ('PublicRes', 'DocumentRes') for r in children(common, kind)]


def resource_files(pkg, refs, ddir):
    """(location, root, folder) of each resource file the elements name, against
    the document's folder, that parses; the folder its relative locations use
    is its BaseLoc against its own folder, else its own folder."""
    for r in refs:
        loc = full(ddir, r.text or '')
        root = pkg.xml(loc)
        if root is None:
            continue
        folder = posixpath.dirname(loc)
        base = root.get('BaseLoc')
        yield loc, root, full(folder, base) if base else folder


# Resource elements sit in these groups, and are indexed by their ID.
GROUPS = {'Res', 'ColorSpaces', 'DrawParams', 'Fonts', 'MultiMedias', 'CompositeGraphicUnits', 'DrawParms'}


def integer(text, default=0):
    """A leading decimal integer, as the XML layer reads one; default without."""
    m = re.match(r'\s*([+-]?\d+)', text or '')
    return int(m.group(1)) if m else default


def id_of(text):
    """An unsigned 32-bit ID; 0 for none or for a number outside the range."""
    value = integer(text, 0)
    return value if 0 <= value <= 0xFFFFFFFF else 0


def index_resources(elem, out):
    """Numeric ID to element, for the element and, in groups, its children."""
    rid = id_of(elem.get('ID'))
    if rid > 0:
        out[rid] = elem
    if local(elem.tag) in GROUPS:
        for c in elem:
            index_resources(c, out)


def resource_index(pkg, locations):
    """The elements of the resource files at the locations, by ID; a later
    file's element takes the place of an earlier one's."""
    out = {}
    for loc in locations:
        root = pkg.xml(loc)
        if root is not None:
            index_resources(root, out)
    return out
