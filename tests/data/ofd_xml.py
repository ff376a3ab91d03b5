"""Reading OFD packages with Python's zipfile and ElementTree alone, for the
fact scripts beside this file: element lookups that ignore prefixes, part
locations made absolute, and parts read from a package by location."""
import posixpath, zipfile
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

    def xml(self, loc):
        """The parsed part at the location; None when it is missing or does not parse."""
        n = self.names.get(loc.lstrip('/'))
        if n is None:
            return None
        try:
            return ET.fromstring(self.z.read(n))
        except ET.ParseError:
            return None


def content_parts(pkg):
    """The content locations of every page and package template of every
    document, each once, in document order."""
    parts = []
    for body in children(pkg.xml('OFD.xml'), 'DocBody'):
        docroot = child(body, 'DocRoot')
        text = (docroot.text or '').strip() if docroot is not None else ''
        if not text:
            continue
        loc = full('/', text)
        doc = pkg.xml(loc)
        if doc is None:
            continue
        ddir = posixpath.dirname(loc)
        found = [full(ddir, p.get('BaseLoc', '')) for p in children(child(doc, 'Pages'), 'Page')]
        for t in children(child(doc, 'CommonData'), 'TemplatePage'):
            if t.get('BaseLocType', 'Package') == 'Package':
                found.append(full(ddir, t.get('BaseLoc', '')))
        parts += [p for p in found if p not in parts]
    return parts
